// Result makers shared by the built-ins of several areas.
#pragma once

#include <cstdint>

#include "base/Value.h"

// Makes the (freshly preset) result a one-row array of `count` reals.
void F_MakeRealArray(SValue* result, int32_t count, const double* values);
