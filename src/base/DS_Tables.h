// The index tables of the data structures scripts use (ds_stack, ds_queue,
// ds_list, ds_map, ds_priority, ds_grid), how ids are handed out, checked and
// released, and the helpers through which native code (asynchronous events, online services,
// network events, the debugger, motion planning) makes and fills maps and
// lists for scripts.
//
// An id is a position in its table. Creating takes the lowest empty position
// (so freed ids come back lowest first), else a new one at the end (the slot
// array grows by 16). A table's count is one more than the highest id it ever
// handed out and never goes down.
#pragma once

#include <cstdint>

#include "base/RealConvert.h"
#include "base/Value.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

template <typename T>
struct SDSTable {
    int32_t capacity; // slots the array can hold, a multiple of 16
    T** slots;        // null for a free id
    int32_t count;    // ids 0..count-1 exist as positions, empty or not
};

extern SDSTable<CDS_Stack> g_DSStacks;
extern SDSTable<CDS_Queue> g_DSQueues;
extern SDSTable<CDS_List> g_DSLists;
extern SDSTable<CDS_Map> g_DSMaps;
extern SDSTable<CDS_Priority> g_DSPriorities;
extern SDSTable<CDS_Grid> g_DSGrids;

// The ds_type_* values ds_exists takes.
enum {
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// "Data structure with index does not exist.": the run-time error (not
// fatal) of every handler given an id that names no structure.
extern const char* const DS_MISSING_MESSAGE;
// Reports it; counts the reports (diagnostics and tests read the count).
void DS_ReportMissing();
extern int32_t g_DSMissingReports;

// ---- ids -------------------------------------------------------------------------

// An id argument: its 8 payload bytes read as a real whatever its kind, then
// rounded to the nearest integer (halves to even) or, with `truncate`,
// truncated toward zero. NaN and reals outside int32 give INT32_MIN.
int32_t DS_IndexFromArg(const SValue* arg, bool truncate);
inline int32_t DS_RoundIndex(double d) { return Real_RoundToInt32(d); }

template <typename T>
inline T* DS_TableGet(const SDSTable<T>& table, int32_t id)
{
    return id >= 0 && id < table.count ? table.slots[id] : nullptr;
}

// The structure of a valid id, else the missing-structure report and null.
template <typename T>
T* DS_TableCheck(const SDSTable<T>& table, int32_t id)
{
    T* p = DS_TableGet(table, id);
    if (!p) DS_ReportMissing();
    return p;
}

CDS_Queue* DS_CheckedQueue(int32_t id);

// Slot allocation: the new id.
int32_t DS_NewStack();
int32_t DS_NewQueue();
int32_t DS_NewPriority();
int32_t DS_AllocListSlot();   // the caller stores a new CDS_List there
int DS_AllocMapSlot();        // the caller stores a new CDS_Map there
int32_t DS_NewGrid(int32_t width, int32_t height);

// Release, as the destroy built-ins do: the structure is taken out of its
// slot, then destroyed (for lists and maps with their nested structures).
// An id outside the table is reported; an empty slot inside it is reported
// too unless `quietWhenEmpty` (ds_list_destroy and ds_map_destroy are quiet).
void DS_ReleaseStack(int32_t id);
void DS_ReleaseQueue(int32_t id);
void DS_ReleaseList(int32_t id, bool quietWhenEmpty);
void DS_ReleaseMap(int32_t id, bool quietWhenEmpty);
void DS_ReleasePriority(int32_t id);
void DS_ReleaseGrid(int32_t id);
// Destroys every data structure of every table and frees the tables: ids
// start again from 0 (the end of a run).
void DS_FreeAll();

// Table getters for the debugger and motion planning: the slot array, with
// the table's count written to `count`.
CDS_Stack** DS_GetStackTable(int* count);
CDS_Queue** DS_GetQueueTable(int* count);
CDS_Priority** DS_GetPriorityTable(int* count);
CDS_Grid** DS_GetGridTable(int* count);

// ---- helpers for native code ------------------------------------------------------------
//
// Each checks the map or list id as the handlers do and reports a missing
// structure the same way; every map add keeps an existing key's value.

int32_t DS_MapCreate();
void DS_MapClear(int32_t map);
bool DS_MapAddInt(int32_t map, const char* key, int32_t value);
bool DS_MapAddReal(int32_t map, const char* key, double value);
bool DS_MapAddInt64(int32_t map, const char* key, int64_t value);
bool DS_MapAddString(int32_t map, const char* key, const char* value);
// The value is the list id marked as a nested list; refused with "Invalid
// list index for value" when the id names no list.
bool DS_MapAddList(int32_t map, const char* key, int32_t list);
int32_t DS_ListCreate();
void DS_ListClear(int32_t list);
void DS_ListAddInt64(int32_t list, int64_t value);
// Appends the map id and marks it as a nested map.
void DS_ListAddMap(int32_t list, int32_t map);
// No checks and no report: for maps the caller has just made. A map id that
// names no map does nothing (false).
bool DS_MapAddRealUnchecked(int map, const char* key, double value);
bool DS_MapAddStringUnchecked(int map, const char* key, const char* value);
