// The zip built-in.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CInstance;

void F_ZipUnzip(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
// Registers zip_unzip.
void File_RegisterZipFunctions();
