#include "base/DS_Map.h"

#include <atomic>
#include <cstring>

#include "base/Checksum.h"
#include "base/MemoryManager.h"
#include "base/DS_Tables.h"

namespace {

// Maps are made on worker threads too (decoding): the counter is atomic.
uint64_t NextSerial()
{
    static std::atomic<uint64_t> s_Last{0};
    return ++s_Last;
}

} // namespace

uint32_t DS_MapKeyHash(const SValue* key)
{
    if (key->kind == VALUE_STRING) return CRC32_OfString(key->str);
    return CRC32_OfBytes(&key->bits, 8);
}

CDS_Map::CDS_Map() : CDS_Map(DS_MAP_DEFAULT_BUCKETS) {}

CDS_Map::CDS_Map(int32_t buckets)
    : m_pHash(new Hash<SMapEntry>(buckets)), m_FlaggedKeys(false), m_WipeTexts(false), m_pIndex(nullptr), m_IndexBits(0),
      m_IndexCount(0), m_NextSeq(0), m_Serial(NextSerial())
{
}

CDS_Map::~CDS_Map()
{
    Clear();
    IndexReset();
    delete m_pHash;
    m_pHash = nullptr;
}

// ---- lookup index ------------------------------------------------------------------

namespace {

inline uint32_t IndexHome(uint32_t hash, int32_t bits)
{
    // Fibonacci hashing: the CRC's low bits already chose the bucket; the
    // product spreads all 32 bits over the index.
    return (hash * 2654435769u) >> (32 - bits);
}

} // namespace

void CDS_Map::IndexReset()
{
    MemoryManager_Free(m_pIndex);
    m_pIndex = nullptr;
    m_IndexBits = 0;
    m_IndexCount = 0;
}

void CDS_Map::IndexReserve(int64_t entries)
{
    // At most half full: rebuilt at the first size of at least twice the
    // entries (16 slots at least) whenever that is more than it has.
    int32_t bits = 4;
    while (((int64_t)1 << bits) < entries * 2) ++bits;
    if (m_pIndex && bits <= m_IndexBits) return;
    if (bits > 27) Memory_OnOutOfMemory();
    SIndexSlot* old = m_pIndex;
    int32_t oldSize = m_pIndex ? (1 << m_IndexBits) : 0;
    m_pIndex = (SIndexSlot*)MemoryManager_Alloc(sizeof(SIndexSlot) * ((size_t)1 << bits));
    m_IndexBits = bits;
    uint32_t mask = (1u << bits) - 1;
    for (int32_t i = 0; i < oldSize; ++i) {
        if (!old[i].node) continue;
        uint32_t j = IndexHome(old[i].hash, bits);
        while (m_pIndex[j].node) j = (j + 1) & mask;
        m_pIndex[j] = old[i];
    }
    MemoryManager_Free(old);
}

void CDS_Map::IndexInsert(HashNode<SMapEntry>* node)
{
    if (!m_pIndex || (int64_t)(m_IndexCount + 1) * 2 > ((int64_t)1 << m_IndexBits))
        IndexReserve(m_IndexCount + 1); // doubling, amortised
    uint32_t mask = (1u << m_IndexBits) - 1;
    uint32_t hash = (uint32_t)node->m_ID;
    uint32_t j = IndexHome(hash, m_IndexBits);
    while (m_pIndex[j].node) j = (j + 1) & mask;
    m_pIndex[j].node = node;
    m_pIndex[j].hash = hash;
    ++m_IndexCount;
}

void CDS_Map::IndexRemove(HashNode<SMapEntry>* node)
{
    if (!m_pIndex) return;
    uint32_t mask = (1u << m_IndexBits) - 1;
    uint32_t j = IndexHome((uint32_t)node->m_ID, m_IndexBits);
    while (m_pIndex[j].node && m_pIndex[j].node != node) j = (j + 1) & mask;
    if (!m_pIndex[j].node) return;
    // Backward-shift deletion: later slots of the probe run move into the
    // hole when their home does not lie between the hole and themselves.
    uint32_t hole = j;
    for (uint32_t k = (j + 1) & mask; m_pIndex[k].node; k = (k + 1) & mask) {
        uint32_t home = IndexHome(m_pIndex[k].hash, m_IndexBits);
        bool homeInRange = hole <= k ? (hole < home && home <= k) : (hole < home || home <= k);
        if (homeInRange) continue;
        m_pIndex[hole] = m_pIndex[k];
        hole = k;
    }
    m_pIndex[hole].node = nullptr;
    m_pIndex[hole].hash = 0;
    --m_IndexCount;
}

void CDS_Map::WipeReleasedText(const SValue* value) const
{
    if (!m_WipeTexts || (value->kind & VALUE_KIND_MASK) != VALUE_STRING || !value->str) return;
    // Another holder (a script's copy) keeps the text as it is.
    if (MemoryManager_TextState(value->str) & MEM_TEXT_HOLDERS) return;
    // Not a plain memset: the block is freed next, and a store to memory
    // about to be freed may be left out.
    explicit_bzero(value->str, std::strlen(value->str));
}

void CDS_Map::RemoveAll()
{
    if (m_WipeTexts) {
        HashIterator<SMapEntry> it;
        for (SMapEntry* e = m_pHash->First(it).Value(); e; e = it.Next()) WipeReleasedText(&e->m_Value);
    }
    m_pHash->DeleteAll(HASH_DELETE_VALUE);
    IndexReset();
    m_FlaggedKeys = false;
}

HashNode<SMapEntry>* CDS_Map::FindNode(const SValue* key, uint32_t hash)
{
    // The first matching node from the bucket's head: of the nodes that
    // carry the hash and an equal key, the one inserted first.
    if (!m_pIndex) {
        for (HashNode<SMapEntry>* n = m_pHash->BucketOf((int32_t)hash).m_pFirst; n; n = n->m_pNext)
            if (n->m_ID == (int32_t)hash && SValue_Equal(&n->m_pObj->m_Key, key)) return n;
        return nullptr;
    }
    uint32_t mask = (1u << m_IndexBits) - 1;
    HashNode<SMapEntry>* best = nullptr;
    for (uint32_t j = IndexHome(hash, m_IndexBits); m_pIndex[j].node; j = (j + 1) & mask) {
        if (m_pIndex[j].hash != hash) continue;
        HashNode<SMapEntry>* n = m_pIndex[j].node;
        if ((!best || n->m_pObj->m_Seq < best->m_pObj->m_Seq) && SValue_Equal(&n->m_pObj->m_Key, key)) best = n;
    }
    return best;
}

SMapEntry* CDS_Map::Find(const SValue* key)
{
    HashNode<SMapEntry>* n = FindNode(key, DS_MapKeyHash(key));
    return n ? n->m_pObj : nullptr;
}

SMapEntry* CDS_Map::InsertEntry(const SValue* key, const SValue* value)
{
    SMapEntry* e = new SMapEntry();
    e->SetKey(key);
    e->SetValue(value);
    e->m_Seq = m_NextSeq++;
    if (key->kind & ~VALUE_KIND_MASK) m_FlaggedKeys = true;
    HashNode<SMapEntry>* node = m_pHash->Insert((int32_t)DS_MapKeyHash(&e->m_Key), e);
    if (m_pIndex) {
        IndexInsert(node);
    } else if (m_pHash->m_Count > 4 * ((int64_t)m_pHash->m_HashMask + 1)) {
        // Chains average more than four nodes: index every node from now on.
        IndexReserve(m_pHash->m_Count);
        HashIterator<SMapEntry> it;
        for (m_pHash->First(it); it.m_pNode; it.Next()) IndexInsert(it.m_pNode);
    }
    return e;
}

bool CDS_Map::Add(const SValue* key, const SValue* value)
{
    if (Find(key)) return false;
    InsertEntry(key, value);
    return true;
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous)
{
    SMapEntry* e = Find(key);
    if (e) {
        if (previous) SValue_Assign(previous, &e->m_Value);
        WipeReleasedText(&e->m_Value);
        e->SetValue(value);
        return;
    }
    if (previous) SValue_Assign(previous, value);
    InsertEntry(key, value);
}

bool CDS_Map::Replace(const SValue* key, const SValue* value)
{
    SMapEntry* e = Find(key);
    if (e) {
        WipeReleasedText(&e->m_Value);
        e->SetValue(value);
        return true;
    }
    Add(key, value);
    return false;
}

bool CDS_Map::AddPair(const char* keyText, double real, const char* text)
{
    SValue key = SValue_Real(0.0), value = SValue_Real(real);
    SValue_SetString(&key, keyText);
    if (text) SValue_SetString(&value, text);
    bool added = Add(&key, &value);
    SValue_Free(&key);
    SValue_Free(&value);
    return added;
}

bool CDS_Map::Delete(const SValue* key)
{
    HashNode<SMapEntry>* n = FindNode(key, DS_MapKeyHash(key));
    if (!n) return false;
    IndexRemove(n);
    WipeReleasedText(&n->m_pObj->m_Value);
    m_pHash->DeleteNode(n, HASH_DELETE_VALUE);
    return true;
}

SMapEntry* CDS_Map::FindFirst()
{
    HashIterator<SMapEntry> it;
    return m_pHash->First(it).Value();
}

SMapEntry* CDS_Map::FindLast()
{
    // The last entry in iteration order is the tail of the last non-empty
    // bucket: the same answer as walking every entry, without the walk.
    if (!m_pHash->m_pHashingTable) return nullptr;
    for (int32_t b = m_pHash->m_HashMask; b >= 0; --b)
        if (HashNode<SMapEntry>* tail = m_pHash->m_pHashingTable[b].m_pLast) return tail->m_pObj;
    return nullptr;
}

namespace {

bool ExactKeyEqual(const SValue* given, const SValue* entryKey)
{
    if (given->kind != (entryKey->kind & VALUE_KIND_MASK)) return false;
    switch (given->kind) {
    case VALUE_REAL:
        return given->val == entryKey->val;
    case VALUE_STRING: {
        const char* a = given->str ? given->str : "";
        const char* b = entryKey->str ? entryKey->str : "";
        return std::strcmp(a, b) == 0;
    }
    case VALUE_INT64:
        return given->v64 == entryKey->v64;
    default:
        return false;
    }
}

} // namespace

// The node of the first entry, in iteration order, whose key equals `key`
// exactly. Equal keys hash alike, so that entry is the first exact match of
// the key's own bucket - except for the real zero (0 and -0 are equal as
// doubles but hash differently) and for string keys stored with flag bits
// (hashed by their payload): for those the whole map is walked, as each call
// always did. The answer is the same either way; only the cost differs
// (a whole walk with repeated FindNext calls is otherwise quadratic).
HashNode<SMapEntry>* CDS_Map::FindExactNode(const SValue* key)
{
    if (key->kind & ~VALUE_KIND_MASK) return nullptr; // never equal to a low-24-bit kind
    bool walk = m_FlaggedKeys || (key->kind == VALUE_REAL && key->val == 0.0);
    if (!walk) {
        uint32_t hash = DS_MapKeyHash(key);
        if (!m_pIndex) {
            for (HashNode<SMapEntry>* n = m_pHash->BucketOf((int32_t)hash).m_pFirst; n; n = n->m_pNext)
                if (ExactKeyEqual(key, &n->m_pObj->m_Key)) return n;
            return nullptr;
        }
        uint32_t mask = (1u << m_IndexBits) - 1;
        HashNode<SMapEntry>* best = nullptr;
        for (uint32_t j = IndexHome(hash, m_IndexBits); m_pIndex[j].node; j = (j + 1) & mask) {
            if (m_pIndex[j].hash != hash) continue;
            HashNode<SMapEntry>* n = m_pIndex[j].node;
            if ((!best || n->m_pObj->m_Seq < best->m_pObj->m_Seq) && ExactKeyEqual(key, &n->m_pObj->m_Key)) best = n;
        }
        return best;
    }
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = m_pHash->First(it).Value(); e; e = it.Next())
        if (ExactKeyEqual(key, &e->m_Key)) return it.m_pNode;
    return nullptr;
}

SMapEntry* CDS_Map::FindNext(const SValue* key)
{
    HashNode<SMapEntry>* n = FindExactNode(key);
    if (!n) return nullptr;
    if (n->m_pNext) return n->m_pNext->m_pObj;
    int32_t bucket = n->m_ID & m_pHash->m_HashMask;
    for (int32_t b = bucket + 1; b <= m_pHash->m_HashMask; ++b)
        if (HashNode<SMapEntry>* head = m_pHash->m_pHashingTable[b].m_pFirst) return head->m_pObj;
    return nullptr;
}

SMapEntry* CDS_Map::FindPrevious(const SValue* key)
{
    HashNode<SMapEntry>* n = FindExactNode(key);
    if (!n) return nullptr;
    if (n->m_pPrev) return n->m_pPrev->m_pObj;
    int32_t bucket = n->m_ID & m_pHash->m_HashMask;
    for (int32_t b = bucket - 1; b >= 0; --b)
        if (HashNode<SMapEntry>* tail = m_pHash->m_pHashingTable[b].m_pLast) return tail->m_pObj;
    return nullptr;
}

void CDS_Map::Clear()
{
    DS_NestedClearBegin(this);
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = m_pHash->First(it).Value(); e; e = it.Next()) DS_DestroyNested(&e->m_Value);
    RemoveAll();
    DS_NestedClearEnd(this);
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (!source || source == this) return;
    RemoveAll();
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = source->m_pHash->First(it).Value(); e; e = it.Next()) InsertEntry(&e->m_Key, &e->m_Value);
}

// ---- helpers by index -------------------------------------------------------------

int32_t DS_MapCreateFromPairs(int32_t count, const SMapPair* pairs)
{
    CDS_Map* map = new CDS_Map();
    for (int32_t i = 0; i < count && pairs; ++i) map->AddPair(pairs[i].key, pairs[i].real, pairs[i].text);
    int32_t index = DS_AllocMapSlot();
    if (index < 0) {
        delete map;
        return -1;
    }
    g_DSMaps.slots[index] = map;
    return index;
}

CDS_Map* DS_MapFromIndex(int32_t index)
{
    if (index < 0 || index >= g_DSMaps.count) return nullptr;
    return g_DSMaps.slots[index];
}

void DS_MapDestroy(int32_t index) { DS_ReleaseMap(index, true); }

SHeldMap DS_MapHold(int32_t index)
{
    CDS_Map* map = DS_MapFromIndex(index);
    return map ? SHeldMap{index, map->m_Serial} : SHeldMap{};
}

CDS_Map* DS_MapHeld(const SHeldMap& held)
{
    CDS_Map* map = DS_MapFromIndex(held.index);
    return map && map->m_Serial == held.serial ? map : nullptr;
}

void DS_MapDestroyHeld(SHeldMap* held)
{
    if (DS_MapHeld(*held)) DS_MapDestroy(held->index);
    *held = SHeldMap{};
}
