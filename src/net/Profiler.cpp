// The profiler (see Profiler.h).
#include "net/Profiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"
#include "runner/Main.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"

CProfiler g_Profiler;
// Set to 1 by BeginFrame only when the profiler is initialised, enabled and not paused; Deactivate
// clears it, and while it is 0 BeginStep, EndStep and the frame bookkeeping of EndFrame do
// nothing.
uint8_t g_ProfilerActive = 0;
// BeginFrame copies the last frame's own-time total here before zeroing it, so that frame's
// overhead stays readable during the next one.
uint64_t g_ProfilerLastOwnTime = 0;

// RowName indexes this by phase id: a phase key whose id is below PROFILE_PHASE_COUNT is reported
// under the name at that index.
const char* const g_ProfilePhaseNames[PROFILE_PHASE_COUNT] = {
    "HandleCollision",   "Collision_Instance", "Compute_BoundingBox",      "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm",      "HandleMouse",
    "HandleOther",       "ParticleSystem_UpdateAll", "DrawRoom",           "DrawTheRoom",      "GraphicsFlush",
    "SpriteDraw",        "SpriteDrawSimple",   "SoundTick",                "ProcessMessages",  "Mainloop_Process",
    "RoomSpeedSync",     "DoAStep",            "RoundTrip",                "ProfileCode",      "TickDebugger",
    "Start_Frame",       "End_Frame",
};

namespace {

// Init allocates this many blocks and samples; the block stack grows by a fixed step elsewhere,
// while the sample tree doubles.
constexpr int32_t kFirstBlocks = 10;
constexpr int32_t kFirstSamples = 128;
// Starting word count of the per-frame record array, kept only when there is no dump file;
// EndFrame doubles it as needed.
constexpr int32_t kFirstFrameWords = 32768;
constexpr int kLineSize = 1023; // 1022 characters and the terminator

// Every time the profiler keeps is in microseconds; Dump and WriteToBuffer divide by 1000 to get
// milliseconds.
int64_t Now() { return Timing_GetMicroseconds(); }

// Turns a packed key (kind in the top 4 bits, id in the low 28) into a decimal code: kind 2, id 45
// gives 2 * 100000 + 45 = 200045.
uint32_t KeyCode(uint32_t key) { return (key >> 28) * 100000u + (key & 0x0FFFFFFFu); }

const char* OsName(int code)
{
    static const char* const names[] = {"Win32",        "MacOSX", "PSP",  "iOS",  "Android", "Symbian",
                                        "Linux",        "WindowsPhone", "Tizen", "Windows8Native", "WiiU",
                                        "3DS",          "PSVita", "BB10", "PS4",  "XboxOne"};
    return code >= 0 && code < 16 ? names[code] : "?";
}

void Line(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* f, const char* format, ...)
{
    char text[kLineSize];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer line at 1022 characters instead of writing past the buffer; the
    // newline is then always added.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, f);
    std::fputc('\n', f);
}

void PutWord(IBuffer* buffer, int type, double value)
{
    SValue v = SValue_Real(value);
    buffer->Write(type, &v);
}

} // namespace

void Profiler_EndScope()
{
    // Closes the innermost block only while a frame is being recorded, so a scope ending after
    // deactivation leaves the block stack alone.
    if (g_ProfilerActive) g_Profiler.EndBlock();
}

void CProfiler::Deactivate() { g_ProfilerActive = 0; }

// The current time minus what the profiler itself spent inside BeginBlock this frame, so that
// measurements leave out its own overhead.
int64_t CProfiler::Corrected() const { return Now() - (int64_t)m_OwnTime; }

void CProfiler::Init(const char* dumpFileName, int intervalSeconds)
{
    // Releases whatever an earlier Init allocated, so Init may be called again.
    Free();
    m_Initialised = true;
    m_Enabled = m_Paused = m_InFrame = false;
    // Without a dump file the profiler keeps per-frame records for WriteToBuffer; with one it
    // writes text reports instead.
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
    // Needs m_pSamples allocated above, so that it can seed the root sample at index 0.
    ResetFrame();
    Deactivate();
    // A dump file enables the profiler at once; without one it stays disabled until SetEnabled,
    // and recording starts only at the next BeginFrame.
    if (dumpFileName) {
        m_Enabled = true;
        // A name holding a separator is used as given; a bare name is placed in the save area by
        // LoadSave_MapSavePath.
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
        // Sample 0 is the root of the call tree (key 0, no child, no sibling); every block's
        // sample hangs below it.
        m_pSamples[0] = {0, 0, 0, -1, -1, 0};
        m_SampleCount = 1;
    }
    m_CurrentSample = 0;
}

void CProfiler::BeginFrame()
{
    // An unrecorded frame sets its start to -1, so the next recorded frame adds no frame-to-frame
    // gap across the skipped frames.
    if (!m_Initialised || !m_Enabled || m_Paused) {
        Deactivate();
        m_FrameStart = -1;
        return;
    }
    g_ProfilerActive = 1;
    m_InFrame = true;
    g_ProfilerLastOwnTime = m_OwnTime;
    m_OwnTime = 0;
    // The block stack and the current sample restart each frame, but the sample tree and its
    // totals carry over until ResetFrame.
    m_BlockCount = 0;
    m_CurrentSample = 0;
    int64_t now = Now();
    // The gap between recorded frame starts: starts at 1000 and 17667 microseconds add 16667.
    if (m_FrameStart >= 0) m_FrameToFrameTotal += (uint64_t)(now - m_FrameStart);
    m_FrameStart = now;
}

void CProfiler::BeginStep()
{
    if (!g_ProfilerActive) return;
    // The step start is taken on the corrected clock, and the step also becomes a DoAStep phase
    // block in the tree.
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
    // Cleared even when not recording, so that WriteToBuffer can report after any EndFrame.
    m_InFrame = false;
    if (!g_ProfilerActive) return;
    m_FrameCount++;
    int64_t frame = Corrected() - m_FrameStart;
    if (frame < 0) frame = 0;
    m_FrameTotal += (uint64_t)frame;
    if (m_KeepFrames) {
        int32_t n = m_SampleCount;
        // A frame record takes 3 words (frame time, step length, sample count) plus 3 per sample
        // once any sample besides the root exists: 5 samples need 3 + 15 = 18 words.
        int64_t need = (int64_t)m_FrameRecordCount + 3 + (n > 1 ? 3 * (int64_t)n : 0);
        while (need > m_FrameRecordCapacity) {
            // Doubles until the record fits, e.g. 32768 to 65536 words.
            int32_t capacity = m_FrameRecordCapacity > 0 ? m_FrameRecordCapacity * 2 : kFirstFrameWords;
            m_pFrameRecords =
                (uint32_t*)MemoryManager_Realloc(m_pFrameRecords, sizeof(uint32_t) * (size_t)capacity);
            m_FrameRecordCapacity = capacity;
        }
        uint32_t* w = m_pFrameRecords + m_FrameRecordCount;
        *w++ = (uint32_t)frame;
        *w++ = (uint32_t)m_StepLength;
        *w++ = (uint32_t)n;
        // With only the root sample, the record is just its 3 header words.
        if (n > 1) {
            for (int32_t i = 0; i < n; i++) {
                SProfileSample& s = m_pSamples[i];
                *w++ = KeyCode(s.key);
                *w++ = s.frameTime;
                // frameTime is counted per frame, so it is cleared once written; calls and
                // totalTime keep accumulating.
                s.frameTime = 0;
                *w++ = ((uint32_t)(s.nextSibling & 0xFFFF) << 16) | (uint32_t)(s.firstChild & 0xFFFF);
            }
        }
        // The record count advances by the words actually written.
        m_FrameRecordCount = (int32_t)(w - m_pFrameRecords);
    }
    // Runs only in dump-file mode with a positive interval; the first recorded frame only starts
    // the interval clock.
    if (m_DumpToFile && m_DumpInterval > 0) {
        uint64_t now = (uint64_t)Now();
        if (m_LastDumpTime == 0) m_LastDumpTime = now;
        // With an interval of 5, a dump happens once more than 5,000,000 microseconds have passed
        // since the last one.
        if (now - m_LastDumpTime > (uint64_t)m_DumpInterval * 1000000u) {
            Dump();
            m_LastDumpTime = now;
        }
    }
}

const char* CProfiler::RowName(uint32_t key) const
{
    // The same layout that KeyCode reads: kind in the top 4 bits, id in the low 28.
    uint32_t kind = key >> 28;
    int32_t id = (int32_t)(key & 0x0FFFFFFFu);
    if (kind == PROFILE_KIND_PHASE) return id < PROFILE_PHASE_COUNT ? g_ProfilePhaseNames[id] : "<?>";
    if (kind == PROFILE_KIND_CODE) {
        // Dump builds m_pCodeNames before it names any row; an id past the table or without a name
        // gives "<?>".
        if (id < m_CodeNameCount && m_pCodeNames[id]) return m_pCodeNames[id];
        return "<?>";
    }
    if (kind == PROFILE_KIND_BUILTIN) {
        if (id < g_BuiltinFunctions.count) return g_BuiltinFunctions.records[id].name;
        return "<?>";
    }
    return "<?>";
}

bool CProfiler::Dump(std::string* error)
{
    // With no dump file there is nothing to write, and that counts as success.
    if (!m_pDumpFile) return true;
    // The save area (where a bare file name goes) may not exist yet.
    if (const char* slash = std::strrchr(m_pDumpFile, '/'); slash && slash != m_pDumpFile)
        FileM_CreateDirectoryTree(std::string(m_pDumpFile, (size_t)(slash - m_pDumpFile)).c_str());
    FILE* f = std::fopen(m_pDumpFile, "w");
    g_DebugConsole->Output("Dumping profile data to %s\n", m_pDumpFile);
    if (!f) {
        const char* reason = std::strerror(errno);
        g_DebugConsole->Output("...FAILED to open file\n");
        if (error) *error = std::string("Cannot write the profile to \"") + m_pDumpFile + "\": " + reason;
        return false;
    }
    // Built once, on the first dump, with the highest code index plus one as its size; the first
    // named code for an index wins.
    if (!m_pCodeNames) {
        int32_t count = 0;
        for (int32_t i = 0; i < g_CodeTable.count; i++)
            if (CCode* c = g_CodeTable.items[i]; c && c->m_CodeIndex >= count) count = c->m_CodeIndex + 1;
        m_CodeNameCount = count;
        // At least one slot is allocated, so the table exists even when no code has an index.
        m_pCodeNames = (char**)MemoryManager_Alloc(sizeof(char*) * (size_t)(count > 0 ? count : 1));
        for (int32_t i = 0; i < g_CodeTable.count; i++) {
            CCode* c = g_CodeTable.items[i];
            if (c && c->m_CodeIndex >= 0 && c->m_pName && !m_pCodeNames[c->m_CodeIndex])
                m_pCodeNames[c->m_CodeIndex] = MemStrDup(c->m_pName);
        }
    }
    double frames = m_FrameCount;
    double frameMs = (double)m_FrameTotal / 1000.0;
    // Totals are in microseconds: 500000 over 30 frames gives 500 ms and an average of 16.67 ms;
    // with no frames the averages are 0.
    double averageFrame = m_FrameCount > 0 ? frameMs / frames : 0.0;
    double averageStep = m_FrameCount > 0 ? (double)m_StepTotal / 1000.0 / frames : 0.0;

    struct Row {
        uint32_t key;
        uint64_t calls;
        uint64_t total;
    };
    // The root (index 0) is skipped; samples with the same key at different places in the tree
    // merge into one row that sums their calls and times.
    std::map<uint32_t, Row> merged;
    for (int32_t i = 1; i < m_SampleCount; i++) {
        Row& row = merged[m_pSamples[i].key];
        row.key = m_pSamples[i].key;
        row.calls += m_pSamples[i].calls;
        row.total += m_pSamples[i].totalTime;
    }
    std::vector<Row> rows;
    for (const auto& [key, row] : merged) rows.push_back(row);
    // Largest total first; stable_sort keeps key order among equal totals.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    Line(f, "%s (%s)", g_GameFileName ? g_GameFileName : "", OsName(0));
    Line(f, "%-30s %d", "Frame Count:", m_FrameCount);
    // The total in milliseconds is truncated to an int.
    Line(f, "%-30s %d", "Frame total ms:", (int)frameMs);
    Line(f, "%-30s %.2f", "Average frame time(ms):", averageFrame);
    Line(f, "%-30s %.2f", "Average step time(ms):", averageStep);
    Line(f, "%s", "");
    Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& row : rows) {
        char name[kLineSize];
        uint32_t kind = row.key >> 28;
        // Phase names are bracketed to set them apart from script and built-in names.
        if (kind == PROFILE_KIND_PHASE) std::snprintf(name, sizeof name, "[%s]", RowName(row.key));
        else std::snprintf(name, sizeof name, "%s", RowName(row.key));
        // 90000 microseconds over 30 frames gives 3.000 ms per frame.
        double perFrame = frames > 0 ? (double)row.total / frames / 1000.0 : 0.0;
        double perCall = row.calls > 0 ? (double)row.total / (double)row.calls / 1000.0 : 0.0;
        double callsPerFrame = frames > 0 ? (double)row.calls / frames : 0.0;
        Line(f, "%-50s %-12.3f %-12.3f %.3f", name, perFrame, perCall, callsPerFrame);
    }
    // The error flag and errno are read before fclose, since closing may change errno; a failed
    // close is reported with the errno it leaves.
    const bool written = !std::ferror(f);
    const int savedErrno = errno;
    if (std::fclose(f) == 0 && written) return true;
    const char* reason = std::strerror(written ? errno : savedErrno);
    g_DebugConsole->Output("...FAILED to write the file: %s\n", reason);
    if (error) *error = std::string("Cannot write the profile to \"") + m_pDumpFile + "\": " + reason;
    return false;
}

void CProfiler::WriteToBuffer(IBuffer* buffer)
{
    // While a frame is open, or before any frame has ended, only a zero frame count is written.
    if (m_InFrame || m_FrameCount == 0) {
        PutWord(buffer, eBuffer_S32, 0);
        return;
    }
    // Layout: frame count, three totals in ms, sample count, 5 words per sample when more than the
    // root exists, then a flag and the raw frame records.
    PutWord(buffer, eBuffer_S32, m_FrameCount);
    PutWord(buffer, eBuffer_F32, (double)m_FrameTotal / 1000.0);
    PutWord(buffer, eBuffer_F32, (double)m_StepTotal / 1000.0);
    PutWord(buffer, eBuffer_F32, (double)m_FrameToFrameTotal / 1000.0);
    PutWord(buffer, eBuffer_S32, m_SampleCount);
    if (m_SampleCount > 1) {
        for (int32_t i = 0; i < m_SampleCount; i++) {
            const SProfileSample& s = m_pSamples[i];
            PutWord(buffer, eBuffer_U32, KeyCode(s.key));
            // Counts and times are cut to 32 bits.
            PutWord(buffer, eBuffer_U32, (double)(uint32_t)s.calls);
            PutWord(buffer, eBuffer_U32, (double)(uint32_t)s.totalTime);
            PutWord(buffer, eBuffer_S32, s.firstChild);
            PutWord(buffer, eBuffer_S32, s.nextSibling);
        }
    }
    if (m_KeepFrames) {
        PutWord(buffer, eBuffer_U32, 1);
        // Frame records go out as raw 4-byte words and are then discarded.
        if (m_FrameRecordCount > 0) buffer->WriteBytes(m_pFrameRecords, 4, m_FrameRecordCount);
        m_FrameRecordCount = 0;
    } else {
        PutWord(buffer, eBuffer_U32, 0);
    }
    // Writing consumes the data: counts, totals and the tree restart, so each call reports only
    // what was recorded since the previous one.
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
    // Pointers and counts are reset after release, so Free may be repeated and Init may follow it.
    m_pBlocks = nullptr;
    m_pSamples = nullptr;
    m_pFrameRecords = nullptr;
    m_pCodeNames = nullptr;
    m_pDumpFile = nullptr;
    m_CodeNameCount = m_BlockCount = m_BlockCapacity = m_SampleCount = m_SampleCapacity = 0;
    m_FrameRecordCount = m_FrameRecordCapacity = 0;
    m_Initialised = m_Enabled = false;
    // -1, so the first recorded frame adds no frame-to-frame gap.
    m_FrameStart = -1;
    m_LastDumpTime = 0;
    Deactivate();
}
