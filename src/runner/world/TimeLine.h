// Timelines: lists of moments (a step number with one action) that an
// instance runs as its timeline position passes them, the timeline table
// g_TimeLines, the TMLN chunk reader and the compile step.
#pragma once

#include <cstddef>
#include <cstdint>

class CEvent;

class CTimeLine {
public:
    CTimeLine();
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Reads a TMLN entry at `entry`; false when it lies outside the file.
    bool Load(size_t entry, const uint8_t* file, size_t fileSize);
    void Clear();
    bool Compile();
    int32_t GetMomentCount() const { return m_Count; }
    int32_t GetMomentTime(int32_t n) const;
    // The action word: a CEvent pointer, or 2s + 1 for script s; 0 out of range.
    uintptr_t GetMomentEvent(int32_t n) const;
    int32_t FindMoment(int32_t time) const;
    int32_t FirstMomentFrom(double position) const;
    int32_t LastMomentUpTo(double position) const;
    void SetMomentScript(int32_t time, int32_t script);
    void InsertScriptMoment(int32_t time, int32_t script);
    void ClearMoment(int32_t time);
    // Appends a moment with an event the timeline then owns (the reader and
    // tests).
    void AddEventMoment(int32_t time, CEvent* event);

    CTimeLine* m_pSelf;
    int32_t m_Count = 0;
    uintptr_t* m_pActions = nullptr;
    int32_t* m_pTimes = nullptr;
    // Counts the changes to the list of moments (added, removed, cleared):
    // whoever walks the moments while their code runs sees whether the
    // indexes it holds still mean the same moments.
    uint32_t m_Edits = 0;

private:
    void Grow(int32_t count);
    static void DropAction(uintptr_t action);
};

extern int32_t g_TimeLineCompiling;

void TimeLine_Init();
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize);
void TimeLine_FreeAll();
void TimeLine_Shutdown();
int32_t TimeLine_GetCount();
bool TimeLine_Exists(int32_t index);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_Find(const char* name);
CTimeLine* TimeLine_Get(int32_t index);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
bool TimeLine_Prepare();
