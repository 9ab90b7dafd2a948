// Text forms of the containers, as the ds_*_write built-ins return them and
// the ds_*_read built-ins take them back.
//
// Stacks, queues, lists, priority queues and grids: a little-endian byte
// record (32-bit tag, the container's counts, value records) written as
// upper-case hex pairs. Value record: the whole kind word, then a real's 8
// bytes, a string's 32-bit length and bytes, or an array's row count and
// rows (each a length and that many records); nothing more for any other
// kind word. The legacy form (older texts) makes every record a kind word,
// a real and a string.
//
// Maps: entries "d:key:value" joined by ",", where d is '0' + 1 (string key)
// + 2 (string value); strings as hex bytes, anything else as its 8 payload
// bytes from the most significant down, trailing zero bytes left out.
//
// Reading checks every count in the record against the bytes of the text
// before anything is allocated or the container is touched: a count, head,
// tail, capacity, width, height, row count or row length that is negative,
// out of order, or larger than the rest of the text could hold (every record
// takes at least 4 bytes), or arrays nested deeper than SVALUE_MAX_NESTING,
// make the read fail with the container unchanged. Within those bounds a text
// that ends early still reads its missing values as real 0.
#pragma once

#include <cstdint>

#include "base/Value.h"

class CStream;

enum {
    DS_TAG_STACK = 101,
    DS_TAG_QUEUE = 201,
    DS_TAG_LIST = 301,
    DS_TAG_PRIORITY = 501,
    DS_TAG_GRID = 601,
};

void DS_WriteValue(CStream* stream, const SValue* value);
// Releases the slot and reads one record into it. A kind word carrying a
// nested-structure mark arrives without its marks (the record has no index
// to give, so the value must never destroy a structure on a later clear).
// False, the slot released, when the record's counts do not fit the stream.
bool DS_ReadValue(SValue* slot, CStream* stream, bool legacy);

// Map text fields. DS_WriteRealHex appends up to 16 digits (and returns the
// number written) to `out`, which has room for 16; DS_ReadHexReal takes the
// digit pairs of [begin, end) into the 8 bytes from the most significant
// down (pairs beyond eight, and a last single digit, are ignored);
// DS_ReadHexString makes a new terminated text of the pairs' bytes (the
// empty text for none). A character that is not a hex digit counts as 0.
int DS_WriteRealHex(uint64_t bits, char* out);
uint64_t DS_ReadHexReal(const char* begin, const char* end);
char* DS_ReadHexString(const char* begin, const char* end);
