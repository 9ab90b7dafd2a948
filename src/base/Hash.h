// The runner's one hash table: a fixed, power-of-two number of buckets keyed
// by a 32-bit integer that the caller computes (an id, or a CRC-32 for the
// maps). Each bucket is a doubly linked chain in insertion order, so a walk
// meets the oldest node of a key first. The table never rehashes. The bucket
// array is made by the first insert: a table that stays empty (most maps a
// decoded JSON text makes) costs no buckets.
#pragma once

#include "base/MemoryManager.h"

#include <cstdint>
#include <type_traits>

template <typename T> class Hash;

template <typename T>
struct HashNode {
    HashNode* m_pPrev;   // null for the head of a bucket
    HashNode* m_pNext;   // null for the tail
    int32_t m_ID;        // the key
    T* m_pObj;           // the value
};

template <typename T>
struct HashBucket {
    HashNode<T>* m_pFirst;
    HashNode<T>* m_pLast;
};

// How Hash::Delete and Hash::DeleteAll dispose of a node's value.
enum {
    HASH_KEEP_VALUE = 0,    // the value survives; only the node goes
    HASH_DELETE_VALUE = 1,  // the value object is destroyed with delete
    HASH_FREE_VALUE = 2,    // the value is a memory-manager block and is freed
};

template <typename T>
struct HashIterator {
    int32_t m_Bucket = -1;        // -1 once the walk is over
    HashNode<T>* m_pNode = nullptr;
    Hash<T>* m_pHash = nullptr;

    // From m_Bucket upward, the first non-empty bucket: stands on its head and
    // returns its value. Past the last bucket the walk ends (null).
    T* SeekBucket()
    {
        if (m_pHash && m_Bucket >= 0) {
            for (; m_pHash->m_pHashingTable && m_Bucket <= m_pHash->m_HashMask; ++m_Bucket) {
                HashNode<T>* head = m_pHash->m_pHashingTable[m_Bucket].m_pFirst;
                if (head) {
                    m_pNode = head;
                    return head->m_pObj;
                }
            }
        }
        m_Bucket = -1;
        m_pNode = nullptr;
        return nullptr;
    }

    // Moves to the following node in iteration order and returns its value;
    // null once the walk is over. Deleting the node the iterator stands on
    // invalidates it: take the next node first.
    T* Next()
    {
        if (!m_pNode) return nullptr;
        m_pNode = m_pNode->m_pNext;
        if (m_pNode) return m_pNode->m_pObj;
        if (++m_Bucket <= m_pHash->m_HashMask) return SeekBucket();
        m_Bucket = -1;
        m_pNode = nullptr;
        return nullptr;
    }

    T* Value() const { return m_pNode ? m_pNode->m_pObj : nullptr; }
};

template <typename T>
class Hash {
public:
    HashBucket<T>* m_pHashingTable;   // null until the first insert
    int32_t m_HashMask;   // bucket count - 1; the bucket of key k is k & mask
    int32_t m_Count;

    // The bucket count should be a power of two. A count below 1 would give a
    // negative mask and index outside the bucket array, so it becomes 1.
    explicit Hash(int32_t buckets)
    {
        if (buckets < 1) buckets = 1;
        m_pHashingTable = nullptr;
        m_HashMask = buckets - 1;
        m_Count = 0;
    }

    // Frees the nodes and the bucket array; the values are left alone (an
    // owner that owns its values runs DeleteAll with its mode first).
    ~Hash()
    {
        DeleteAll(HASH_KEEP_VALUE);
        MemoryManager_Free(m_pHashingTable);
        m_pHashingTable = nullptr;
    }

    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // The key's bucket; before the first insert every bucket is the shared
    // empty one (read only: only Insert adds to a bucket, and it makes the
    // array first).
    HashBucket<T>& BucketOf(int32_t key)
    {
        if (!m_pHashingTable) return s_Empty;
        return m_pHashingTable[key & m_HashMask];
    }

    // Appends a node at the tail of the key's bucket. Equal keys are not
    // checked for: several nodes may carry one key.
    HashNode<T>* Insert(int32_t key, T* value)
    {
        return InsertNode((HashNode<T>*)MemoryManager_Alloc(sizeof(HashNode<T>)), key, value);
    }

    // Insert with a node the caller provides (one kept inside the value, so
    // that an entry costs no block of its own). The table never frees such a
    // node: the caller takes it out with UnlinkNode, before DeleteNode,
    // DeleteAll or the table's end would reach it.
    HashNode<T>* InsertNode(HashNode<T>* node, int32_t key, T* value)
    {
        node->m_pPrev = nullptr;
        node->m_pNext = nullptr;
        node->m_ID = key;
        node->m_pObj = value;
        if (!m_pHashingTable)
            m_pHashingTable =
                (HashBucket<T>*)MemoryManager_Alloc(sizeof(HashBucket<T>) * ((size_t)m_HashMask + 1));
        HashBucket<T>& b = BucketOf(key);
        if (!b.m_pFirst) {
            b.m_pFirst = b.m_pLast = node;
        } else {
            node->m_pPrev = b.m_pLast;
            b.m_pLast->m_pNext = node;
            b.m_pLast = node;
        }
        ++m_Count;
        return node;
    }

    // The first (oldest) node of the key, or null.
    HashNode<T>* FindNode(int32_t key)
    {
        for (HashNode<T>* n = BucketOf(key).m_pFirst; n; n = n->m_pNext)
            if (n->m_ID == key) return n;
        return nullptr;
    }

    T* Find(int32_t key)
    {
        HashNode<T>* n = FindNode(key);
        return n ? n->m_pObj : nullptr;
    }

    // Unlinks a node that belongs to this table, disposes of its value by the
    // mode and frees it.
    void DeleteNode(HashNode<T>* node, int mode)
    {
        UnlinkNode(node);
        DisposeValue(node->m_pObj, mode);
        MemoryManager_Free(node);
    }

    // Unlinks a node that belongs to this table; the node and its value stay.
    void UnlinkNode(HashNode<T>* node)
    {
        HashBucket<T>& b = BucketOf(node->m_ID);
        if (node->m_pPrev) node->m_pPrev->m_pNext = node->m_pNext;
        else b.m_pFirst = node->m_pNext;
        if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
        else b.m_pLast = node->m_pPrev;
        --m_Count;
    }

    // Removes the oldest node of the key; false when there is none.
    bool Delete(int32_t key, int mode)
    {
        HashNode<T>* node = FindNode(key);
        if (!node) return false;
        DeleteNode(node, mode);
        return true;
    }

    // Empties every bucket, from the last down to the first, disposing of the
    // values by the mode. The bucket array stays.
    void DeleteAll(int mode)
    {
        if (!m_pHashingTable) return;
        for (int32_t i = m_HashMask; i >= 0; --i) {
            HashNode<T>* n = m_pHashingTable[i].m_pFirst;
            m_pHashingTable[i].m_pFirst = nullptr;
            m_pHashingTable[i].m_pLast = nullptr;
            while (n) {
                HashNode<T>* next = n->m_pNext;
                DisposeValue(n->m_pObj, mode);
                MemoryManager_Free(n);
                --m_Count;
                n = next;
            }
        }
        m_Count = 0;
    }

    // Starts a walk: buckets 0..mask, each from head to tail. The iterator
    // then stands on the first node (null for an empty table).
    HashIterator<T>& First(HashIterator<T>& it)
    {
        it.m_pHash = this;
        it.m_Bucket = 0;
        it.SeekBucket();
        return it;
    }

    int32_t GetCount() const { return m_Count; }

private:
    static inline HashBucket<T> s_Empty{};

    static void DisposeValue(T* value, int mode)
    {
        if (!value) return;
        if (mode == HASH_DELETE_VALUE) {
            if constexpr (std::is_void_v<T>) MemoryManager_Free(value);
            else delete value;
        } else if (mode == HASH_FREE_VALUE) {
            MemoryManager_Free((void*)value);
        }
    }
};
