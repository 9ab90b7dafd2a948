/*
 * Holds one global slot table per kind of data structure: an index is a position in `slots`, and a
 * null slot is empty. AllocSlot hands out the lowest empty slot before growing the table by 16,
 * Release empties a slot before deleting its structure, and DS_FreeAll tears every table down and
 * resets the epsilon. The native helpers that follow build maps and lists and add values to them,
 * resolving indices through DS_TableCheck, or through DS_TableGet in the unchecked variants.
 */
#include "base/DS_Tables.h"

#include "base/DS_Common.h"
#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/BaseHost.h"
#include "base/MemoryManager.h"

SDSTable<CDS_Stack> g_DSStacks = {0, nullptr, 0};
SDSTable<CDS_Queue> g_DSQueues = {0, nullptr, 0};
SDSTable<CDS_List> g_DSLists = {0, nullptr, 0};
SDSTable<CDS_Map> g_DSMaps = {0, nullptr, 0};
SDSTable<CDS_Priority> g_DSPriorities = {0, nullptr, 0};
SDSTable<CDS_Grid> g_DSGrids = {0, nullptr, 0};

const char* const DS_MISSING_MESSAGE = "Data structure with index does not exist.";
int32_t g_DSMissingReports = 0;

void DS_ReportMissing()
{
    // Every report is counted, whether or not the notice shows.
    ++g_DSMissingReports;
    Base_RuntimeNotice(DS_MISSING_MESSAGE);
}

int32_t DS_IndexFromArg(const SValue* arg, bool truncate)
{
    // With `truncate` the index comes from Real_ToInt32; otherwise it is rounded by
    // Real_RoundToInt32.
    return truncate ? Real_ToInt32(arg->val) : Real_RoundToInt32(arg->val);
}

// ---- slots ---------------------------------------------------------------------------

namespace {

template <typename T>
int32_t AllocSlot(SDSTable<T>& table)
{
    // The lowest empty slot is reused first, so a destroyed structure's index is handed out again
    // to the next one made.
    for (int32_t i = 0; i < table.count; ++i)
        if (!table.slots[i]) return i;
    if (table.count == table.capacity) {
        // Keeps (count + 16) * sizeof(T*) within INT32_MAX; past that point the out-of-memory
        // handler is called.
        if (table.capacity > INT32_MAX / (int32_t)sizeof(T*) - 16) Memory_OnOutOfMemory();
        table.slots = (T**)MemoryManager_Realloc(table.slots, (size_t)(table.count + 16) * sizeof(T*));
        table.capacity = table.count + 16; // the new slots arrive zeroed: null
    }
    // Returns the new slot, still null; the caller must fill it before the next AllocSlot, or the
    // same slot is handed out twice.
    return table.count++;
}

template <typename T>
T** TableArray(SDSTable<T>& table, int* count)
{
    // `count` is optional; the returned array includes empty (null) slots.
    if (count) *count = table.count;
    return table.slots;
}

template <typename T>
void Release(SDSTable<T>& table, int32_t id, bool quietWhenEmpty)
{
    // An index outside the table always reports, whatever quietWhenEmpty says.
    if (id < 0 || id >= table.count) {
        DS_ReportMissing();
        return;
    }
    T* p = table.slots[id];
    if (!p) {
        // quietWhenEmpty only silences an empty slot inside the table.
        if (!quietWhenEmpty) DS_ReportMissing();
        return;
    }
    // Out of the table first: a nested mark that leads back here (a cycle)
    // then finds an empty slot.
    table.slots[id] = nullptr;
    delete p;
}

template <typename T>
void FreeTable(SDSTable<T>& table)
{
    // Each structure leaves its slot before it goes, as a single release
    // does: a nested mark that leads back finds the slot empty.
    for (int32_t i = 0; i < table.count; ++i) {
        T* p = table.slots[i];
        table.slots[i] = nullptr;
        delete p;
    }
    // The table itself is freed and reset to empty, ready for new allocations.
    MemoryManager_Free(table.slots);
    table = {0, nullptr, 0};
}

} // namespace

void DS_FreeAll()
{
    FreeTable(g_DSStacks);
    FreeTable(g_DSQueues);
    FreeTable(g_DSLists);
    FreeTable(g_DSMaps);
    FreeTable(g_DSPriorities);
    FreeTable(g_DSGrids);
    // The precision one game set is not the next game's.
    g_DSEpsilon = DS_START_EPSILON;
}

int32_t DS_NewStack()
{
    int32_t id = AllocSlot(g_DSStacks);
    // Filled at once, because an empty slot would be handed out again.
    g_DSStacks.slots[id] = new CDS_Stack();
    return id;
}

int32_t DS_NewQueue()
{
    int32_t id = AllocSlot(g_DSQueues);
    g_DSQueues.slots[id] = new CDS_Queue();
    return id;
}

int32_t DS_NewPriority()
{
    int32_t id = AllocSlot(g_DSPriorities);
    g_DSPriorities.slots[id] = new CDS_Priority();
    return id;
}

// List and map slots come back empty; the caller stores the structure.
int32_t DS_AllocListSlot() { return AllocSlot(g_DSLists); }

int DS_AllocMapSlot() { return AllocSlot(g_DSMaps); }

int32_t DS_NewGrid(int32_t width, int32_t height)
{
    int32_t id = AllocSlot(g_DSGrids);
    g_DSGrids.slots[id] = new CDS_Grid(width, height);
    return id;
}

// Stacks, queues, priorities and grids always report an empty slot; lists and maps let the caller
// choose.
void DS_ReleaseStack(int32_t id) { Release(g_DSStacks, id, false); }
void DS_ReleaseQueue(int32_t id) { Release(g_DSQueues, id, false); }
void DS_ReleaseList(int32_t id, bool quietWhenEmpty) { Release(g_DSLists, id, quietWhenEmpty); }
void DS_ReleaseMap(int32_t id, bool quietWhenEmpty) { Release(g_DSMaps, id, quietWhenEmpty); }
void DS_ReleasePriority(int32_t id) { Release(g_DSPriorities, id, false); }
void DS_ReleaseGrid(int32_t id) { Release(g_DSGrids, id, false); }

CDS_Stack** DS_GetStackTable(int* count) { return TableArray(g_DSStacks, count); }
CDS_Queue** DS_GetQueueTable(int* count) { return TableArray(g_DSQueues, count); }
CDS_Priority** DS_GetPriorityTable(int* count) { return TableArray(g_DSPriorities, count); }
CDS_Grid** DS_GetGridTable(int* count) { return TableArray(g_DSGrids, count); }

CDS_Queue* DS_CheckedQueue(int32_t id) { return DS_TableCheck(g_DSQueues, id); }

// ---- helpers for native code -----------------------------------------------------------------

int32_t DS_MapCreate()
{
    int32_t id = DS_AllocMapSlot();
    g_DSMaps.slots[id] = new CDS_Map();
    return id;
}

void DS_MapClear(int32_t map)
{
    // A map that does not resolve leaves nothing to clear.
    if (CDS_Map* m = DS_TableCheck(g_DSMaps, map)) m->Clear();
}

namespace {

// ds_map_add with a string key: the map check and its report, then Add.
bool MapAdd(int32_t map, const char* key, const SValue* value)
{
    // The map is checked before the key string is built.
    CDS_Map* m = DS_TableCheck(g_DSMaps, map);
    if (!m) return false;
    SValue k = SValue_Real(0.0);
    SValue_SetString(&k, key);
    // An existing key keeps its old value and gives false; the map holds copies, so the key is
    // freed either way.
    bool added = m->Add(&k, value);
    SValue_Free(&k);
    return added;
}

} // namespace

// The integer is widened, so the entry holds a real.
bool DS_MapAddInt(int32_t map, const char* key, int32_t value) { return DS_MapAddReal(map, key, (double)value); }

bool DS_MapAddReal(int32_t map, const char* key, double value)
{
    SValue v = SValue_Real(value);
    // A real value owns nothing, so no free is needed.
    return MapAdd(map, key, &v);
}

bool DS_MapAddInt64(int32_t map, const char* key, int64_t value)
{
    SValue v = SValue_Real(0.0);
    SValue_SetInt64(&v, value);
    return MapAdd(map, key, &v);
}

bool DS_MapAddString(int32_t map, const char* key, const char* value)
{
    SValue v = SValue_Real(0.0);
    SValue_SetString(&v, value);
    bool added = MapAdd(map, key, &v);
    SValue_Free(&v);
    return added;
}

bool DS_MapAddList(int32_t map, const char* key, int32_t list)
{
    // The map is checked first, so a missing map fails before the list is looked up.
    if (!DS_TableCheck(g_DSMaps, map)) return false;
    if (!DS_TableGet(g_DSLists, list)) {
        Base_RuntimeNotice("Invalid list index for value");
        return false;
    }
    SValue v = SValue_Real((double)list);
    // The flag marks the value as naming a list, which the map's Clear or destruction then
    // destroys along with it.
    v.kind |= VALUE_FLAG_DSLIST;
    return MapAdd(map, key, &v);
}

int32_t DS_ListCreate()
{
    int32_t id = DS_AllocListSlot();
    g_DSLists.slots[id] = new CDS_List();
    return id;
}

void DS_ListClear(int32_t list)
{
    if (CDS_List* l = DS_TableCheck(g_DSLists, list)) l->Clear();
}

void DS_ListAddInt64(int32_t list, int64_t value)
{
    CDS_List* l = DS_TableCheck(g_DSLists, list);
    if (!l) return;
    SValue v = SValue_Real(0.0);
    SValue_SetInt64(&v, value);
    l->Add(&v);
}

void DS_ListAddMap(int32_t list, int32_t map)
{
    CDS_List* l = DS_TableCheck(g_DSLists, list);
    if (!l) return;
    SValue v = SValue_Real((double)map);
    l->Add(&v);
    // The flag goes on the list's last item, the one Add just appended, rather than on `v`.
    l->GetItem(l->Size() - 1)->kind |= VALUE_FLAG_DSMAP;
}

bool DS_MapAddRealUnchecked(int map, const char* key, double value)
{
    // Looked up with DS_TableGet rather than DS_TableCheck; AddPair copies the key, and a null
    // text makes it store the real.
    CDS_Map* m = DS_TableGet(g_DSMaps, map);
    if (!m) return false;
    return m->AddPair(key, value, nullptr);
}

bool DS_MapAddStringUnchecked(int map, const char* key, const char* value)
{
    CDS_Map* m = DS_TableGet(g_DSMaps, map);
    if (!m) return false;
    // AddPair takes a null text as "no text: use the real"; the value here is
    // always a string, so a null one becomes a string without text.
    SValue k = SValue_Real(0.0), v = SValue_Real(0.0);
    SValue_SetString(&k, key);
    SValue_SetString(&v, value);
    bool added = m->Add(&k, &v);
    // Both temporaries are freed, because the map keeps copies of key and value.
    SValue_Free(&k);
    SValue_Free(&v);
    return added;
}
