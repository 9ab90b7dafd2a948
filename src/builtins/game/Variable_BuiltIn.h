// The built-in variables: getter/setter pairs entered into the built-in
// variable table at start-up. Game and room variables (score, room_speed,
// view_xview[], keyboard_string, current_year, ...) ignore the instance they
// are given; instance variables (x, alarm[], sprite_index, ...) act on it.
// Their registration (builtins/Register.h) fixes each variable's slot.
#pragma once

#include <cstdint>

// The ds_map id of the in-app purchase event being performed (-1 when none);
// the asynchronous events' map is async_load (base/Async_Queue.h).
extern int32_t g_IapDataMap;
