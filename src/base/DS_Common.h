// What every data-structure container (stack, queue, list, map, priority
// queue, grid) shares: the comparison of two stored values, its tolerance for
// reals, the map entry record, and the destruction of the ds_map or ds_list
// that a marked real in a list or map owns.
//
// Containers store values with SValue_Assign and release them with
// SValue_Free (base/Value.h). A real whose kind word carries
// VALUE_FLAG_DSMAP (bit 31) or VALUE_FLAG_DSLIST (bit 30) names a nested map
// or list that the holding list or map owns: clearing or destroying the
// holder destroys it. Nothing else ever destroys a nested structure.
#pragma once

#include <cstdint>

#include "base/Value.h"

// Tolerance under which two reals compare equal in every container search,
// sort and priority scan. DS_START_EPSILON at start and again after
// DS_FreeAll (the next game); ds_set_precision changes it.
constexpr double DS_START_EPSILON = 1e-08;
extern double g_DSEpsilon;

// g_DSEpsilon := |x|.
void DS_StoreEpsilon(double x);

// -1, 0 or 1. Plain reals (kind word 0) at single precision within
// g_DSEpsilon; strings bytewise (a null text gives 1); pointers equal when
// identical; a plain real against anything else -1; every other pair 1 (so
// integers, undefined and marked values never compare equal).
// The real-against-real case is inline: priority scans and sorts compare
// little else.
int DS_CompareValuesMixed(const SValue* a, const SValue* b);
inline int DS_CompareValues(const SValue* a, const SValue* b)
{
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        // Both sides are narrowed to single precision first, and so is their
        // difference: values that differ only beyond a float's precision are
        // equal whatever the tolerance.
        float fa = (float)a->val, fb = (float)b->val;
        float d = (float)((double)fa - (double)fb);
        if ((d < 0 ? -d : d) < g_DSEpsilon) return 0;
        return d < 0 ? -1 : 1; // a NaN difference fails both tests: 1
    }
    return DS_CompareValuesMixed(a, b);
}

// One ds_map entry: owned copies of the key and the value.
struct SMapEntry {
    SValue m_Key;
    SValue m_Value;
    // Insertion number within its map: orders entries of one key hash the
    // way their bucket does (see CDS_Map's lookup index).
    uint64_t m_Seq = 0;

    SMapEntry() { m_Key = SValue_Real(0.0); m_Value = SValue_Real(0.0); }
    ~SMapEntry();
    SMapEntry(const SMapEntry&) = delete;
    SMapEntry& operator=(const SMapEntry&) = delete;

    void SetKey(const SValue* v) { SValue_Assign(&m_Key, v); }
    void SetValue(const SValue* v) { SValue_Assign(&m_Value, v); }
};

// Resizes a container's slot array to `count` values through the memory
// manager (contents kept, new part zeroed, never shrunk). The manager sizes
// blocks in 32 bits; a count whose bytes do not fit is treated as the heap
// running out ("Out of Memory!", as every failed allocation), never as a
// smaller block.
SValue* DS_ResizeSlots(SValue* slots, int64_t count);

// ---- nested structures ---------------------------------------------------
//
// How nested structures are destroyed, soundly:
//  - The holder's clear takes the nested structure out of its table slot
//    (the slot becomes empty) before anything is freed, so a second mark that
//    names the same structure (a copied list or map shares its marks with the
//    original) finds an empty slot and is skipped: nothing is destroyed twice.
//  - The structures found this way are queued and destroyed one after another
//    by the outermost clear, not recursively, so a chain of any length
//    nested inside each other needs no deeper call stack than one level.
//  - A structure whose own clear is running is never destroyed through a
//    mark (a list marked as holding itself, or a cycle through several
//    structures back to the one being cleared): its mark is simply released.

// Called by the clears of CDS_List and CDS_Map around their walk over the
// values. DS_NestedClearEnd destroys the queued structures when the outermost
// clear ends; `self` is the structure being cleared (kept out of the queue
// until the walk is over).
void DS_NestedClearBegin(const void* self);
void DS_NestedClearEnd(const void* self);

// For one slot of a list or a map value: when its kind word has the low 16
// bits zero and bit 31 (map) or bit 30 (list) set, the structure whose index
// is the real truncated toward zero is taken out of its table and queued for
// destruction. An index outside the table, an empty slot, or a structure
// whose clear is running is ignored. The slot itself is left alone.
void DS_DestroyNested(const SValue* slot);

// The mark of a value as its kind word shows it, for tests and writers.
inline bool DS_IsNestedMark(uint32_t kindWord)
{
    return (kindWord & 0xFFFFu) == 0 && (kindWord & (VALUE_FLAG_DSMAP | VALUE_FLAG_DSLIST)) != 0;
}
