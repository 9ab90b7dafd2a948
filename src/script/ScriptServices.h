// What the data-file loader needs of the script engine's resource tables:
// the script table is emptied before the chunks are read, then the SCPT and
// EXTN chunks go to their readers (chunk body, its length, the whole data
// file). Weak stand-ins (ScriptServices_Pending.cpp) report themselves until
// the script table and the extension packages are built.
#pragma once

#include <cstddef>
#include <cstdint>

// Empties the script table: every script deleted, names freed, count 0.
void Script_Init();
bool Script_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize);
bool Extension_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize);
