// The matrix built-ins' result maker, shared with the 3D built-ins.
#pragma once

#include "base/Value.h"

// Makes the result a one-row array of n reals (what it held is freed): a
// matrix's 16 values or a vector's 3, as scripts read them.
void Matrix_SetResultArray(SValue* result, const float* values, int n);
