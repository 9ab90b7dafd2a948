// The profiler's recorder: where the runner spends its time, per runner
// phase, script and built-in function, as a call tree of samples. Started at
// the run start with -profiledump (a text report every few seconds and at
// the end, written by net/Profiler_Report.h) or for a debugger (which
// switches it on and off and takes its data). Every call site tests
// g_ProfilerActive before opening or closing a block, so an idle profiler
// costs one byte test.
#pragma once

#include <string>

#include <cstdint>

class IBuffer;

// Block kinds (the top 4 bits of a block key).
constexpr int PROFILE_KIND_BUILTIN = 0;
constexpr int PROFILE_KIND_CODE = 1;
constexpr int PROFILE_KIND_PHASE = 6;
constexpr int PROFILE_PHASE_COUNT = 27;
// The runner's phases (blocks of kind PROFILE_KIND_PHASE), by their index in
// g_ProfilePhaseNames.
enum eProfilePhase : int {
    PROFILE_PHASE_HANDLE_COLLISION = 0,
    PROFILE_PHASE_COLLISION_INSTANCE = 1,
    PROFILE_PHASE_BOUNDING_BOX = 2,
    PROFILE_PHASE_HANDLE_STEP = 4,
    PROFILE_PHASE_MOTION = 5,
    PROFILE_PHASE_PHYSICS_WORLD = 6,
    PROFILE_PHASE_ACTIVE_LISTS = 7,
    PROFILE_PHASE_HANDLE_ALARM = 8,
    PROFILE_PHASE_HANDLE_MOUSE = 9,
    PROFILE_PHASE_HANDLE_OTHER = 10,
    PROFILE_PHASE_SOUND_TICK = 17,
    PROFILE_PHASE_ROOM_SPEED_SYNC = 20,
    PROFILE_PHASE_DO_A_STEP = 21,
};
extern const char* const g_ProfilePhaseNames[PROFILE_PHASE_COUNT];

// One node of the call tree.
struct SProfileSample {
    uint32_t key;       // kind << 28 | id
    uint64_t calls;
    uint64_t totalTime; // microseconds
    int32_t firstChild; // -1 none
    int32_t nextSibling;
    uint32_t frameTime; // microseconds in this frame
};

// One open block.
struct SProfileBlock {
    int32_t kind;
    int32_t id;
    int32_t sample;
    int64_t start; // on the corrected clock
};

class CProfiler {
public:
    // Starts over, recording once enabled. With a dump file (a bare name goes
    // into the save area) it is enabled at once and keeps no frame records;
    // without one it keeps them for the debugger.
    void Init(const char* dumpFileName, int intervalSeconds);
    void SetEnabled(bool enabled);
    void SetPaused(bool paused);
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void BeginBlock(int kind, int id);
    void EndBlock();
    // The debugger's form of the data: the frames recorded since the last
    // call, their samples and (when frames are kept) the per-frame records.
    void WriteToBuffer(IBuffer* buffer);
    void ResetFrame();
    void Free();

    uint64_t m_OwnTime = 0;
    int32_t m_BlockCount = 0;
    int32_t m_BlockCapacity = 0;
    SProfileBlock* m_pBlocks = nullptr;
    int32_t m_SampleCapacity = 0;
    int32_t m_SampleCount = 0;
    SProfileSample* m_pSamples = nullptr;
    bool m_Initialised = false;
    bool m_Enabled = false;
    bool m_Paused = false;
    bool m_InFrame = false;
    bool m_KeepFrames = false;
    bool m_DumpToFile = false;
    char* m_pDumpFile = nullptr;
    uint64_t m_LastDumpTime = 0;
    char** m_pCodeNames = nullptr;
    int32_t m_CodeNameCount = 0;
    int32_t m_DumpInterval = 0;
    int32_t m_FrameCount = 0;
    int64_t m_FrameStart = -1; // -1: no previous frame start known
    uint64_t m_FrameTotal = 0;
    uint64_t m_FrameToFrameTotal = 0;
    uint64_t m_StepTotal = 0;
    int64_t m_StepStart = 0;
    uint64_t m_StepLength = 0;
    int32_t m_CurrentSample = 0;
    uint32_t* m_pFrameRecords = nullptr;
    int32_t m_FrameRecordCount = 0;
    int32_t m_FrameRecordCapacity = 0;
    // Writes the report to the dump file (the same contract as
    // Profiler_Dump); EndFrame calls it every m_DumpInterval seconds. Null
    // until the report side sets it.
    bool (*m_pDump)(std::string* error) = nullptr;

private:
    void Deactivate();
    int32_t ChildSample(uint32_t key);
    int64_t Corrected() const;
};

extern CProfiler g_Profiler;
// 1 while the current frame is being recorded; callers test it before blocks.
extern uint8_t g_ProfilerActive;
// The profiler's own time in the last finished frame (microseconds): the run
// loop's frame timing leaves it out while profiling.
extern uint64_t g_ProfilerLastOwnTime;

// Closes the block of a scope on every way out when the profiler is active.
void Profiler_EndScope();

// A block around a scope: opened only while the profiler records the current
// frame, and then closed on every way out of the scope (also when recording
// stopped inside it, so that the block stack stays balanced).
class CProfileScope {
public:
    CProfileScope(int kind, int id) : m_Open(g_ProfilerActive != 0)
    {
        if (m_Open) [[unlikely]] g_Profiler.BeginBlock(kind, id);
    }
    ~CProfileScope()
    {
        if (m_Open) [[unlikely]] g_Profiler.EndBlock();
    }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;

private:
    bool m_Open;
};
