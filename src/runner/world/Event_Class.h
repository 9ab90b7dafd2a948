// Events: the one path by which every event is performed (the gate that
// holds events back while a room change is pending, the nesting limit of 32,
// and the event_object / event_type / event_number values the running code
// sees: script/Code_Exec.h holds them), the names of event types and
// subtypes, and the compilation of events and of the objects' events. The
// record CEvent is in Event_Record.h; the lookup through the parent chain
// (Event_Find) is the objects' (Object_Class.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/world/Event_Record.h"
#include "script/Code_Exec.h"
#include "script/Event_Types.h"
#include "script/Instance_Fwd.h"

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

// Compiles every object's events (the start-up step that prepares the
// objects); false at the first that does not compile.
bool Object_Prepare();
