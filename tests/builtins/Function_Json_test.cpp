// json_decode and json_encode: the value mapping both ways and the wrapping
// of texts that are not objects.
#include "BuiltinCall.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Json.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the base setup first, then registers the JSON functions, so every test in this file can
// call json_decode and json_encode by name.
class JsonBuiltinTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        File_RegisterJsonFunctions();
    }
};

// Declared ahead because Describe and DescribeMap call each other to render nested containers.
std::string Describe(const SValue* v);

// Renders a map as {key:value,...}, with the members sorted as text so the result does not depend
// on the map's walk order. For example, a map holding b -> [1,2] and a -> 1 gives
// "{'a':1,'b':[1,2]}". An index that names no map gives "<no map>".
std::string DescribeMap(int32_t index)
{
    CDS_Map* m = DS_MapFromIndex(index);
    if (!m) return "<no map>";
    std::vector<std::string> members;
    // FindNext takes the key of the entry just visited, and the walk ends when it returns null.
    for (SMapEntry* e = m->FindFirst(); e; e = m->FindNext(&e->m_Key))
        members.push_back(Describe(&e->m_Key) + ":" + Describe(&e->m_Value));
    std::sort(members.begin(), members.end());
    std::string s = "{";
    for (size_t i = 0; i < members.size(); i++) {
        if (i) s += ",";
        s += members[i];
    }
    return s + "}";
}

// Tests the map flag, then the list flag, then string, then real, and gives "?" for anything else.
// Strings are quoted, and a null str prints as ''.
std::string Describe(const SValue* v)
{
    if (v->kind & VALUE_FLAG_DSMAP) return DescribeMap((int32_t)v->val);
    if (v->kind & VALUE_FLAG_DSLIST) {
        CDS_List* l = DS_TableGet(g_DSLists, (int32_t)v->val);
        if (!l) return "<no list>";
        std::string s = "[";
        for (int32_t i = 0; i < l->Size(); i++) {
            if (i) s += ",";
            s += Describe(l->GetItem(i));
        }
        return s + "]";
    }
    if (SValue_IsString(v)) return std::string("'") + (v->str ? v->str : "") + "'";
    if (SValue_IsReal(v)) {
        char t[64];
        // %g drops trailing zeros, so 1e3 prints as 1000, 1.0 as 1 and 2.5 as 2.5.
        std::snprintf(t, sizeof t, "%g", v->val);
        return t;
    }
    return "?";
}

TEST_F(JsonBuiltinTest, DecodeMapsValuesAndWrapsWhatIsNoObject)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{\"a\": 1, \"b\": [1, 2], \"c\": null}", "{'a':1,'b':[1,2]}"},
        {"12", "{'default':'12'}"},
        {"  [1, {\"x\": \"y\"}, null]  ", "{'default':[1,{'x':'y'},0]}"},
        {"{a:", "{'default':'{a:'}"},
        {"{\"t\": true, \"f\": false, \"d\": 2.5, \"e\": 1e3, \"s\": \"a\\/b\\u00e9\"}",
         "{'d':2.5,'e':1000,'f':0,'s':'a/b\xc3\xa9','t':1}"},
        {"{\"outer\": {\"inner\": {\"deep\": [[1], []]}}}", "{'outer':{'inner':{'deep':[[1],[]]}}}"},
        {"hello world", "{'default':'hello world'}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // json_decode's result is the new map's index; the failing calls below give -1.
        double map = Real("json_decode", {S(c.text)});
        ASSERT_GE(map, 0);
        EXPECT_EQ(DescribeMap((int32_t)map), c.expected);
    }
    // A real becomes a string member with two decimals.
    EXPECT_EQ(DescribeMap((int32_t)Real("json_decode", {R(12)})), "{'default':'12.00'}");
    // A text that parses neither as it is nor wrapped as a string.
    EXPECT_EQ(Real("json_decode", {S("say \"hi\"")}), -1);
    // Neither a real nor a text.
    TestValue undefinedValue;
    // A kind that is neither real nor string is refused with -1.
    undefinedValue.v.kind = VALUE_UNDEFINED;
    EXPECT_EQ(Real("json_decode", {undefinedValue}), -1);
}

// Nested {} and [] each carry exactly one of the two container flags, and Describe relies on this
// to choose how to render them.
TEST_F(JsonBuiltinTest, DecodedContainersAreMarkedAsMapOrList)
{
    int32_t map = (int32_t)Real("json_decode", {S("{\"m\": {}, \"l\": []}")});
    CDS_Map* m = DS_MapFromIndex(map);
    ASSERT_NE(m, nullptr);
    TestValue keyM("m"), keyL("l");
    SMapEntry* em = m->Find(&keyM.v);
    SMapEntry* el = m->Find(&keyL.v);
    ASSERT_TRUE(em && el);
    EXPECT_TRUE(em->m_Value.kind & VALUE_FLAG_DSMAP);
    EXPECT_FALSE(em->m_Value.kind & VALUE_FLAG_DSLIST);
    EXPECT_TRUE(el->m_Value.kind & VALUE_FLAG_DSLIST);
    EXPECT_FALSE(el->m_Value.kind & VALUE_FLAG_DSMAP);
}

// Each case fills a fresh map and encodes it. The expected texts show spaces inside the braces,
// reals with six decimals and a real key of 3.7 written as "3". They also show an undefined value
// written as "{ }", a slash escaped as "\/", and a list-flagged index that names no list written
// as null.
TEST_F(JsonBuiltinTest, EncodeWritesTheLibraryLayout)
{
    struct Case {
        const char* name;
        void (*fill)(CDS_Map*);
        const char* expected;
    } cases[] = {
        {"real key cut to an integer",
         [](CDS_Map* m) {
             SValue k = SValue_Real(3.7), v = SValue_Real(0.5);
             m->Add(&k, &v);
         },
         "{ \"3\": 0.500000 }"},
        {"undefined value",
         [](CDS_Map* m) {
             SValue k{}, v{};
             SValue_SetString(&k, "u");
             v.kind = VALUE_UNDEFINED;
             m->Add(&k, &v);
             SValue_Free(&k);
         },
         "{ \"u\": { } }"},
        {"slash escaped", [](CDS_Map* m) { m->AddPair("s", 0, "a/b"); }, "{ \"s\": \"a\\/b\" }"},
        {"nested index naming nothing",
         [](CDS_Map* m) {
             SValue k{}, v = SValue_Real(999);
             SValue_SetString(&k, "gone");
             // Setting the list flag on the real turns 999 into a list index, and no list exists
             // at that index.
             v.kind |= VALUE_FLAG_DSLIST;
             m->Add(&k, &v);
             SValue_Free(&k);
         },
         "{ \"gone\": null }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t map = DS_MapCreate();
        c.fill(DS_MapFromIndex(map));
        EXPECT_EQ(Text("json_encode", {R(map)}), c.expected);
    }
}

// Numbers come back out with six decimals, such as 1 as 1.000000. Decoding the encoded text again
// must give the same description as the first map.
TEST_F(JsonBuiltinTest, RoundTripKeepsSixDecimalsAndNesting)
{
    double map = Real("json_decode", {S("{\"n\": 1, \"l\": [2, {\"k\": \"v\"}]}")});
    std::string text = Text("json_encode", {R(map)});
    // Member order is the map's; check each member's text.
    EXPECT_NE(text.find("\"n\": 1.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"l\": [ 2.000000, { \"k\": \"v\" } ]"), std::string::npos) << text;
    double again = Real("json_decode", {S(text.c_str())});
    // Both sides go through DescribeMap, so the member order of the encoded text does not matter.
    EXPECT_EQ(DescribeMap((int32_t)again), DescribeMap((int32_t)map));
}

TEST_F(JsonBuiltinTest, EncodeOfAnIndexNamingNoMapGivesNoText)
{
    int32_t gone = DS_MapCreate();
    DS_MapDestroy(gone);
    for (double index : {-1.0, (double)gone, gone + 0.9, 100000.0}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Text("json_encode", {R(index)}), "<none>");
    }
}

// The existing "keep" member stays beside the decoded one. Both calls here return -1, including
// the one on text that is not JSON with -1 as the map.
TEST_F(JsonBuiltinTest, DecodeIntoAnExistingMapAddsTheMembers)
{
    int32_t map = DS_MapCreate();
    DS_MapFromIndex(map)->AddPair("keep", 1, nullptr);
    EXPECT_EQ(Json_DecodeIntoMap("{\"a\": \"b\"}", map), -1);
    EXPECT_EQ(DescribeMap(map), "{'a':'b','keep':1}");
    EXPECT_EQ(Json_DecodeIntoMap("not json", -1), -1);
}

} // namespace
