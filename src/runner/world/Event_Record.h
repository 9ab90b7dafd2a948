// The event record: one piece of code an object runs when something happens
// (CEvent, owned by its object or time line and read from the data file),
// and the counters every performed event shares. Performing events, their
// names and their compilation are in Event_Class.h, above the objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Instance_Fwd.h"

class CCode;
struct SValue;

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
    // Compile and Execute are defined with the performing of events
    // (Event_Class.cpp): compiling names the event by its object, and
    // Execute sits beside the one caller the frame's passes reach.
    bool Compile();
    bool Execute(CInstance* self, CInstance* other);
    bool IsPresent() const { return m_pText != nullptr; }

    CCode* m_pCode = nullptr;
    const char* m_pText = nullptr;
};

// An event a built-in drops while the game runs (a time line's moment
// cleared, an object deleted) may be the very event whose code is running,
// or the caller of a script that is: its code and byte code must outlive
// that run. Such events wait in a list until Event_FreeDropped, which the
// frame calls where no game code runs (before each frame's step, and when
// the game's world is freed).
void Event_Drop(CEvent* event);
void Event_FreeDropped();

extern uint64_t g_EventStamp;
extern int32_t g_EventNesting;
// Cleared while an event runs (argument_relative of the action library).
extern bool g_ArgumentRelative;
