// Variable lists and the shared node pool.
#include "script/VariableList.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "script/Code_Variable.h"
#include "base/ValueStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Off until the options chunk sets it, so a read of a slot the list does not have gives real 0.
bool g_VariableUnsetIsError = false;

namespace {

// Free spilled nodes, linked through pAllNext, and free bucket tables, linked
// through their first entry. Neither is ever returned to the memory manager.
SVariableSpill* s_Pool = nullptr;
// Counts the nodes waiting on s_Pool, as VariableList_PoolSize reports.
int32_t s_PoolSize = 0;
SVariableSpill** s_Tables = nullptr;
int32_t s_TableCount = 0;

// Pops the head of the free list, or allocates uncleared memory; Add then sets every field (slot,
// both links and the node) before use.
SVariableSpill* TakeSpill()
{
    SVariableSpill* spill = s_Pool;
    if (spill) {
        s_Pool = spill->pAllNext;
        s_PoolSize--;
    } else {
        spill = (SVariableSpill*)MemoryManager_AllocNoClear(sizeof(SVariableSpill));
    }
    return spill;
}

// An empty bucket table.
SVariableSpill** TakeTable()
{
    SVariableSpill** table = s_Tables;
    if (table) {
        // A waiting table's first entry holds the next waiting table.
        s_Tables = (SVariableSpill**)(void*)table[0];
        s_TableCount--;
        table[0] = nullptr; // the others stayed null while it waited
    } else {
        // Every bucket must start null, because FindSpilled and Add follow whatever a bucket
        // holds.
        table = (SVariableSpill**)MemoryManager_Alloc(sizeof(SVariableSpill*) * VARIABLE_LIST_BUCKETS);
    }
    return table;
}

// Takes an empty table back.
void GiveTable(SVariableSpill** table)
{
    // The table must be all null; its first entry becomes the link and the rest stay null until
    // TakeTable hands it out again.
    table[0] = (SVariableSpill*)(void*)s_Tables;
    s_Tables = table;
    s_TableCount++;
}

// The unsigned cast keeps every bucket in 0..63 even for a negative slot: slot 70 gives bucket 6,
// and slot -1 becomes 4294967295, which gives 63.
inline int Bucket(int32_t slot) { return (int)((uint32_t)slot % VARIABLE_LIST_BUCKETS); }

// Calls visit(int32_t slot, const SVariableNode*) for every variable of the
// list in bucket order (slot modulo 64, newest first within one bucket), the
// order a hash of 64 buckets with every variable in it gives; stops at the
// first false.
template <class Visit>
bool ForEachInBucketOrder(const CVariableList& list, Visit&& visit)
{
    // Collects every variable newest first, then a stable sort by bucket keeps that order within a
    // bucket. Adding slots 1, 65 and 2 in turn collects 2, 65, 1 and visits 65, 1 (bucket 1), then
    // 2 (bucket 2).
    std::vector<std::pair<int32_t, const SVariableNode*>> nodes;
    nodes.reserve((size_t)list.Count());
    list.ForEachNewestFirst([&](int32_t slot, const SVariableNode* n) { nodes.emplace_back(slot, n); });
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const auto& a, const auto& b) { return Bucket(a.first) < Bucket(b.first); });
    for (const auto& [slot, n] : nodes)
        if (!visit(slot, n)) return false;
    return true;
}

} // namespace

int32_t VariableList_PoolSize() { return s_PoolSize; }
int32_t VariableList_TablePoolSize() { return s_TableCount; }

CVariableList::CVariableList() : CVariableList(VARIABLE_INLINE_NODES) {}

CVariableList::CVariableList(int32_t inlineCapacity)
{
    m_Count = 0;
    // For example, 0 becomes 1 and 20 becomes 8.
    m_InlineCapacity = inlineCapacity < 1 ? 1 : inlineCapacity > VARIABLE_INLINE_NODES ? VARIABLE_INLINE_NODES
                                                                                        : inlineCapacity;
    // Spill() finds the head from m_InlineCapacity, so the capacity must be set before this line.
    Spill() = SVariableSpillHead{nullptr, nullptr};
}

CVariableList::~CVariableList()
{
    Clear();
    // The table outlives Clear and goes back to the table pool only here.
    if (Spill().buckets) GiveTable(Spill().buckets);
}

void CVariableList::Clear()
{
    // Inline values are released in place; their nodes are reused by later Adds.
    for (int32_t i = 0, n = InlineCount(); i < n; i++) SValue_Free(&m_Inline[i].value);
    SVariableSpillHead& head = Spill();
    if (head.spilled) {
        SVariableSpill* spill = head.spilled;
        while (spill) {
            SVariableSpill* next = spill->pAllNext;
            SValue_Free(&spill->node.value);
            // Nulling the bucket of each spilled node empties every bucket that held one, so the
            // table ends all null and is ready for the next spill or for GiveTable.
            head.buckets[Bucket(spill->slot)] = nullptr;
            // pAllNext now links the node into the shared pool instead of this list.
            spill->pAllNext = s_Pool;
            s_Pool = spill;
            s_PoolSize++;
            spill = next;
        }
        head.spilled = nullptr;
    }
    m_Count = 0;
}

SVariableNode* CVariableList::FindSpilled(int32_t slot) const
{
    // Only reached when the list has spilled, so the table exists.
    for (SVariableSpill* s = Spill().buckets[Bucket(slot)]; s; s = s->pNext)
        if (s->slot == slot) return &s->node;
    return nullptr;
}

// A new node for a slot the list does not have, value real 0.
SVariableNode* CVariableList::Add(int32_t slot)
{
    SVariableNode* node;
    // Inline nodes are never freed one by one, so once they are full every later variable spills
    // until Clear.
    if (m_Count < m_InlineCapacity) {
        m_InlineSlots[m_Count] = slot;
        node = &m_Inline[m_Count];
    } else {
        SVariableSpillHead& head = Spill();
        if (!head.buckets) head.buckets = TakeTable();
        SVariableSpill* spill = TakeSpill();
        int b = Bucket(slot);
        // Pushing at the head of both the bucket chain and the spilled list keeps both newest
        // first.
        spill->pNext = head.buckets[b];
        head.buckets[b] = spill;
        spill->pAllNext = head.spilled;
        head.spilled = spill;
        spill->slot = slot;
        node = &spill->node;
    }
    std::memset(node, 0, sizeof(*node)); // value real 0
    m_Count++;
    return node;
}

bool CVariableList::Get(int32_t slot, int32_t index, SValue* out)
{
    // Both flags are reset so the caller sees only errors raised by this read.
    g_VariableIndexError = false;
    g_VariableNoInstance = false;
    SVariableNode* node = Find(slot);
    if (node) return SValue_GetIndexed(out, &node->value, index);
    // The slot has no node, so no value is read.
    if (g_VariableUnsetIsError) {
        SValue_SetReal(out, VARIABLE_UNSET_MARKER);
        return false;
    }
    SValue_SetReal(out, 0.0);
    return true;
}

SVariableNode* CVariableList::FindOrAdd(int32_t slot)
{
    SVariableNode* node = Find(slot);
    return node ? node : Add(slot);
}

bool CVariableList::Set(int32_t slot, int32_t index, const SValue* value)
{
    g_VariableIndexError = false;
    SVariableNode* node = FindOrAdd(slot);
    // g_VariableIndexError, reset above, reports an out-of-range index from this write.
    SValue_SetIndexed(&node->value, value, index);
    return !g_VariableIndexError;
}

void CVariableList::CopyFrom(const CVariableList* other)
{
    // Copying into itself would clear the source before reading it.
    if (other == this) return;
    Clear();
    if (!other) return;
    ForEachInBucketOrder(*other, [&](int32_t slot, const SVariableNode* n) {
        SValue_CopyInto(&Add(slot)->value, &n->value);
        return true;
    });
}

bool CVariableList::Save(IValueStream* stream) const
{
    // The count written matches the number of variables the visit then writes; the first refused
    // write stops Save with false.
    if (!stream->WriteS32(m_Count)) return false;
    return ForEachInBucketOrder(*this, [&](int32_t slot, const SVariableNode* n) {
        return stream->WriteString(Code_Variable_Name(slot)) && SValue_WriteToStream(&n->value, stream);
    });
}

bool CVariableList::Load(IValueStream* stream)
{
    Clear();
    int32_t count;
    // A zero or negative count reads no variables and returns true.
    if (!stream->ReadS32(&count)) return false;
    // Each variable takes at least a terminated name and a kind word.
    if (count > stream->Remaining() / 5) return false;
    for (int32_t i = 0; i < count; i++) {
        bool ok;
        char* name = stream->ReadString(&ok);
        if (!ok) return false;
        // The global list may also keep a value under a built-in variable's
        // name (the global variable built-ins write it there).
        int32_t slot = name ? Code_Variable_FindUser(name) : -1;
        // Used only when no user variable has the name.
        if (slot < 0 && name) slot = Variable_FindBuiltIn(name);
        bool read;
        if (slot < 0) {
            g_DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
            // The unknown variable's value is still read and released, so the stream stays
            // positioned at the next name.
            SValue skipped;
            std::memset(&skipped, 0, sizeof(skipped));
            read = SValue_ReadFromStream(&skipped, stream);
            SValue_Free(&skipped);
        } else {
            // A name saved twice keeps its last value rather than two nodes
            // for one slot.
            SVariableNode* node = FindOrAdd(slot);
            SValue_Free(&node->value);
            std::memset(&node->value, 0, sizeof(SValue));
            read = SValue_ReadFromStream(&node->value, stream);
        }
        // The name is freed on every path once it has been looked up and printed.
        MemoryManager_Free(name);
        if (!read) return false;
    }
    return true;
}

// ---- printing -------------------------------------------------------------------

namespace {

// Rows and values past this limit print as " ... ".
constexpr int PRINT_LIMIT = 30; // rows, and values per row, printed

void Print(tagIConsole* console, const SValue* v, int depth)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL: {
        double d = v->val;
        // A whole-number real prints as an integer: 3.0 prints "3", and 2.5 prints "2.500000".
        int32_t nearest = Real_RoundToInt32(d);
        if ((double)nearest == d) console->Output("%d", Real_ToInt32(d));
        else console->Output("%f", d);
        break;
    }
    case VALUE_STRING:
        console->Output("\"%s\"", v->str ? v->str : "");
        break;
    case VALUE_ARRAY: {
        // Stops descending past SVALUE_MAX_NESTING levels of nested arrays and prints "..."
        // instead.
        if (depth >= SVALUE_MAX_NESTING) {
            console->Output("...");
            break;
        }
        console->Output("{ ");
        const SValueArray* arr = v->arr;
        if (arr) {
            int32_t rows = arr->rowCount < PRINT_LIMIT ? arr->rowCount : PRINT_LIMIT;
            for (int32_t r = 0; r < rows; r++) {
                console->Output("{ ");
                const SValueArrayRow* row = &arr->rows[r];
                int32_t n = row->length < PRINT_LIMIT ? row->length : PRINT_LIMIT;
                for (int32_t c = 0; c < n; c++) {
                    if (c > 0) console->Output(" ,");
                    Print(console, &row->values[c], depth + 1);
                }
                if (row->length > PRINT_LIMIT) console->Output(" ... ");
                console->Output("},  ");
            }
            if (arr->rowCount > PRINT_LIMIT) console->Output(" ... ");
        }
        console->Output(" }");
        break;
    }
    case VALUE_INT64:
        console->Output("%lld", (long long)v->v64);
        break;
    case VALUE_INT32:
        console->Output("%d", v->v32);
        break;
    case VALUE_UNDEFINED:
        console->Output("undefined");
        break;
    case VALUE_PTR:
        console->Output("%p", (void*)v->ptr);
        break;
    // Kinds not listed print nothing.
    default:
        break;
    }
}

} // namespace

void SValue_Print(tagIConsole* console, const SValue* value) { Print(console, value, 0); }

void CVariableList::Print(tagIConsole* console) const
{
    // The visit always returns true, so every variable is printed.
    ForEachInBucketOrder(*this, [&](int32_t slot, const SVariableNode* n) {
        console->Output("%s(%d) = ", Code_Variable_Name(slot), slot);
        SValue_Print(console, &n->value);
        console->Output("\n");
        return true;
    });
}
