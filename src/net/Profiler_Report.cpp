// The profiler's text report (see Profiler_Report.h).
#include "net/Profiler_Report.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "base/Console.h"
#include "base/FileM.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "base/Profiler.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"

namespace {

constexpr int kLineSize = 1023; // 1022 characters and the terminator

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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, f);
    std::fputc('\n', f);
}

// The report's name of a sample key: the phase, script or built-in.
const char* RowName(const CProfiler& p, uint32_t key)
{
    uint32_t kind = key >> 28;
    int32_t id = (int32_t)(key & 0x0FFFFFFFu);
    // Key layout: kind in the top 4 bits, id in the low 28.
    if (kind == PROFILE_KIND_PHASE) return id < PROFILE_PHASE_COUNT ? g_ProfilePhaseNames[id] : "<?>";
    if (kind == PROFILE_KIND_CODE) {
        if (id < p.m_CodeNameCount && p.m_pCodeNames[id]) return p.m_pCodeNames[id];
        // An id past the name table, or one without a name there, falls back to Code_ProfileName,
        // and only then to "<?>".
        if (const char* name = Code_ProfileName(id)) return name;
        return "<?>";
    }
    if (kind == PROFILE_KIND_BUILTIN) {
        // A built-in id indexes g_BuiltinFunctions directly; an id past its count gives "<?>".
        if (id < g_BuiltinFunctions.count) return g_BuiltinFunctions.records[id].name;
        return "<?>";
    }
    return "<?>";
}

} // namespace

void Profiler_Init(const char* dumpFileName, int intervalSeconds)
{
    g_Profiler.Init(dumpFileName, intervalSeconds);
    // Assigned after Init; the recorder reaches this file's report through m_pDump.
    g_Profiler.m_pDump = Profiler_Dump;
}

bool Profiler_Dump(std::string* error)
{
    CProfiler& p = g_Profiler;
    // With no dump file there is nothing to write, and that counts as success.
    if (!p.m_pDumpFile) return true;
    // The save area (where a bare file name goes) may not exist yet.
    if (const char* slash = std::strrchr(p.m_pDumpFile, '/'); slash && slash != p.m_pDumpFile)
        FileM_CreateDirectoryTree(std::string(p.m_pDumpFile, (size_t)(slash - p.m_pDumpFile)).c_str());
    FILE* f = std::fopen(p.m_pDumpFile, "w");
    g_DebugConsole->Output("Dumping profile data to %s\n", p.m_pDumpFile);
    if (!f) {
        const char* reason = std::strerror(errno);
        g_DebugConsole->Output("...FAILED to open file\n");
        if (error) *error = std::string("Cannot write the profile to \"") + p.m_pDumpFile + "\": " + reason;
        return false;
    }
    // Built once, on the first report, with the highest code index on the chunk's list plus one as
    // its size; the first named code for an index wins.
    if (!p.m_pCodeNames) {
        // Every code made from a code index (events, scripts, creation
        // code, timeline moments) is on the chunk's list.
        int32_t count = 0;
        for (CCode* c = g_ChunkCodes; c; c = c->m_pNext)
            if (c->m_CodeIndex >= count) count = c->m_CodeIndex + 1;
        p.m_CodeNameCount = count;
        p.m_pCodeNames = (char**)MemoryManager_Alloc(sizeof(char*) * (size_t)(count > 0 ? count : 1));
        // Zeroed because the fill below tests each slot before writing it; at least one slot
        // exists even when no code has an index.
        std::memset(p.m_pCodeNames, 0, sizeof(char*) * (size_t)(count > 0 ? count : 1));
        for (CCode* c = g_ChunkCodes; c; c = c->m_pNext)
            if (c->m_CodeIndex >= 0 && c->m_pName && !p.m_pCodeNames[c->m_CodeIndex])
                p.m_pCodeNames[c->m_CodeIndex] = MemStrDup(c->m_pName);
    }
    double frames = p.m_FrameCount;
    double frameMs = (double)p.m_FrameTotal / 1000.0;
    // Totals are in microseconds: 500000 over 30 frames gives 500 ms and an average of 16.67 ms;
    // with no frames the averages are 0.
    double averageFrame = p.m_FrameCount > 0 ? frameMs / frames : 0.0;
    double averageStep = p.m_FrameCount > 0 ? (double)p.m_StepTotal / 1000.0 / frames : 0.0;

    struct Row {
        uint32_t key;
        uint64_t calls;
        uint64_t total;
    };
    std::map<uint32_t, Row> merged;
    // The root sample (index 0) is skipped; samples with the same key anywhere in the tree merge
    // into one row that sums their calls and times.
    for (int32_t i = 1; i < p.m_SampleCount; i++) {
        Row& row = merged[p.m_pSamples[i].key];
        row.key = p.m_pSamples[i].key;
        row.calls += p.m_pSamples[i].calls;
        row.total += p.m_pSamples[i].totalTime;
    }
    std::vector<Row> rows;
    for (const auto& [key, row] : merged) rows.push_back(row);
    // Largest total first; stable_sort keeps key order among equal totals.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    Line(f, "%s (%s)", g_GameFileName ? g_GameFileName : "", OsName(0));
    Line(f, "%-30s %d", "Frame Count:", p.m_FrameCount);
    Line(f, "%-30s %d", "Frame total ms:", (int)frameMs);
    Line(f, "%-30s %.2f", "Average frame time(ms):", averageFrame);
    Line(f, "%-30s %.2f", "Average step time(ms):", averageStep);
    Line(f, "%s", "");
    Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& row : rows) {
        char name[kLineSize];
        uint32_t kind = row.key >> 28;
        // Phase names are bracketed to set them apart from script and built-in names.
        if (kind == PROFILE_KIND_PHASE) std::snprintf(name, sizeof name, "[%s]", RowName(p, row.key));
        else std::snprintf(name, sizeof name, "%s", RowName(p, row.key));
        // 90000 microseconds over 30 frames gives 3.000 ms per frame; rows with no calls show 0
        // per call.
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
    if (error) *error = std::string("Cannot write the profile to \"") + p.m_pDumpFile + "\": " + reason;
    return false;
}
