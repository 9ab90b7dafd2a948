// The URL built-ins.
#pragma once

#include "script/Code_Function.h"

// Also bound under the platform's older names (Zuzo_Functions.cpp).
FW_BUILTIN(F_UrlOpen);
