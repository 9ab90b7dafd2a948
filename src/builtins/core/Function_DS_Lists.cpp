// The stack, queue, list and map built-ins: thin handlers over the
// containers, each checking its ids against the index tables first.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"

#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "script/VM_Error.h"

// The copy is made first and only its kind word is masked, so the stored value keeps its
// nested-structure marks and only the result loses them.
void DS_CopyWithoutMarks(SValue* result, const SValue* stored)
{
    SValue_Assign(result, stored);
    result->kind &= VALUE_KIND_MASK;
}

namespace {


// The structure named by args[index] (rounded, or truncated), else the
// missing-structure report and null.
template <typename T>
T* Arg(const SDSTable<T>& table, const SValue* args, int32_t index, bool truncate = false)
{
    // Most handlers round the id; the truncate flag is set by the few that truncate it, such as
    // ds_stack_push and ds_list_find_index.
    return DS_TableCheck(table, truncate ? Arg_Trunc(args, index) : Arg_Round(args, index));
}

// Both structures of a copy built-in; one report when either is missing.
template <typename T>
bool ArgPair(const SDSTable<T>& table, const SValue* args, T** target, T** source)
{
    *target = DS_TableGet(table, Arg_Round(args, 0));
    *source = DS_TableGet(table, Arg_Round(args, 1));
    // Both lookups go through DS_TableGet, which does not report, so a copy with one or both ids
    // missing reports exactly once here.
    if (*target && *source) return true;
    DS_ReportMissing();
    return false;
}

// Keeps the handlers short; every count, size and flag reaches the script as a real.
void SetReal(SValue* result, double d) { SValue_SetReal(result, d); }

// A copy of a container's value, or real 0 for none (pops, tops, heads).
void CopyOrZero(SValue* result, const SValue* stored)
{
    // The pop, top, head and tail built-ins give real 0 for none, where the list and map finds
    // give undefined.
    if (stored)
        SValue_Assign(result, stored);
    else
        SValue_SetReal(result, 0.0);
}

// ---- stacks ----------------------------------------------------------------------------

FW_BUILTIN(F_DsStackCreate) { SetReal(result, DS_NewStack()); }
// The rounded id goes to DS_ReleaseStack without a table check here.
FW_BUILTIN(F_DsStackDestroy) { DS_ReleaseStack(Arg_Round(args, 0)); }
FW_BUILTIN(F_DsStackClear)
{
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) s->Clear();
}
FW_BUILTIN(F_DsStackCopy)
{
    CDS_Stack *t, *s;
    if (ArgPair(g_DSStacks, args, &t, &s)) t->Assign(s);
}
FW_BUILTIN(F_DsStackSize)
{
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) SetReal(result, s->Size());
}
FW_BUILTIN(F_DsStackEmpty)
{
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) SetReal(result, s->Empty() ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsStackPush)
{
    // With no value to push, the missing-structure report is made even when the stack exists.
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    // The stack id is truncated, not rounded, unlike the other stack handlers.
    CDS_Stack* s = Arg(g_DSStacks, args, 0, true);
    if (!s) return;
    // Every argument after the id is pushed in argument order, so the last argument is pushed
    // last.
    for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}
FW_BUILTIN(F_DsStackPop)
{
    // A pop from an empty stack gives real 0 through CopyOrZero.
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) CopyOrZero(result, s->Pop());
}
FW_BUILTIN(F_DsStackTop)
{
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) CopyOrZero(result, s->Top());
}
FW_BUILTIN(F_DsStackWrite)
{
    if (CDS_Stack* s = Arg(g_DSStacks, args, 0)) s->WriteToString(result);
}
// The text read shares DS_ReadText with the other containers, including the legacy flag in a third
// native argument.
FW_BUILTIN(F_DsStackRead) { DS_ReadText(g_DSStacks, argc, args); }

// ---- queues ----------------------------------------------------------------------------

FW_BUILTIN(F_DsQueueDestroy) { DS_ReleaseQueue(Arg_Round(args, 0)); }
FW_BUILTIN(F_DsQueueClear)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) q->Clear();
}
FW_BUILTIN(F_DsQueueCopy)
{
    CDS_Queue *t, *s;
    if (ArgPair(g_DSQueues, args, &t, &s)) t->Assign(s);
}
FW_BUILTIN(F_DsQueueSize)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) SetReal(result, q->Size());
}
FW_BUILTIN(F_DsQueueEmpty)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) SetReal(result, q->Empty() ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsQueueEnqueue)
{
    // There is no count guard: with only the id, the id is still checked and the loop adds
    // nothing.
    CDS_Queue* q = Arg(g_DSQueues, args, 0);
    if (!q) return;
    // Values are enqueued in argument order, so args[1] is enqueued first.
    for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
FW_BUILTIN(F_DsQueueDequeue)
{
    // Dequeue, head and tail of an empty queue give real 0.
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) CopyOrZero(result, q->Dequeue());
}
FW_BUILTIN(F_DsQueueHead)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) CopyOrZero(result, q->Head());
}
FW_BUILTIN(F_DsQueueTail)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) CopyOrZero(result, q->Tail());
}
FW_BUILTIN(F_DsQueueWrite)
{
    if (CDS_Queue* q = Arg(g_DSQueues, args, 0)) q->WriteToString(result);
}
FW_BUILTIN(F_DsQueueRead) { DS_ReadText(g_DSQueues, argc, args); }

// ---- lists -----------------------------------------------------------------------------

FW_BUILTIN(F_DsListCreate) { SetReal(result, DS_ListCreate()); }
// The rounded id goes to DS_ReleaseList with the flag set; the table check is left to that call.
FW_BUILTIN(F_DsListDestroy) { DS_ReleaseList(Arg_Round(args, 0), true); }
FW_BUILTIN(F_DsListClear)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Clear();
}
FW_BUILTIN(F_DsListCopy)
{
    CDS_List *t, *s;
    if (ArgPair(g_DSLists, args, &t, &s)) t->Assign(s);
}
FW_BUILTIN(F_DsListSize)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) SetReal(result, l->Size());
}
FW_BUILTIN(F_DsListEmpty)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) SetReal(result, l->Empty() ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsListAdd)
{
    // With no value to add, the missing-structure report is made even when the list exists.
    if (argc < 2) {
        DS_ReportMissing();
        return;
    }
    CDS_List* l = Arg(g_DSLists, args, 0);
    if (!l) return;
    // Each value after the id is added in argument order.
    for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}
FW_BUILTIN(F_DsListInsert)
{
    // The position is rounded; what a position outside the list does is left to CDS_List::Insert.
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Insert(Arg_Round(args, 1), &args[2]);
}
FW_BUILTIN(F_DsListReplace)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Replace(Arg_Round(args, 1), &args[2]);
}
FW_BUILTIN(F_DsListDelete)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Delete(Arg_Round(args, 1));
}
FW_BUILTIN(F_DsListFindIndex)
{
    // This handler truncates the list id; the value searched for is passed as it is and the found
    // index comes back as a real.
    if (CDS_List* l = Arg(g_DSLists, args, 0, true)) SetReal(result, l->FindIndex(&args[1]));
}
FW_BUILTIN(F_DsListFindValue)
{
    CDS_List* l = Arg(g_DSLists, args, 0);
    if (!l) return;
    // GetItem gives null for a position with no item, which becomes undefined; an item found comes
    // back without its marks.
    SValue* v = l->GetItem(Arg_Round(args, 1));
    if (v)
        DS_CopyWithoutMarks(result, v);
    else
        SValue_SetUndefined(result);
}

// The mark built-ins: the stored value gets the mark, the result a copy
// without marks.
void MarkListValue(SValue* result, SValue* args, uint32_t mark)
{
    // A missing list leaves the preset result; a missing position gives undefined and marks
    // nothing.
    CDS_List* l = Arg(g_DSLists, args, 0);
    if (!l) return;
    SValue* v = l->GetItem(Arg_Round(args, 1));
    if (!v) {
        SValue_SetUndefined(result);
        return;
    }
    // The mark is ORed into the stored value's kind word before the copy, and the copy then has
    // the marks masked off, so only the list keeps them.
    v->kind |= mark;
    DS_CopyWithoutMarks(result, v);
}
// The two mark built-ins differ only in which flag is set.
FW_BUILTIN(F_DsListMarkAsList) { MarkListValue(result, args, VALUE_FLAG_DSLIST); }
FW_BUILTIN(F_DsListMarkAsMap) { MarkListValue(result, args, VALUE_FLAG_DSMAP); }
FW_BUILTIN(F_DsListSort)
{
    // args[1] is read as a boolean and handed to CDS_List::Sort.
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Sort(Arg_Bool(args, 1));
}
FW_BUILTIN(F_DsListShuffle)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->Shuffle();
}
FW_BUILTIN(F_DsListWrite)
{
    if (CDS_List* l = Arg(g_DSLists, args, 0)) l->WriteToString(result);
}
FW_BUILTIN(F_DsListRead) { DS_ReadText(g_DSLists, argc, args); }

// ds_list_set and its forms: `previous` receives what the position held.
void ListSet(SValue* args, SValue* previous)
{
    // The list is checked first, so a missing list gives the report and nothing is written.
    CDS_List* l = Arg(g_DSLists, args, 0);
    if (!l) return;
    int32_t pos = Arg_Round(args, 1);
    // A negative position is dropped without a report; any other position is left to
    // CDS_List::Set.
    if (pos < 0) return;
    l->Set(pos, &args[2], previous);
}
// Plain set passes no receiver; the post form lets the list put what the position held straight
// into the result.
FW_BUILTIN(F_DsListSet) { ListSet(args, nullptr); }
FW_BUILTIN(F_DsListSetPost) { ListSet(args, result); }
FW_BUILTIN(F_DsListSetPre)
{
    // The value is copied before the write: it may be the list's own slot.
    SValue written = SValue_Real(0.0);
    // written starts as a real so that SValue_Assign and SValue_Free work on an initialised value.
    SValue_Assign(&written, &args[2]);
    ListSet(args, nullptr);
    // These are the two conditions under which ListSet writes, checked again without a report, so
    // the result takes the written value only when the write happened; otherwise it keeps the
    // preset real 0.
    if (DS_TableGet(g_DSLists, Arg_Round(args, 0)) && Arg_Round(args, 1) >= 0)
        SValue_Assign(result, &written);
    // The temporary copy is freed on every path through this handler.
    SValue_Free(&written);
}

// ---- maps ------------------------------------------------------------------------------

FW_BUILTIN(F_DsMapCreate)
{
    // Scripts call ds_map_create without arguments, so they always get the default bucket count.
    int32_t buckets = DS_MAP_DEFAULT_BUCKETS;
    if (argc >= 1) {
        // A native caller's bucket count; one that is not a power of two of
        // at least 1 (the table masks hashes with count - 1) keeps the default.
        int32_t n = Arg_Trunc(args, 0);
        // For n = 8, 8 & 7 is 0 and 8 buckets are used; for n = 6, 6 & 5 is 4 and the default
        // stays; n = 0 is refused by the n >= 1 test.
        if (n >= 1 && (n & (n - 1)) == 0) buckets = n;
    }
    // A slot is reserved first and then filled with the new map, whose index becomes the result.
    int32_t id = DS_AllocMapSlot();
    g_DSMaps.slots[id] = new CDS_Map(buckets);
    SetReal(result, id);
}
FW_BUILTIN(F_DsMapDestroy) { DS_ReleaseMap(Arg_Round(args, 0), true); }
FW_BUILTIN(F_DsMapClear)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) m->Clear();
}
FW_BUILTIN(F_DsMapCopy)
{
    CDS_Map *t, *s;
    if (ArgPair(g_DSMaps, args, &t, &s)) t->Assign(s);
}
FW_BUILTIN(F_DsMapSize)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) SetReal(result, m->Size());
}
FW_BUILTIN(F_DsMapEmpty)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) SetReal(result, m->Empty() ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsMapAdd)
{
    // Add's boolean outcome is returned to the script as 1 or 0.
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) SetReal(result, m->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsMapSet)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) m->Set(&args[1], &args[2], nullptr);
}
FW_BUILTIN(F_DsMapSetPre)
{
    // The result takes the written value before the id is checked, so it holds that value even
    // when the map does not exist.
    SValue_Assign(result, &args[2]);
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) m->Set(&args[1], &args[2], nullptr);
}
FW_BUILTIN(F_DsMapSetPost)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    // The result is passed as the receiver only for a key already present, so setting a new key
    // leaves the result as the preset real 0.
    if (m->Exists(&args[1]))
        m->Set(&args[1], &args[2], result);
    else
        m->Set(&args[1], &args[2], nullptr);
}

// The value of the nested forms: a plain real (whole kind word 0) whose
// truncated value names an existing list (or map); the real marked.
template <typename T>
bool NestedValue(const SDSTable<T>& table, const SValue* arg, uint32_t mark, const char* refusal, SValue* out)
{
    // The whole kind word must be VALUE_REAL, so a real that already carries a mark is refused as
    // well; the converted value must name a structure in the given table.
    if (arg->kind != VALUE_REAL || !DS_TableGet(table, Real_ToInt32(arg->val))) {
        Code_Error_Runtime(refusal, false);
        return false;
    }
    *out = SValue_Real(arg->val);
    // The marked real keeps the argument's own value; only the mark is added to its kind word.
    out->kind = VALUE_REAL | mark;
    return true;
}

template <typename T>
void MapNested(SValue* result, SValue* args, const SDSTable<T>& table, uint32_t mark, const char* refusal,
               bool replace)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    SValue v;
    // A refused value has already been reported by NestedValue, and the result keeps the preset
    // real 0.
    if (!NestedValue(table, &args[2], mark, refusal, &v)) return;
    // The outcome of Add or Replace becomes the result as 1 or 0.
    bool r = replace ? m->Replace(&args[1], &v) : m->Add(&args[1], &v);
    SetReal(result, r ? 1.0 : 0.0);
}
// The two refusal messages passed to MapNested for the list and map forms.
const char* const kInvalidList = "Invalid list index for value";
const char* const kInvalidMap = "Invalid map index for value";
FW_BUILTIN(F_DsMapAddList) { MapNested(result, args, g_DSLists, VALUE_FLAG_DSLIST, kInvalidList, false); }
FW_BUILTIN(F_DsMapAddMap) { MapNested(result, args, g_DSMaps, VALUE_FLAG_DSMAP, kInvalidMap, false); }
FW_BUILTIN(F_DsMapReplace)
{
    // Replace's outcome becomes 1 or 0, like ds_map_add.
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) SetReal(result, m->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}
FW_BUILTIN(F_DsMapReplaceList) { MapNested(result, args, g_DSLists, VALUE_FLAG_DSLIST, kInvalidList, true); }
FW_BUILTIN(F_DsMapReplaceMap) { MapNested(result, args, g_DSMaps, VALUE_FLAG_DSMAP, kInvalidMap, true); }
FW_BUILTIN(F_DsMapDelete)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) m->Delete(&args[1]);
}
FW_BUILTIN(F_DsMapExists)
{
    // Existence of the key is returned as a real 1 or 0.
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) SetReal(result, m->Exists(&args[1]) ? 1.0 : 0.0);
}

// A key or value of an entry without marks, or undefined for no entry.
void EntryPart(SValue* result, const SValue* part)
{
    // Used by every map find; a missing entry gives undefined and a found part loses its marks in
    // the copy only.
    if (part)
        DS_CopyWithoutMarks(result, part);
    else
        SValue_SetUndefined(result);
}
FW_BUILTIN(F_DsMapFindValue)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    // ds_map_find_value gives the entry's value; the previous, next, first and last forms below
    // give keys.
    SMapEntry* e = m->Find(&args[1]);
    EntryPart(result, e ? &e->m_Value : nullptr);
}
FW_BUILTIN(F_DsMapFindPrevious)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    // The neighbouring entry is found from the key in args[1] and only its key is returned.
    SMapEntry* e = m->FindPrevious(&args[1]);
    EntryPart(result, e ? &e->m_Key : nullptr);
}
FW_BUILTIN(F_DsMapFindNext)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    SMapEntry* e = m->FindNext(&args[1]);
    EntryPart(result, e ? &e->m_Key : nullptr);
}
FW_BUILTIN(F_DsMapFindFirst)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    // With no entries, FindFirst gives null and the result is undefined.
    SMapEntry* e = m->FindFirst();
    EntryPart(result, e ? &e->m_Key : nullptr);
}
FW_BUILTIN(F_DsMapFindLast)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    if (!m) return;
    SMapEntry* e = m->FindLast();
    EntryPart(result, e ? &e->m_Key : nullptr);
}
FW_BUILTIN(F_DsMapWrite)
{
    if (CDS_Map* m = Arg(g_DSMaps, args, 0)) m->WriteToString(result);
}
FW_BUILTIN(F_DsMapRead)
{
    CDS_Map* m = Arg(g_DSMaps, args, 0);
    // Unlike DS_ReadText there is no legacy flag: the map reads the string directly, and a
    // non-string or a string without text does nothing.
    if (!m || !SValue_IsString(&args[1]) || !args[1].str) return;
    m->ReadFromString(args[1].str);
}


// Each row gives the script name, the handler and the argument count; the -1 rows are the push,
// enqueue and add handlers, which loop over all of argc.
const SBuiltinBinding kContainerRows[] = {
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},

    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},

    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},

    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
};

} // namespace

// The rows are published as g_DSListBindings for the registration of the ds_* built-ins.
FW_BINDINGS(g_DSListBindings, kContainerRows);
