// The profiler as the runner core sees it: started at the run start with
// -profiledump, driven by frame and step brackets and blocks, dumped at the
// end of a run and freed at shutdown. Until it is built, every operation is
// a placeholder that reports itself as not built.
#pragma once

#include <cstdint>

class CProfiler {
public:
    void Init(const char* dumpFileName, int intervalSeconds);
    void SetPaused(bool paused);
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void BeginBlock(int kind, int id);
    void EndBlock();
    void Dump();
    void Free();
};

extern CProfiler g_Profiler;
// 1 while the current frame is being recorded; callers test it before blocks.
extern uint8_t g_ProfilerActive;
