// Timelines and the timeline table (see TimeLine.h).
#include "runner/world/TimeLine.h"

#include <cstdio>
#include <cstring>

#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "runner/world/Event_Class.h"

// The index of the time line TimeLine_Prepare is compiling, -1 outside that step.
int32_t g_TimeLineCompiling = -1;

namespace {

// Three parallel arrays, each s_Count long and indexed by time line index; a null time line marks
// a deleted or absent entry.
CTimeLine** s_TimeLines = nullptr;
char** s_Names = nullptr;       // loaded names point into the data file
uint8_t* s_NameOwned = nullptr; // 1 where the table owns the name
int32_t s_Count = 0;

void Resize(int32_t count)
{
    // At least one element is always requested, so a count of zero never asks for a zero-size
    // block.
    s_TimeLines = (CTimeLine**)MemoryManager_Realloc(s_TimeLines, sizeof(CTimeLine*) * (size_t)(count > 0 ? count : 1));
    s_Names = (char**)MemoryManager_Realloc(s_Names, sizeof(char*) * (size_t)(count > 0 ? count : 1));
    s_NameOwned = (uint8_t*)MemoryManager_Realloc(s_NameOwned, (size_t)(count > 0 ? count : 1));
    // Only the slots from the old count up are cleared; existing entries keep their contents.
    for (int32_t i = s_Count; i < count; i++) {
        s_TimeLines[i] = nullptr;
        s_Names[i] = nullptr;
        s_NameOwned[i] = 0;
    }
    s_Count = count;
}

} // namespace

// ---- CTimeLine -----------------------------------------------------------------------------------

CTimeLine::CTimeLine() : m_pSelf(this) {}

CTimeLine::~CTimeLine()
{
    Clear();
}

// The action word is 0 for none, 2s + 1 for script s, or else an event pointer; only the last is
// dropped, since pointers to events have a clear low bit.
void CTimeLine::DropAction(uintptr_t action)
{
    // Odd words are script indexes, not owned. A moment's event may be the
    // one running (a moment that clears its own time line): it is freed once
    // no code runs.
    if (action != 0 && (action & 1) == 0) Event_Drop(reinterpret_cast<CEvent*>(action));
}

void CTimeLine::Clear()
{
    for (int32_t i = 0; i < m_Count; i++) DropAction(m_pActions[i]);
    if (m_pActions) MemoryManager_Free(m_pActions);
    if (m_pTimes) MemoryManager_Free(m_pTimes);
    m_pActions = nullptr;
    m_pTimes = nullptr;
    m_Count = 0;
    // Bumped even when the list was already empty, so any walker treats its held indexes as stale.
    m_Edits++;
}

// Both arrays are resized to exactly count; each added moment grows them by one.
void CTimeLine::Grow(int32_t count)
{
    m_pActions = (uintptr_t*)MemoryManager_Realloc(m_pActions, sizeof(uintptr_t) * (size_t)count);
    m_pTimes = (int32_t*)MemoryManager_Realloc(m_pTimes, sizeof(int32_t) * (size_t)count);
}

bool CTimeLine::Load(size_t entry, const uint8_t* file, size_t fileSize)
{
    Clear();
    CDataReader reader(file, fileSize);
    int32_t n = 0;
    // The entry holds the moment count at +4 and then count pairs of 8 bytes (time, event offset)
    // from +8; the whole pair area is checked up front, so the reads in the loop stay inside the
    // file.
    if (!reader.I32(entry + 4, &n) || n < 0 || !reader.Has(entry + 8, (size_t)n * 8)) return false;
    for (int32_t i = 0; i < n; i++) {
        int32_t time = 0;
        uint32_t eventAt = 0;
        reader.I32(entry + 8 + (size_t)i * 8, &time);
        reader.U32(entry + 12 + (size_t)i * 8, &eventAt);
        auto* event = new CEvent();
        // An event offset of 0 keeps an empty event for that moment; on a failing event, the
        // moments read before it stay in the list.
        if (eventAt != 0 && !event->Load(eventAt, file, fileSize)) {
            delete event;
            return false;
        }
        AddEventMoment(time, event);
    }
    return true;
}

// Appends without ordering: FirstMomentFrom and LastMomentUpTo need the times ascending, which
// holds only if the callers add them in that order.
void CTimeLine::AddEventMoment(int32_t time, CEvent* event)
{
    Grow(m_Count + 1);
    m_pActions[m_Count] = reinterpret_cast<uintptr_t>(event);
    m_pTimes[m_Count] = time;
    m_Count++;
    m_Edits++;
}

bool CTimeLine::Compile()
{
    // The event type and number globals are set for each moment's compile, the number being the
    // moment's time, and restored afterwards; compilation stops at the first failure and script
    // moments are skipped.
    int32_t savedType = event_type, savedNumber = event_number;
    event_type = EVENT_TIMELINE;
    bool ok = true;
    for (int32_t i = 0; i < m_Count && ok; i++) {
        event_number = m_pTimes[i];
        uintptr_t action = m_pActions[i];
        if (action != 0 && (action & 1) == 0) ok = reinterpret_cast<CEvent*>(action)->Compile();
    }
    event_type = savedType;
    event_number = savedNumber;
    return ok;
}

int32_t CTimeLine::GetMomentTime(int32_t n) const
{
    return n >= 0 && n < m_Count ? m_pTimes[n] : 0;
}

uintptr_t CTimeLine::GetMomentEvent(int32_t n) const
{
    return n >= 0 && n < m_Count ? m_pActions[n] : 0;
}

// A linear search returning the first moment at this time, or -1.
int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < m_Count; i++)
        if (m_pTimes[i] == time) return i;
    return -1;
}

// Lower bound: the first moment with time at or after position, m_Count when position is past the
// last; e.g. times 0, 10, 20 give 2 for 10.5 and 3 for 25.
int32_t CTimeLine::FirstMomentFrom(double position) const
{
    if (m_Count == 0) return 0;
    if (position > m_pTimes[m_Count - 1]) return m_Count;
    int32_t lo = 0, hi = m_Count - 1;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (m_pTimes[mid] >= position) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// The last moment with time at or before position, -1 when before the first; mid rounds up so that
// lo = mid always advances, e.g. times 0, 10, 20 give 1 for 15.
int32_t CTimeLine::LastMomentUpTo(double position) const
{
    if (m_Count == 0 || position < m_pTimes[0]) return -1;
    int32_t lo = 0, hi = m_Count - 1;
    while (lo < hi) {
        int32_t mid = (lo + hi + 1) / 2;
        if (m_pTimes[mid] <= position) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Only the first moment at this time is changed, and nothing happens when none exists; m_Edits is
// left alone, as the count and order stay the same.
void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    int32_t n = FindMoment(time);
    if (n < 0) return;
    DropAction(m_pActions[n]);
    m_pActions[n] = (uintptr_t)script * 2 + 1;
}

void CTimeLine::InsertScriptMoment(int32_t time, int32_t script)
{
    // Stops at the first moment at or after the time, so a new moment at an existing time goes in
    // front of those already there and the times stay ascending.
    int32_t at = 0;
    while (at < m_Count && m_pTimes[at] < time) at++;
    Grow(m_Count + 1);
    std::memmove(m_pActions + at + 1, m_pActions + at, sizeof(uintptr_t) * (size_t)(m_Count - at));
    std::memmove(m_pTimes + at + 1, m_pTimes + at, sizeof(int32_t) * (size_t)(m_Count - at));
    m_pActions[at] = (uintptr_t)script * 2 + 1;
    m_pTimes[at] = time;
    m_Count++;
    m_Edits++;
}

// Removes only the first moment at this time; others at the same time remain.
void CTimeLine::ClearMoment(int32_t time)
{
    int32_t n = FindMoment(time);
    if (n < 0) return;
    DropAction(m_pActions[n]);
    std::memmove(m_pActions + n, m_pActions + n + 1, sizeof(uintptr_t) * (size_t)(m_Count - n - 1));
    std::memmove(m_pTimes + n, m_pTimes + n + 1, sizeof(int32_t) * (size_t)(m_Count - n - 1));
    m_Count--;
    m_Edits++;
}

// ---- the table -----------------------------------------------------------------------------------

void TimeLine_Init()
{
    TimeLine_FreeAll();
}

bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    CDataReader reader(file, fileSize);
    // The chunk body must start inside the file, and the length must hold the 4-byte count plus
    // one 4-byte offset per time line.
    if (body < file || body > file + fileSize) return false;
    size_t at = (size_t)(body - file);
    uint32_t count = 0;
    size_t offsetsAt = 0;
    if (length < 4 || !reader.List(at, &count, &offsetsAt) || (size_t)count * 4 + 4 > length) return false;
    TimeLine_FreeAll();
    Resize((int32_t)count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t entry = 0;
        reader.U32(offsetsAt + (size_t)i * 4, &entry);
        // An offset of 0 leaves that slot empty, so TimeLine_Exists is false for it.
        if (entry == 0) continue;
        uint32_t nameAt = 0;
        const char* name = nullptr;
        if (!reader.U32(entry, &nameAt) || !reader.StringField(nameAt, &name)) return false;
        auto* timeline = new CTimeLine();
        // The time line enters the table before loading, so on a failed load the table still owns
        // it and TimeLine_FreeAll deletes it; the name stays a pointer into the file, not marked
        // owned.
        s_TimeLines[i] = timeline;
        s_Names[i] = const_cast<char*>(name);
        if (!timeline->Load(entry, file, fileSize)) return false;
    }
    return true;
}

void TimeLine_FreeAll()
{
    for (int32_t i = 0; i < s_Count; i++) {
        delete s_TimeLines[i];
        // Only names the table copied are freed; loaded names belong to the file data.
        if (s_NameOwned[i] && s_Names[i]) MemoryManager_Free(s_Names[i]);
    }
    if (s_TimeLines) MemoryManager_Free(s_TimeLines);
    if (s_Names) MemoryManager_Free(s_Names);
    if (s_NameOwned) MemoryManager_Free(s_NameOwned);
    s_TimeLines = nullptr;
    s_Names = nullptr;
    s_NameOwned = nullptr;
    s_Count = 0;
}

void TimeLine_Shutdown()
{
    TimeLine_FreeAll();
}

int32_t TimeLine_GetCount()
{
    return s_Count;
}

bool TimeLine_Exists(int32_t index)
{
    return index >= 0 && index < s_Count && s_TimeLines[index] != nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    // A deleted index or a time line without a name both give "<undefined>".
    if (!TimeLine_Exists(index) || !s_Names[index]) return "<undefined>";
    return s_Names[index];
}

int32_t TimeLine_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < s_Count; i++)
        if (s_TimeLines[i] && s_Names[i] && std::strcmp(s_Names[i], name) == 0) return i;
    return -1;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return TimeLine_Exists(index) ? s_TimeLines[index] : nullptr;
}

// New time lines always go at the end and never reuse deleted slots: with three entries, this
// returns 3, named __newtimeline3, an owned copy.
int32_t TimeLine_Add()
{
    int32_t index = s_Count;
    char name[64];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    Resize(index + 1);
    s_TimeLines[index] = new CTimeLine();
    s_Names[index] = MemStrDup(name);
    s_NameOwned[index] = 1;
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    // The slot stays, emptied, so the other time lines keep their indexes and the count is
    // unchanged.
    delete s_TimeLines[index];
    s_TimeLines[index] = nullptr;
    if (s_NameOwned[index] && s_Names[index]) MemoryManager_Free(s_Names[index]);
    s_Names[index] = nullptr;
    s_NameOwned[index] = 0;
    return true;
}

bool TimeLine_Prepare()
{
    // A compile error is reported for the time line being compiled.
    const int32_t savedObject = event_object;
    bool ok = true;
    // Deleted slots are skipped; the first failing time line stops the step, and the globals are
    // restored either way.
    for (int32_t i = 0; i < s_Count && ok; i++) {
        if (!s_TimeLines[i]) continue;
        g_TimeLineCompiling = i;
        event_object = i;
        ok = s_TimeLines[i]->Compile();
    }
    g_TimeLineCompiling = -1;
    event_object = savedObject;
    return ok;
}
