// The script-visible dictionary (ds_map): a Hash keyed by the CRC-32 (kept
// without its final inversion) of the key, whose values are SMapEntry
// records holding owned copies of key and value. Iteration order - find
// first/last/next/previous, copies, clears, the text form - is the table's:
// buckets in ascending order, each bucket in insertion order.
//
// A map also carries the results of asynchronous work to scripts, and JSON
// decoding and the online services build maps; DS_MapCreateFromPairs and the
// helpers in base/DS_Tables.h serve native callers.
#pragma once

#include <cstdint>

#include "base/DS_Common.h"
#include "base/Hash.h"
#include "base/Value.h"

constexpr int32_t DS_MAP_DEFAULT_BUCKETS = 4096;

// The bucket key of a map key: CRC32_OfString of the text when the kind word
// is exactly 1 (a string without marks), else CRC32_OfBytes of the 8 payload
// bytes.
uint32_t DS_MapKeyHash(const SValue* key);

class CDS_Map {
public:
    Hash<SMapEntry>* m_pHash;
    // Set once a key carrying flag bits was stored. Such a string key is
    // hashed by its payload bytes rather than its text, so an exact match for
    // it may sit in another bucket; FindNext and FindPrevious then walk the
    // whole map as the plain rule says instead of going to the key's bucket.
    bool m_FlaggedKeys;
    // Set for a map that carries a secret (a login's password): a text
    // value the map is the last to hold is cleared before it is released,
    // whether its entry is deleted or replaced or the map cleared or
    // destroyed. A text a script still holds a copy of is left as it reads.
    bool m_WipeTexts;

    // Lookup index beside the table, made once the chains average more than
    // four nodes: open addressing from the full 32-bit key hash to the table's
    // nodes, so a find looks at the nodes of its hash instead of walking a
    // bucket chain (a 4096-bucket map holding 100,000 keys has chains of
    // about 25). The table alone decides the iteration
    // order; the index only answers "which nodes carry this hash", and among
    // several the lowest insertion number is the one nearest the bucket's
    // head. Every change to the entries goes through this class, which keeps
    // both in step.
    struct SIndexSlot {
        HashNode<SMapEntry>* node; // null: empty
        uint32_t hash;
    };
    SIndexSlot* m_pIndex;
    int32_t m_IndexBits;   // capacity 1 << bits; 0 when there is no index
    int32_t m_IndexCount;
    uint64_t m_NextSeq;
    // Unique to this map for the whole process (no two maps ever share one):
    // tells the map the runner made from another that took its index after
    // game code destroyed it (SHeldMap).
    const uint64_t m_Serial;

    CDS_Map();
    // `buckets` must be a power of two of at least 1 (the caller sees to it).
    explicit CDS_Map(int32_t buckets);
    // Clears the map (nested structures destroyed) and frees the table.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The first entry of the key's bucket with the same hash whose key is
    // SValue_Equal to the key.
    SMapEntry* Find(const SValue* key);
    bool Exists(const SValue* key) { return Find(key) != nullptr; }
    // False, map unchanged, when the key exists.
    bool Add(const SValue* key, const SValue* value);
    // Found: `previous` (when given) gets the old value, the entry the new
    // one. Missing: `previous` gets the new value and the entry is added.
    void Set(const SValue* key, const SValue* value, SValue* previous);
    // True when the key existed (value replaced); else added and false.
    bool Replace(const SValue* key, const SValue* value);
    // A string key (copy of keyText; null gives a string without text) with
    // a copy of `text` when given, else the real; then Add.
    bool AddPair(const char* keyText, double real, const char* text);
    // Removes the entry, releasing key and value; a nested structure the
    // value names survives.
    bool Delete(const SValue* key);
    bool Empty() const { return m_pHash->m_Count == 0; }
    int32_t Size() const { return m_pHash->m_Count; }

    SMapEntry* FindFirst();
    SMapEntry* FindLast();
    // The entry after (before) the first entry, in iteration order, whose key
    // equals `key` exactly: the key's whole kind word equal to the low 24
    // bits of the entry key's, then reals equal as doubles, strings
    // bytewise, 64-bit integers by value; no other kind ever equals.
    SMapEntry* FindNext(const SValue* key);
    SMapEntry* FindPrevious(const SValue* key);

    // Destroys the nested structures of the values, then every entry.
    void Clear();
    // Entries destroyed (nested structures kept), then copies of the
    // source's entries in its iteration order, marks included.
    void Assign(const CDS_Map* source);

    // Text form: "d:key:value" entries joined by ",". WriteToString makes
    // the result a string value.
    void WriteToString(SValue* result) const;
    // Never rejects a text; replaces the entries by those the text spells.
    bool ReadFromString(const char* text);

    // Inserts an entry holding copies without looking for the key first.
    SMapEntry* InsertEntry(const SValue* key, const SValue* value);

private:
    HashNode<SMapEntry>* FindNode(const SValue* key, uint32_t hash);
    HashNode<SMapEntry>* FindExactNode(const SValue* key);
    void IndexReserve(int64_t entries);
    void IndexInsert(HashNode<SMapEntry>* node);
    void IndexRemove(HashNode<SMapEntry>* node);
    void IndexReset();
    // Removes every entry (values' nested structures untouched).
    void RemoveAll();
    // The value's text cleared when m_WipeTexts is set and nothing else
    // holds it (it is about to be released).
    void WipeReleasedText(const SValue* value) const;
};

// A native caller's key/value triple: the value is a copy of `text` when it
// is given, else the real.
struct SMapPair {
    const char* key;
    double real;
    const char* text;
};

// A new 4096-bucket map holding the pairs in order (a repeated key keeps its
// first value), put into a slot of g_DSMaps; returns its index.
int32_t DS_MapCreateFromPairs(int32_t count, const SMapPair* pairs);
// The map of that index, null when the index is outside g_DSMaps or empty.
CDS_Map* DS_MapFromIndex(int32_t index);
// What ds_map_destroy does: destroys the map and empties its slot; an empty
// slot inside the table does nothing; an index outside it reports "Data
// structure with index does not exist.".
void DS_MapDestroy(int32_t index);

// A map the runner made and destroys itself later, after game code has had
// it (an asynchronous event's map, the headers of a response): its index and
// the serial of the map it named. The game may destroy that map and make one
// of its own, which takes the same index; that map is the game's and is never
// destroyed or changed through the held one.
struct SHeldMap {
    int32_t index = -1;
    uint64_t serial = 0;
};
// Holds the map the index names now; index -1 when it names none.
SHeldMap DS_MapHold(int32_t index);
// The held map while its index still names it, else null.
CDS_Map* DS_MapHeld(const SHeldMap& held);
// Destroys the held map when its index still names it, and empties `held`.
void DS_MapDestroyHeld(SHeldMap* held);
