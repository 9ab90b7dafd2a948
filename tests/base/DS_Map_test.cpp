// Maps: bucket choice and iteration order, key matching, add/set/replace,
// find first/last/next/previous, copies; the helpers by index.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DSTestValues.h"
#include "base/DS_Map.h"
#include "base/DS_Tables.h"
#include "base/MemoryManager.h"
#include "common/SanitizerBuild.h"

using dstest::Show;
using dstest::Val;

namespace {

std::vector<std::string> Keys(CDS_Map& m)
{
    std::vector<std::string> out;
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = m.m_pHash->First(it).Value(); e; e = it.Next()) out.push_back(Show(&e->m_Key));
    return out;
}

using Strs = std::vector<std::string>;

struct BucketCase {
    const char* what;
    Val key;
    int32_t buckets;
    int32_t bucket;
};

TEST(DSMap, BucketIsTheUninvertedCrcOfTheKey)
{
    BucketCase cases[] = {
        {"b", Val("b"), 4096, 6},
        {"a", Val("a"), 4096, 444},
        {"empty text in the last bucket", Val(""), 4096, 4095},
        {"no text like the empty text", Val::NullString(), 4096, 4095},
        {"real 0 by its IEEE bytes", Val(0.0), 4096, 150},
        {"real 1", Val(1.0), 4096, 3094},
        {"a in 16 buckets", Val("a"), 16, 12},
        {"b in 16 buckets", Val("b"), 16, 6},
    };
    for (auto& c : cases) EXPECT_EQ((int32_t)(DS_MapKeyHash(c.key.get()) & (uint32_t)(c.buckets - 1)), c.bucket) << c.what;
}

TEST(DSMap, IterationFollowsBucketsThenInsertionOrder)
{
    for (int32_t buckets : {4096, 16}) {
        CDS_Map m(buckets);
        m.Add(Val("a").get(), Val(1.0).get());
        m.Add(Val("b").get(), Val(2.0).get());
        EXPECT_EQ(Keys(m), (Strs{"s:b", "s:a"})) << buckets;
    }
    // One bucket: insertion order.
    CDS_Map one(1);
    for (const char* k : {"z", "m", "a"}) one.Add(Val(k).get(), Val(0.0).get());
    EXPECT_EQ(Keys(one), (Strs{"s:z", "s:m", "s:a"}));
}

TEST(DSMap, KeysMatchByKindAndBytes)
{
    CDS_Map m;
    EXPECT_TRUE(m.Add(Val("1").get(), Val("text").get()));
    EXPECT_TRUE(m.Add(Val(1.0).get(), Val("real").get()));
    EXPECT_TRUE(m.Add(Val(0.0).get(), Val("zero").get()));
    EXPECT_TRUE(m.Add(Val(-0.0).get(), Val("minus zero").get()));
    EXPECT_EQ(m.Size(), 4);
    EXPECT_EQ(Show(&m.Find(Val("1").get())->m_Value), "s:text");
    EXPECT_EQ(Show(&m.Find(Val(1.0).get())->m_Value), "s:real");
    EXPECT_EQ(Show(&m.Find(Val(-0.0).get())->m_Value), "s:minus zero");
    EXPECT_FALSE(m.Exists(Val("2").get()));
}

TEST(DSMap, AddSetReplaceAndDelete)
{
    CDS_Map m;
    EXPECT_TRUE(m.Add(Val("k").get(), Val(1.0).get()));
    EXPECT_FALSE(m.Add(Val("k").get(), Val(2.0).get()));
    EXPECT_EQ(Show(&m.Find(Val("k").get())->m_Value), "r:1");

    EXPECT_FALSE(m.Replace(Val("new").get(), Val(3.0).get()));
    EXPECT_EQ(Show(&m.Find(Val("new").get())->m_Value), "r:3");
    EXPECT_TRUE(m.Replace(Val("new").get(), Val(4.0).get()));

    Val previous;
    m.Set(Val("k").get(), Val("x").get(), previous.get());
    EXPECT_EQ(Show(previous.get()), "r:1"); // existing key: the old value
    m.Set(Val("fresh").get(), Val(5.0).get(), previous.get());
    EXPECT_EQ(Show(previous.get()), "r:5"); // missing key: the new value
    EXPECT_EQ(m.Size(), 3);

    EXPECT_TRUE(m.Delete(Val("k").get()));
    EXPECT_FALSE(m.Delete(Val("k").get()));
    EXPECT_EQ(m.Size(), 2);
}

TEST(DSMap, FindFirstLastNextPrevious)
{
    CDS_Map m;
    EXPECT_EQ(m.FindFirst(), nullptr);
    EXPECT_EQ(m.FindLast(), nullptr);
    m.Add(Val("a").get(), Val(1.0).get());  // bucket 444
    m.Add(Val("b").get(), Val(2.0).get());  // bucket 6
    m.Add(Val(1.0).get(), Val(3.0).get());  // bucket 3094
    EXPECT_EQ(Show(&m.FindFirst()->m_Key), "s:b");
    EXPECT_EQ(Show(&m.FindLast()->m_Key), "r:1");
    EXPECT_EQ(Show(&m.FindNext(Val("b").get())->m_Key), "s:a");
    EXPECT_EQ(Show(&m.FindNext(Val("a").get())->m_Key), "r:1");
    EXPECT_EQ(m.FindNext(Val(1.0).get()), nullptr);
    EXPECT_EQ(m.FindNext(Val("missing").get()), nullptr);
    EXPECT_EQ(Show(&m.FindPrevious(Val(1.0).get())->m_Key), "s:a");
    EXPECT_EQ(m.FindPrevious(Val("b").get()), nullptr);
    // Exact equality: no tolerance, and a marked given key never equals.
    EXPECT_EQ(m.FindNext(Val(1.0 + 1e-15).get()), nullptr);
    EXPECT_EQ(m.FindNext(Val::Marked(1, VALUE_FLAG_DSMAP).get()), nullptr);
}

// The plain rule of FindNext: walk everything, take the entry after the
// first exact match.
SMapEntry* ReferenceNext(CDS_Map& m, const SValue* key, bool previous)
{
    std::vector<SMapEntry*> order;
    HashIterator<SMapEntry> it;
    for (SMapEntry* e = m.m_pHash->First(it).Value(); e; e = it.Next()) order.push_back(e);
    for (size_t i = 0; i < order.size(); ++i) {
        const SValue* k = &order[i]->m_Key;
        bool equal = key->kind == (k->kind & VALUE_KIND_MASK) &&
                     ((key->kind == VALUE_REAL && key->val == k->val) ||
                      (key->kind == VALUE_STRING && std::strcmp(key->str ? key->str : "", k->str ? k->str : "") == 0) ||
                      (key->kind == VALUE_INT64 && key->v64 == k->v64));
        if (!equal) continue;
        if (previous) return i > 0 ? order[i - 1] : nullptr;
        return i + 1 < order.size() ? order[i + 1] : nullptr;
    }
    return nullptr;
}

TEST(DSMap, FindNextAndPreviousAgreeWithTheWholeWalk)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 6; ++round) {
        CDS_Map m(round % 2 ? 16 : 4096);
        std::vector<Val> keys;
        for (int i = 0; i < 60; ++i) {
            switch (rng() % 5) {
            case 0: keys.push_back(Val((double)(rng() % 20))); break;
            case 1: keys.push_back(Val(-0.0)); break;
            case 2: keys.push_back(Val::Int64(rng() % 10)); break;
            default: keys.push_back(Val(std::to_string(rng() % 30).c_str())); break;
            }
            // Round 4 and 5 also store keys carrying flags (strings hashed by
            // their payload), which sends the search over the whole map.
            if (round >= 4 && rng() % 7 == 0) keys.back().get()->kind |= 0x01000000;
            m.InsertEntry(keys.back().get(), Val((double)i).get());
        }
        keys.push_back(Val(0.0));
        keys.push_back(Val("absent"));
        for (auto& k : keys) {
            SValue probe = *k.get();
            probe.kind &= VALUE_KIND_MASK;
            EXPECT_EQ(m.FindNext(&probe), ReferenceNext(m, &probe, false)) << Show(&probe) << " round " << round;
            EXPECT_EQ(m.FindPrevious(&probe), ReferenceNext(m, &probe, true)) << Show(&probe) << " round " << round;
        }
    }
}

// The key match as the table alone answers it: the first node of the key's
// bucket with the same hash and an equal key.
SMapEntry* ReferenceFind(CDS_Map& m, const SValue* key)
{
    uint32_t hash = DS_MapKeyHash(key);
    for (HashNode<SMapEntry>* n = m.m_pHash->BucketOf((int32_t)hash).m_pFirst; n; n = n->m_pNext)
        if (n->m_ID == (int32_t)hash && SValue_Equal(&n->m_pObj->m_Key, key)) return n->m_pObj;
    return nullptr;
}

TEST(DSMap, FindsAgreeWithTheBucketWalkThroughGrowthDeletesAndRepeats)
{
    // Big enough maps use the lookup index; repeated keys (as a map text can
    // hold) and deletions must leave it answering as the table does.
    std::mt19937 rng(99);
    for (int32_t buckets : {1, 16, 64}) {
        CDS_Map m(buckets);
        std::vector<Val> keys;
        for (int i = 0; i < 1200; ++i) keys.push_back(Val(std::to_string(rng() % 800).c_str()));
        for (int i = 0; i < 200; ++i) keys.push_back(Val((double)(rng() % 300)));
        for (size_t i = 0; i < keys.size(); ++i) {
            if (rng() % 4 == 0) m.InsertEntry(keys[i].get(), Val((double)i).get()); // repeats kept
            else m.Add(keys[i].get(), Val((double)i).get());
            if (rng() % 5 == 0) m.Delete(keys[rng() % (i + 1)].get());
        }
        int present = 0;
        for (auto& k : keys) {
            SMapEntry* e = m.Find(k.get());
            ASSERT_EQ(e, ReferenceFind(m, k.get())) << Show(k.get()) << " in " << buckets;
            present += e != nullptr;
            ASSERT_EQ(m.FindNext(k.get()), ReferenceNext(m, k.get(), false)) << Show(k.get());
        }
        EXPECT_GT(present, 0);
        while (m.Size() > 0) ASSERT_TRUE(m.Delete(&m.FindFirst()->m_Key));
        for (auto& k : keys) ASSERT_EQ(m.Find(k.get()), nullptr);
    }
}

TEST(DSMap, AssignCopiesIntoItsOwnBuckets)
{
    CDS_Map source(16), copy;
    source.Add(Val("a").get(), Val::Marked(2, VALUE_FLAG_DSLIST).get());
    source.Add(Val("b").get(), Val("v").get());
    copy.Add(Val("old").get(), Val(1.0).get());
    copy.Assign(&source);
    EXPECT_EQ(Keys(copy), (Strs{"s:b", "s:a"}));
    EXPECT_EQ(copy.Find(Val("a").get())->m_Value.kind, VALUE_FLAG_DSLIST);
    EXPECT_FALSE(copy.Exists(Val("old").get()));
    // The copy holds the same text (strings are shared, never written).
    EXPECT_EQ(copy.Find(Val("b").get())->m_Value.str, source.Find(Val("b").get())->m_Value.str);
}

TEST(DSMapHelpers, CreateFromPairsKeepsTheFirstValueAndPrefersText)
{
    SMapPair pairs[] = {{"k", 1, nullptr}, {"k", 2, nullptr}, {"s", 7, "text"}};
    int32_t id = DS_MapCreateFromPairs(3, pairs);
    CDS_Map* m = DS_MapFromIndex(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 2);
    EXPECT_EQ(Show(&m->Find(Val("k").get())->m_Value), "r:1");
    EXPECT_EQ(Show(&m->Find(Val("s").get())->m_Value), "s:text");
    EXPECT_EQ(m->m_pHash->m_HashMask, 4095);

    EXPECT_EQ(DS_MapFromIndex(-1), nullptr);
    EXPECT_EQ(DS_MapFromIndex(id + 1), nullptr);
    int before = g_DSMissingReports;
    DS_MapDestroy(id);
    EXPECT_EQ(DS_MapFromIndex(id), nullptr);
    DS_MapDestroy(id); // an empty slot inside the table: quiet
    EXPECT_EQ(g_DSMissingReports, before);
    DS_MapDestroy(g_DSMaps.count + 5); // outside the table: reported
    EXPECT_EQ(g_DSMissingReports, before + 1);
}

// A map that carries a password clears the text before it releases it, in
// every way the map or the entry can go; a plain map leaves the bytes (so
// the check below can see them at all). What a free left behind is read
// from the memory manager's cache, which holds small blocks back.
TEST(DSMapHelpers, AMapMarkedToWipeClearsItsLastTextsWhenTheyGo)
{
    if (!kFreedBlocksReadable) GTEST_SKIP() << "freed blocks are poisoned in this build";
    static const char kSecret[] = "correct-horse-battery-staple-9";
    const struct {
        const char* what;
        void (*release)(int32_t id);
    } ways[] = {
        {"ds_map_delete", [](int32_t id) { DS_MapFromIndex(id)->Delete(Val("password").get()); }},
        {"ds_map_replace", [](int32_t id) { DS_MapFromIndex(id)->Replace(Val("password").get(), Val(0.0).get()); }},
        {"ds_map_set", [](int32_t id) { DS_MapFromIndex(id)->Set(Val("password").get(), Val(1.0).get(), nullptr); }},
        {"ds_map_clear", [](int32_t id) { DS_MapFromIndex(id)->Clear(); }},
        {"ds_map_destroy", [](int32_t id) { DS_MapDestroy(id); }},
        {"game end", [](int32_t) { DS_FreeAll(); }},
    };
    for (const auto& way : ways) {
        for (bool wipe : {true, false}) {
            SCOPED_TRACE(std::string(way.what) + (wipe ? " (marked)" : " (plain)"));
            SMapPair pairs[] = {{"username", 0, "ada"}, {"password", 0, kSecret}};
            int32_t id = DS_MapCreateFromPairs(2, pairs);
            CDS_Map* m = DS_MapFromIndex(id);
            ASSERT_NE(m, nullptr);
            m->m_WipeTexts = wipe;
            const char* text = m->Find(Val("password").get())->m_Value.str;
            ASSERT_STREQ(text, kSecret);
            ASSERT_LE(sizeof kSecret, 4096u) << "a block the cache keeps";
            way.release(id);
            // The first 16 bytes may carry the allocator's own links; the
            // rest is what the map left.
            const std::string after(text + 16, sizeof kSecret - 1 - 16);
            if (wipe) EXPECT_EQ(after, std::string(after.size(), '\0'));
            else EXPECT_EQ(after, std::string(kSecret + 16));
            DS_FreeAll();
        }
    }
}

// A text a script took from the map stays as the script reads it when the
// map goes: only a text the map holds alone is cleared.
TEST(DSMapHelpers, AWipedMapLeavesTheScriptsCopiesAsTheyRead)
{
    SMapPair pairs[] = {{"password", 0, "s3cret!x"}, {"note", 0, "kept"}};
    int32_t id = DS_MapCreateFromPairs(2, pairs);
    CDS_Map* m = DS_MapFromIndex(id);
    ASSERT_NE(m, nullptr);
    m->m_WipeTexts = true;
    SValue copy = SValue_Real(0.0);
    SValue_Assign(&copy, &m->Find(Val("password").get())->m_Value);
    m->Delete(Val("password").get());
    EXPECT_STREQ(copy.str, "s3cret!x");
    SValue_Assign(&copy, &m->Find(Val("note").get())->m_Value);
    DS_MapDestroy(id);
    EXPECT_STREQ(copy.str, "kept");
    SValue_Free(&copy);
    DS_FreeAll();
}

} // namespace
