// The string built-ins: text forms of values and back, characters from code
// points, measuring, searching, cutting, inserting, deleting, replacing,
// repeating, filtering and case mapping.
//
// Texts are UTF-8 with 16-bit code points of 1, 2 or 3 bytes: a lead byte
// below 0x80 is one byte, one with bit 0x20 set starts three, any other two.
// Positions a script passes or receives count characters from 1 (the byte
// built-ins count bytes from 1). A character cut short by the end of the
// text ends the text for every character operation: nothing is ever read
// past the terminator.
//
// Nothing here depends on the C library's locale: case mapping comes from a
// table of its own and numbers are printed with std::to_chars.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Value.h"

// Registers the string built-ins in their fixed order (called by
// InitMathFunctions between the math and the geometry built-ins).
void String_RegisterFunctions();

// The text form of the string built-in as a new block the caller frees.
char* String_FromValue(const SValue* value);
// Character index (from 0) of the first occurrence of needle in text; -1
// when either is null or empty or there is none.
int32_t String_Find(const char* needle, const char* text);
// Deletes `count` characters from the 1-based `start` of the owned text, in
// place; nothing when start is outside the text or count <= 0.
void String_DeleteChars(char** text, int32_t start, int32_t count);
// Frees the slot's text and stores a new block holding `count` characters
// of `text` from the 0-based `start` (fewer at the end of the text).
void String_CopyChars(char** slot, const char* text, int32_t start, int32_t count);
// string_replace (all false) and string_replace_all (all true) into result.
void String_Replace(SValue* result, const char* text, const char* oldText, const char* newText, bool all);

// Character helpers over a text of known byte length.
// Number of whole characters.
int32_t String_CountChars(const char* text, size_t bytes);
// Byte offset just past the first `n` characters (or the end of the whole
// characters when the text has fewer); *skipped receives how many it passed.
size_t String_SkipChars(const char* text, size_t bytes, int64_t n, int64_t* skipped);
// String_SkipChars from the start of the text, going on from the position
// of the previous call when the text is the same (string_char_at and
// string_ord_at over every character of a text stay linear).
size_t String_CharOffset(const char* text, size_t bytes, int64_t n, int64_t* skipped);
// The simple case mappings used by string_lower and string_upper.
uint16_t String_ToLower(uint16_t codePoint);
uint16_t String_ToUpper(uint16_t codePoint);
