// The strict argument check of the built-ins that refuse a wrong argument
// count or a wrong kind of value before doing anything. A mismatch is
// reported as a non-fatal run-time error ("Illegal argument count" or
// "Illegal argument type"), and the handler returns its preset result.
#pragma once

#include <cstdint>

#include "base/Value.h"

// expected: the argument count, followed by the expected kind word of each
// argument (VALUE_REAL, VALUE_STRING, ...). The whole kind word is compared,
// so a real marked as a ds_map or ds_list does not pass as a real.
bool Function_CheckArgs(int32_t argc, const SValue* args, int32_t expected, ...);
