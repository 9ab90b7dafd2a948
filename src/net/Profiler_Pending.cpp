// Placeholders for the profiler until it is built. Each logs that it is not
// built (with the class in the name: __func__ alone would not tell); the
// profiler never becomes active.
#include "net/Profiler.h"

#include "base/Service.h"

CProfiler g_Profiler;
uint8_t g_ProfilerActive = 0;

void CProfiler::Init(const char*, int) { Service_NotBuilt("CProfiler::Init"); }
void CProfiler::SetPaused(bool) { Service_NotBuilt("CProfiler::SetPaused"); }
void CProfiler::BeginFrame() { Service_NotBuilt("CProfiler::BeginFrame"); }
void CProfiler::EndFrame() { Service_NotBuilt("CProfiler::EndFrame"); }
void CProfiler::BeginStep() { Service_NotBuilt("CProfiler::BeginStep"); }
void CProfiler::EndStep() { Service_NotBuilt("CProfiler::EndStep"); }
void CProfiler::BeginBlock(int, int) { Service_NotBuilt("CProfiler::BeginBlock"); }
void CProfiler::EndBlock() { Service_NotBuilt("CProfiler::EndBlock"); }
void CProfiler::Dump() { Service_NotBuilt("CProfiler::Dump"); }
void CProfiler::Free() { Service_NotBuilt("CProfiler::Free"); }
