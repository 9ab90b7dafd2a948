// The JSON built-ins. Json_DecodeIntoMap and Json_EncodeMap, the converters
// other modules call, are declared in Function_DS_Builtins.h.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CInstance;

const char* Json_SkipSpaces(const char* text);
// json_decode: also called directly by the in-app purchase code.
void F_JsonDecode(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
// Registers json_encode and json_decode.
void File_RegisterJsonFunctions();
