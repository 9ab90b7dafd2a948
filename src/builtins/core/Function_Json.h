// The JSON built-ins. Json_DecodeIntoMap and Json_EncodeMap, the converters
// other modules call, are declared in Function_DS_Builtins.h.
#pragma once

#include <cstdint>

#include "base/Value.h"
#include "script/Code_Function.h"

class CInstance;

const char* Json_SkipSpaces(const char* text);
// json_decode: also called directly by the in-app purchase code.
FW_BUILTIN(F_JsonDecode);
// Registers json_encode and json_decode.
void File_RegisterJsonFunctions();
