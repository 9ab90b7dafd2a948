// The profiler's recorder (see Profiler.h): frames, steps, the block stack
// and the call tree of samples.
#include "base/Profiler.h"

#include <cstring>

#include "base/Buffer.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"

CProfiler g_Profiler;
uint8_t g_ProfilerActive = 0;
uint64_t g_ProfilerLastOwnTime = 0;

const char* const g_ProfilePhaseNames[PROFILE_PHASE_COUNT] = {
    "HandleCollision",   "Collision_Instance", "Compute_BoundingBox",      "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm",      "HandleMouse",
    "HandleOther",       "ParticleSystem_UpdateAll", "DrawRoom",           "DrawTheRoom",      "GraphicsFlush",
    "SpriteDraw",        "SpriteDrawSimple",   "SoundTick",                "ProcessMessages",  "Mainloop_Process",
    "RoomSpeedSync",     "DoAStep",            "RoundTrip",                "ProfileCode",      "TickDebugger",
    "Start_Frame",       "End_Frame",
};

namespace {

// Arrays for open blocks grow by kBlockStep entries at a time, while samples and frame records
// double when full.
constexpr int32_t kFirstBlocks = 10;
constexpr int32_t kFirstSamples = 128;
constexpr int32_t kFirstFrameWords = 32768;
constexpr int32_t kBlockStep = 10;

int64_t Now() { return Timing_GetMicroseconds(); }

// The kind goes into the top 4 bits and the id keeps only its low 28 bits, so kind 6 with id 21
// gives 0x60000015.
uint32_t KeyOf(int kind, int id) { return ((uint32_t)kind << 28) | ((uint32_t)id & 0x0FFFFFFFu); }

// A key as the debugger reads it: kind * 100000 + id.
uint32_t KeyCode(uint32_t key) { return (key >> 28) * 100000u + (key & 0x0FFFFFFFu); }

// Every word goes through a real-valued SValue, and the buffer converts it to the given type.
void PutWord(IBuffer* buffer, int type, double value)
{
    SValue v = SValue_Real(value);
    buffer->Write(type, &v);
}

} // namespace

void Profiler_EndScope()
{
    if (g_ProfilerActive) g_Profiler.EndBlock();
}

void CProfiler::Deactivate() { g_ProfilerActive = 0; }

// This is the clock minus the profiler's own bookkeeping time in this frame, so block, step and
// frame lengths leave that time out.
int64_t CProfiler::Corrected() const { return Now() - (int64_t)m_OwnTime; }

// Free runs first so that a second Init releases the earlier arrays. ResetFrame runs after the
// samples are allocated, so it can set up the root sample.
void CProfiler::Init(const char* dumpFileName, int intervalSeconds)
{
    Free();
    m_Initialised = true;
    m_Enabled = m_Paused = m_InFrame = false;
    m_KeepFrames = dumpFileName == nullptr;
    m_DumpToFile = dumpFileName != nullptr;
    m_BlockCapacity = kFirstBlocks;
    m_pBlocks = (SProfileBlock*)MemoryManager_Alloc(sizeof(SProfileBlock) * (size_t)m_BlockCapacity);
    m_SampleCapacity = kFirstSamples;
    m_pSamples = (SProfileSample*)MemoryManager_Alloc(sizeof(SProfileSample) * (size_t)m_SampleCapacity);
    if (m_KeepFrames) {
        m_FrameRecordCapacity = kFirstFrameWords;
        m_pFrameRecords = (uint32_t*)MemoryManager_Alloc(sizeof(uint32_t) * (size_t)m_FrameRecordCapacity);
    }
    m_DumpInterval = intervalSeconds;
    ResetFrame();
    Deactivate();
    if (dumpFileName) {
        m_Enabled = true;
        // A name containing either path separator is used as given. A bare name is mapped into the
        // save area.
        if (std::strchr(dumpFileName, '/') || std::strchr(dumpFileName, '\\')) {
            m_pDumpFile = MemStrDup(dumpFileName);
        } else {
            char path[2048];
            LoadSave_MapSavePath(path, sizeof path, dumpFileName);
            m_pDumpFile = MemStrDup(path);
        }
    }
}

void CProfiler::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    if (!enabled) Deactivate();
}

void CProfiler::ResetFrame()
{
    m_FrameCount = 0;
    m_FrameTotal = m_FrameToFrameTotal = m_StepTotal = 0;
    m_BlockCount = 0;
    m_SampleCount = 0;
    if (m_pSamples) {
        // Sample 0 is the root of the call tree: key 0, no children and no siblings. Every block
        // hangs below it.
        m_pSamples[0] = {0, 0, 0, -1, -1, 0};
        m_SampleCount = 1;
    }
    m_CurrentSample = 0;
}

void CProfiler::BeginFrame()
{
    if (!m_Initialised || !m_Enabled || m_Paused) {
        Deactivate();
        // A frame that is not recorded forgets its start, so the next recorded frame adds no
        // frame-to-frame gap spanning the skipped frames.
        m_FrameStart = -1;
        return;
    }
    g_ProfilerActive = 1;
    m_InFrame = true;
    // The last frame's own time is published before it is cleared for this frame.
    g_ProfilerLastOwnTime = m_OwnTime;
    m_OwnTime = 0;
    m_BlockCount = 0;
    m_CurrentSample = 0;
    int64_t now = Now();
    if (m_FrameStart >= 0) m_FrameToFrameTotal += (uint64_t)(now - m_FrameStart);
    m_FrameStart = now;
}

void CProfiler::BeginStep()
{
    // Steps are recorded only inside an active frame, and the step opens a DoAStep phase block of
    // its own.
    if (!g_ProfilerActive) return;
    m_StepStart = Corrected();
    m_StepLength = 0;
    BeginBlock(PROFILE_KIND_PHASE, PROFILE_PHASE_DO_A_STEP);
}

void CProfiler::EndStep()
{
    if (!g_ProfilerActive) return;
    EndBlock();
    int64_t length = Corrected() - m_StepStart;
    m_StepLength = length > 0 ? (uint64_t)length : 0;
    m_StepTotal += m_StepLength;
}

void CProfiler::EndFrame()
{
    // m_InFrame is cleared even when the frame was not recorded, so WriteToBuffer is not held back
    // by it.
    m_InFrame = false;
    if (!g_ProfilerActive) return;
    m_FrameCount++;
    int64_t frame = Corrected() - m_FrameStart;
    if (frame < 0) frame = 0;
    m_FrameTotal += (uint64_t)frame;
    if (m_KeepFrames) {
        int32_t n = m_SampleCount;
        // Each frame needs 3 header words plus 3 words per sample once the tree has more than its
        // root. With 5 samples that is 3 + 15 = 18 words.
        int64_t need = (int64_t)m_FrameRecordCount + 3 + (n > 1 ? 3 * (int64_t)n : 0);
        while (need > m_FrameRecordCapacity) {
            int32_t capacity = m_FrameRecordCapacity > 0 ? m_FrameRecordCapacity * 2 : kFirstFrameWords;
            m_pFrameRecords =
                (uint32_t*)MemoryManager_Realloc(m_pFrameRecords, sizeof(uint32_t) * (size_t)capacity);
            m_FrameRecordCapacity = capacity;
        }
        uint32_t* w = m_pFrameRecords + m_FrameRecordCount;
        *w++ = (uint32_t)frame;
        *w++ = (uint32_t)m_StepLength;
        *w++ = (uint32_t)n;
        // With only the root there are no sample words, but the count n is still written.
        if (n > 1) {
            for (int32_t i = 0; i < n; i++) {
                SProfileSample& s = m_pSamples[i];
                *w++ = KeyCode(s.key);
                *w++ = s.frameTime;
                // frameTime is cleared here, so each record holds only that frame's time.
                s.frameTime = 0;
                *w++ = ((uint32_t)(s.nextSibling & 0xFFFF) << 16) | (uint32_t)(s.firstChild & 0xFFFF);
            }
        }
        m_FrameRecordCount = (int32_t)(w - m_pFrameRecords);
    }
    if (m_DumpToFile && m_DumpInterval > 0) {
        uint64_t now = (uint64_t)Now();
        if (m_LastDumpTime == 0) m_LastDumpTime = now;
        // The first recorded frame sets the baseline. With an interval of 5 seconds, a dump runs
        // once more than 5,000,000 microseconds have passed.
        if (now - m_LastDumpTime > (uint64_t)m_DumpInterval * 1000000u) {
            if (m_pDump) m_pDump(nullptr);
            m_LastDumpTime = now;
        }
    }
}

void CProfiler::SetPaused(bool paused)
{
    m_Paused = paused;
    if (paused) Deactivate();
}

// This returns the child of the current sample that has this key, or appends a new child at the
// end of the sibling list. The search is linear over the siblings.
int32_t CProfiler::ChildSample(uint32_t key)
{
    SProfileSample& parent = m_pSamples[m_CurrentSample];
    int32_t last = -1;
    for (int32_t i = parent.firstChild; i >= 0; i = m_pSamples[i].nextSibling) {
        if (m_pSamples[i].key == key) return i;
        last = i;
    }
    // Growing may move m_pSamples, so the parent is indexed again below rather than used through
    // the reference taken earlier.
    if (m_SampleCount >= m_SampleCapacity - 1) {
        int32_t capacity = m_SampleCapacity * 2;
        m_pSamples = (SProfileSample*)MemoryManager_Realloc(m_pSamples, sizeof(SProfileSample) * (size_t)capacity);
        m_SampleCapacity = capacity;
    }
    int32_t index = m_SampleCount++;
    m_pSamples[index] = {key, 0, 0, -1, -1, 0};
    if (last < 0) m_pSamples[m_CurrentSample].firstChild = index;
    else m_pSamples[last].nextSibling = index;
    return index;
}

void CProfiler::BeginBlock(int kind, int id)
{
    if (!m_pSamples) return;
    // The time spent finding the sample and growing the stack counts as the profiler's own time.
    // The start is taken on the corrected clock after that time is added, so the block's own time
    // excludes it.
    int64_t t0 = Timing_GetMicroseconds();
    int32_t sample = ChildSample(KeyOf(kind, id));
    m_CurrentSample = sample;
    if (m_BlockCount >= m_BlockCapacity) {
        int32_t capacity = m_BlockCapacity + kBlockStep;
        m_pBlocks = (SProfileBlock*)MemoryManager_Realloc(m_pBlocks, sizeof(SProfileBlock) * (size_t)capacity);
        m_BlockCapacity = capacity;
    }
    SProfileBlock& block = m_pBlocks[m_BlockCount++];
    block.kind = kind;
    block.id = id;
    block.sample = sample;
    int64_t t1 = Timing_GetMicroseconds();
    m_OwnTime += (uint64_t)(t1 - t0);
    block.start = t1 - (int64_t)m_OwnTime;
}

void CProfiler::EndBlock()
{
    // An end with no open block is ignored.
    if (m_BlockCount <= 0) return;
    SProfileBlock& block = m_pBlocks[--m_BlockCount];
    int64_t elapsed = Corrected() - block.start;
    if (elapsed < 0) elapsed = 0;
    SProfileSample& sample = m_pSamples[block.sample];
    sample.calls += 1;
    sample.totalTime += (uint64_t)elapsed;
    sample.frameTime += (uint32_t)elapsed;
    // The current sample goes back to the enclosing block's sample, or to the root when no block
    // remains open.
    m_CurrentSample = m_BlockCount > 0 ? m_pBlocks[m_BlockCount - 1].sample : 0;
}

void CProfiler::WriteToBuffer(IBuffer* buffer)
{
    // While a frame is open, or before any frame has been recorded, only a zero frame count is
    // written.
    if (m_InFrame || m_FrameCount == 0) {
        PutWord(buffer, eBuffer_S32, 0);
        return;
    }
    PutWord(buffer, eBuffer_S32, m_FrameCount);
    // Totals are kept in microseconds and sent in milliseconds.
    PutWord(buffer, eBuffer_F32, (double)m_FrameTotal / 1000.0);
    PutWord(buffer, eBuffer_F32, (double)m_StepTotal / 1000.0);
    PutWord(buffer, eBuffer_F32, (double)m_FrameToFrameTotal / 1000.0);
    PutWord(buffer, eBuffer_S32, m_SampleCount);
    if (m_SampleCount > 1) {
        for (int32_t i = 0; i < m_SampleCount; i++) {
            const SProfileSample& s = m_pSamples[i];
            PutWord(buffer, eBuffer_U32, KeyCode(s.key));
            // Calls and total time are cut to 32 bits for the buffer.
            PutWord(buffer, eBuffer_U32, (double)(uint32_t)s.calls);
            PutWord(buffer, eBuffer_U32, (double)(uint32_t)s.totalTime);
            PutWord(buffer, eBuffer_S32, s.firstChild);
            PutWord(buffer, eBuffer_S32, s.nextSibling);
        }
    }
    // A flag word tells whether per-frame records follow. The records go out as raw 4-byte words
    // and are then dropped.
    if (m_KeepFrames) {
        PutWord(buffer, eBuffer_U32, 1);
        if (m_FrameRecordCount > 0) buffer->WriteBytes(m_pFrameRecords, 4, m_FrameRecordCount);
        m_FrameRecordCount = 0;
    } else {
        PutWord(buffer, eBuffer_U32, 0);
    }
    // The next call then covers only the frames recorded after this one.
    ResetFrame();
}

void CProfiler::Free()
{
    if (m_pBlocks) MemoryManager_Free(m_pBlocks);
    if (m_pSamples) MemoryManager_Free(m_pSamples);
    if (m_pFrameRecords) MemoryManager_Free(m_pFrameRecords);
    if (m_pCodeNames) {
        for (int32_t i = 0; i < m_CodeNameCount; i++)
            if (m_pCodeNames[i]) MemoryManager_Free(m_pCodeNames[i]);
        MemoryManager_Free(m_pCodeNames);
    }
    if (m_pDumpFile) MemoryManager_Free(m_pDumpFile);
    // Pointers and counts are zeroed, so calling Free twice, or calling Init after Free, finds
    // nothing left to release.
    m_pBlocks = nullptr;
    m_pSamples = nullptr;
    m_pFrameRecords = nullptr;
    m_pCodeNames = nullptr;
    m_pDumpFile = nullptr;
    m_CodeNameCount = m_BlockCount = m_BlockCapacity = m_SampleCount = m_SampleCapacity = 0;
    m_FrameRecordCount = m_FrameRecordCapacity = 0;
    m_Initialised = m_Enabled = false;
    m_FrameStart = -1;
    m_LastDumpTime = 0;
    m_pDump = nullptr;
    Deactivate();
}
