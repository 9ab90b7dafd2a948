// The event phases of a step: each a dispatch pass over the per-event object
// lists built at game start and, for each listed object, its own instance
// list. A pass takes a number from g_EventStamp; instances made during the
// pass (a later creation stamp) are not visited by it.
#pragma once

#include <cstdint>

class CInstance;

// kind 0 step, 1 begin step, 2 end step.
void Event_DispatchStep(int32_t kind);
void Event_DispatchAlarms();
void Event_DispatchCollisions();
void Event_DispatchOutside();
void Event_DispatchTimelines();
void Event_DispatchKeyboard();
void Event_DispatchMouse();
void Event_DispatchJoystick();
// The joystick positions (0 to 65535, centre 32768) the joystick pass takes
// for a direction: below JOYSTICK_DIRECTION_LOW left or up, above
// JOYSTICK_DIRECTION_HIGH right or down.
constexpr int32_t JOYSTICK_DIRECTION_LOW = 20000;
constexpr int32_t JOYSTICK_DIRECTION_HIGH = 44000;
// Runs the action of one timeline moment on the instance.
void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// Joystick reading for the joystick pass (Joystick_Read).
#include "platform/Joystick.h"
