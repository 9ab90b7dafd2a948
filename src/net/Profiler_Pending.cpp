// Placeholders for the profiler until it is built. Each logs that it is not
// built (with the class in the name: __func__ alone would not tell); the
// profiler never becomes active.
#include "net/Profiler.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK CProfiler g_Profiler;
FW_WEAK uint8_t g_ProfilerActive = 0;

FW_WEAK void CProfiler::Init(const char*, int) { Service_NotBuilt("CProfiler::Init"); }
FW_WEAK void CProfiler::SetPaused(bool) { Service_NotBuilt("CProfiler::SetPaused"); }
FW_WEAK void CProfiler::BeginFrame() { Service_NotBuilt("CProfiler::BeginFrame"); }
FW_WEAK void CProfiler::EndFrame() { Service_NotBuilt("CProfiler::EndFrame"); }
FW_WEAK void CProfiler::BeginStep() { Service_NotBuilt("CProfiler::BeginStep"); }
FW_WEAK void CProfiler::EndStep() { Service_NotBuilt("CProfiler::EndStep"); }
FW_WEAK void CProfiler::BeginBlock(int, int) { Service_NotBuilt("CProfiler::BeginBlock"); }
FW_WEAK void CProfiler::EndBlock() { Service_NotBuilt("CProfiler::EndBlock"); }
FW_WEAK void CProfiler::Dump() { Service_NotBuilt("CProfiler::Dump"); }
FW_WEAK void CProfiler::Free() { Service_NotBuilt("CProfiler::Free"); }
