// Owned texts kept in a char* slot: freed and replaced through the memory
// manager.
#pragma once

#include "base/MemoryManager.h"

// Frees the slot's text and leaves it empty.
inline void TextSlot_Free(char*& slot)
{
    if (slot) MemoryManager_Free(slot);
    slot = nullptr;
}

// Replaces the slot's text with a copy of value (empty for null); value may
// be the slot's own text.
inline void TextSlot_Set(char*& slot, const char* value)
{
    char* copy = value ? MemStrDup(value) : nullptr;
    TextSlot_Free(slot);
    slot = copy;
}
