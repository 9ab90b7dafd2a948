// Events: the record CEvent (one piece of code an object runs when something
// happens), the names of event types and subtypes, and the one path by which
// every event is performed: the gate that holds events back while a room
// change is pending, the lookup through the parent chain, the nesting limit
// of 32, and the event_object / event_type / event_number values the running
// code sees (script/Code_Exec.h holds them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Code_Exec.h"
#include "script/Event_Types.h"
#include "script/Instance_Fwd.h"

class CCode;
struct SValue;

constexpr int32_t EVENT_TIMELINE = 100000;
constexpr int32_t EVENT_MAX_NESTING = 32;

class CEvent {
public:
    CEvent() = default;
    // Deletes the record and its code object, which the event owns (made by
    // Load from the event's code index or text).
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Reads the event's first action from the action list at `actions`;
    // false when the list or the action lies outside the file.
    bool Load(size_t actions, const uint8_t* file, size_t fileSize);
    bool Compile();
    bool Execute(CInstance* self, CInstance* other);
    bool IsPresent() const { return m_pText != nullptr; }

    CCode* m_pCode = nullptr;
    const char* m_pText = nullptr;
};

extern uint64_t g_EventStamp;
extern int32_t g_EventNesting;
// Cleared while an event runs (argument_relative of the action library).
extern bool g_ArgumentRelative;

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* holder);
int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// Runs an event already found by Event_Find (holder: the object that has it)
// with the nesting limit and the event globals of PerformEvent.
int32_t Event_PerformFound(CEvent* event, int32_t holder, CInstance* self, CInstance* other, int32_t type,
                           int32_t subtype);
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void Event_PerformAs(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
void Event_PerformAll(int32_t type, int32_t subtype);
// True when the gate lets an event of this type run for the instance.
bool Event_GateOpen(CInstance* self, int32_t type);

const char* Event_StepSubtypeName(int32_t subtype);
const char* Event_KeyName(int32_t key);
const char* Event_MouseSubtypeName(int32_t subtype);
const char* Event_OtherSubtypeName(int32_t subtype);
const char* Event_AsyncSubtypeName(int32_t subtype);
const char* Event_GetDescription(int32_t type, int32_t subtype);
const char* Event_GetShortName(int32_t type, int32_t subtype);
