// Variable lists and the shared node pool.
#include "script/VariableList.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "script/Code_Variable.h"
#include "base/ValueStream.h"

#include <cstring>

bool g_VariableUnsetIsError = false;

namespace {

// Free nodes, linked through pAllNext. Nodes are never returned to the
// memory manager.
SVariableNode* s_Pool = nullptr;
int32_t s_PoolSize = 0;

SVariableNode* TakeNode(int32_t slot)
{
    SVariableNode* node = s_Pool;
    if (node) {
        s_Pool = node->pAllNext;
        s_PoolSize--;
    } else {
        node = (SVariableNode*)MemoryManager_AllocNoClear(sizeof(SVariableNode));
    }
    std::memset(node, 0, sizeof(*node)); // value real 0
    node->slot = slot;
    return node;
}

inline int Bucket(int32_t slot) { return (int)((uint32_t)slot % VARIABLE_LIST_BUCKETS); }

} // namespace

int32_t VariableList_PoolSize() { return s_PoolSize; }

CVariableList::CVariableList()
{
    std::memset(m_Buckets, 0, sizeof(m_Buckets));
    m_pAll = nullptr;
    m_Count = 0;
    m_DirectOwner = 0;
    std::memset(m_Direct, 0, sizeof(m_Direct));
}

CVariableList::~CVariableList() { Clear(); }

void CVariableList::Clear()
{
    SVariableNode* node = m_pAll;
    while (node) {
        SVariableNode* next = node->pAllNext;
        SValue_Free(&node->value);
        node->pAllNext = s_Pool;
        s_Pool = node;
        s_PoolSize++;
        node = next;
    }
    std::memset(m_Buckets, 0, sizeof(m_Buckets));
    m_pAll = nullptr;
    m_Count = 0;
    m_DirectOwner = 0;
    std::memset(m_Direct, 0, sizeof(m_Direct));
}

void CVariableList::Insert(SVariableNode* node)
{
    int b = Bucket(node->slot);
    node->pNext = m_Buckets[b];
    m_Buckets[b] = node;
    node->pAllNext = m_pAll;
    m_pAll = node;
    m_Count++;
}

SVariableNode* CVariableList::Find(int32_t slot) const
{
    for (SVariableNode* n = m_Buckets[Bucket(slot)]; n; n = n->pNext)
        if (n->slot == slot) return n;
    return nullptr;
}

bool CVariableList::Contains(int32_t slot) const { return Find(slot) != nullptr; }

bool CVariableList::Get(int32_t slot, int32_t index, SValue* out)
{
    g_VariableIndexError = false;
    g_VariableNoInstance = false;
    SVariableNode* node = Find(slot);
    if (node) return SValue_GetIndexed(out, &node->value, index);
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
    if (!node) {
        node = TakeNode(slot);
        Insert(node);
    }
    return node;
}

bool CVariableList::Set(int32_t slot, int32_t index, const SValue* value)
{
    g_VariableIndexError = false;
    SVariableNode* node = FindOrAdd(slot);
    SValue_SetIndexed(&node->value, value, index);
    return !g_VariableIndexError;
}

void CVariableList::CopyFrom(const CVariableList* other)
{
    if (other == this) return;
    Clear();
    if (!other) return;
    for (int b = 0; b < VARIABLE_LIST_BUCKETS; b++) {
        for (SVariableNode* n = other->m_Buckets[b]; n; n = n->pNext) {
            SVariableNode* copy = TakeNode(n->slot);
            SValue_CopyInto(&copy->value, &n->value);
            Insert(copy);
        }
    }
}

bool CVariableList::Save(IValueStream* stream) const
{
    if (!stream->WriteS32(m_Count)) return false;
    for (int b = 0; b < VARIABLE_LIST_BUCKETS; b++) {
        for (SVariableNode* n = m_Buckets[b]; n; n = n->pNext) {
            if (!stream->WriteString(Code_Variable_Name(n->slot))) return false;
            if (!SValue_WriteToStream(&n->value, stream)) return false;
        }
    }
    return true;
}

bool CVariableList::Load(IValueStream* stream)
{
    Clear();
    int32_t count;
    if (!stream->ReadS32(&count)) return false;
    // Each variable takes at least a terminated name and a kind word.
    if (count > stream->Remaining() / 5) return false;
    for (int32_t i = 0; i < count; i++) {
        bool ok;
        char* name = stream->ReadString(&ok);
        if (!ok) return false;
        int32_t slot = name ? Code_Variable_FindUser(name) : -1;
        bool read;
        if (slot < 0) {
            g_DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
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
        MemoryManager_Free(name);
        if (!read) return false;
    }
    return true;
}

// ---- printing -------------------------------------------------------------------

namespace {

constexpr int PRINT_LIMIT = 30; // rows, and values per row, printed

void Print(tagIConsole* console, const SValue* v, int depth)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL: {
        double d = v->val;
        int32_t nearest = Real_RoundToInt32(d);
        if ((double)nearest == d) console->Output("%d", Real_ToInt32(d));
        else console->Output("%f", d);
        break;
    }
    case VALUE_STRING:
        console->Output("\"%s\"", v->str ? v->str : "");
        break;
    case VALUE_ARRAY: {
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
    default:
        break;
    }
}

} // namespace

void SValue_Print(tagIConsole* console, const SValue* value) { Print(console, value, 0); }

void CVariableList::Print(tagIConsole* console) const
{
    for (int b = 0; b < VARIABLE_LIST_BUCKETS; b++) {
        for (SVariableNode* n = m_Buckets[b]; n; n = n->pNext) {
            console->Output("%s(%d) = ", Code_Variable_Name(n->slot), n->slot);
            SValue_Print(console, &n->value);
            console->Output("\n");
        }
    }
}
