// Machine-bound map saves: what comes back on this machine, and what is
// refused (another header, a damaged or short file, another key).
#include "BuiltinCall.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/Checksum.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/core/Function_DS_Builtins.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/Register.h"
#include "platform/MachineId.h"

namespace {

// Builds a value holding undefined, used below as a map value whose JSON form is expected to be an
// empty object.
TestValue Undefined()
{
    TestValue t;
    SValue_SetUndefined(&t.v);
    return t;
}

// Each test runs in its own fresh temporary directory, set as both the load and the save folder.
// TearDown restores the default folders and the default secure-map key before deleting the
// directory, so no test sees another test's files or key.
class SecureMap : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitDSFunctions();
        // mkdtemp rewrites the trailing Xs in place, so the pattern must be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/fw_securemap_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        // Both folders get a trailing slash, while the file names passed to the built-ins below
        // carry none.
        LoadSave_SetFoldersForTest((m_Root + "/").c_str(), (m_Root + "/").c_str());
    }
    void TearDown() override
    {
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        DS_SetSecureMapKey(nullptr);
        // Removes the directory along with everything the test wrote into it.
        std::system(("rm -rf '" + m_Root + "'").c_str());
        BuiltinTest::TearDown();
    }
    // Reads a whole file as raw bytes; if the file cannot be opened, nothing is streamed and the
    // result is empty.
    std::string ReadFile(const std::string& name)
    {
        std::ifstream f(m_Root + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Writes in binary mode, replacing any earlier content under the same name.
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream f(m_Root + "/" + name, std::ios::binary);
        f << bytes;
    }
    std::string m_Root;
};

TEST_F(SecureMap, RoundTripGivesANewMapWithNestedStructures)
{
    int32_t m = (int32_t)Real("ds_map_create", {});
    int32_t l = (int32_t)Real("ds_list_create", {});
    int32_t inner = (int32_t)Real("ds_map_create", {});
    Call("ds_list_add", {R(l), R(1.5), S("two")});
    Call("ds_map_add", {R(inner), S("deep"), S("yes")});
    Call("ds_map_add", {R(m), S("score"), R(250)});
    Call("ds_map_add", {R(m), S("name"), S("a \"quoted\" / name")});
    Call("ds_map_add_list", {R(m), S("list"), R(l)});
    Call("ds_map_add_map", {R(m), S("map"), R(inner)});
    // Saving returns 0; the file is the 80-character header followed by the encoded body.
    EXPECT_EQ(Real("ds_map_secure_save", {R(m), S("save.dat")}), 0);

    std::string file = ReadFile("save.dat");
    ASSERT_GT(file.size(), 80u);
    // 80 header characters plus the terminating null.
    char header[81];
    DS_SecureMapHeader(header);
    EXPECT_EQ(file.substr(0, 80), std::string(header));
    // The header holds only lowercase hex digits.
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);

    double loaded = Real("ds_map_secure_load", {S("save.dat")});
    ASSERT_GE(loaded, 0);
    // Loading builds a fresh map under a new id rather than handing back the saved one.
    EXPECT_NE(loaded, m);
    EXPECT_EQ(Real("ds_map_size", {R(loaded)}), 4);
    EXPECT_EQ(Real("ds_map_find_value", {R(loaded), S("score")}), 250);
    EXPECT_EQ(Text("ds_map_find_value", {R(loaded), S("name")}), "a \"quoted\" / name");
    TestValue listKey = S("list"), mapKey = S("map");
    // The entry is read straight from the table to see its kind: the nested list comes back as a
    // real id tagged with the list flag, pointing at a newly built list rather than at l.
    const SMapEntry* list = g_DSMaps.slots[(int)loaded]->Find(&listKey.v);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_Value.kind, VALUE_REAL | VALUE_FLAG_DSLIST);
    double newList = list->m_Value.val;
    EXPECT_NE(newList, l);
    EXPECT_EQ(Real("ds_list_find_value", {R(newList), R(0)}), 1.5);
    EXPECT_EQ(Text("ds_list_find_value", {R(newList), R(1)}), "two");
    const SMapEntry* map = g_DSMaps.slots[(int)loaded]->Find(&mapKey.v);
    ASSERT_NE(map, nullptr);
    // The nested map is likewise rebuilt and tagged with the map flag.
    EXPECT_EQ(map->m_Value.kind, VALUE_REAL | VALUE_FLAG_DSMAP);
    EXPECT_EQ(Text("ds_map_find_value", {R(map->m_Value.val), S("deep")}), "yes");
    EXPECT_TRUE(NothingReported());
}

// Map 0 is destroyed before saving, yet the save still writes a file. Its body after the 80 header
// characters is the Base64 of the empty-object text, and loading it gives a map with no entries.
TEST_F(SecureMap, DestroyedMapSavesAsEmpty)
{
    Call("ds_map_create", {});
    Call("ds_map_destroy", {R(0)});
    Call("ds_map_secure_save", {R(0), S("empty.dat")});
    std::string file = ReadFile("empty.dat");
    std::string body = file.substr(80);
    // Base64 of 3 bytes is 4 characters, so 16 leaves room for the terminator.
    char expected[16];
    Base64_EncodeBytes("{ }", 3, expected);
    EXPECT_EQ(body, std::string(expected));
    double loaded = Real("ds_map_secure_load", {S("empty.dat")});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Real("ds_map_size", {R(loaded)}), 0);
}

TEST_F(SecureMap, RefusedFiles)
{
    int32_t m = (int32_t)Real("ds_map_create", {});
    Call("ds_map_add", {R(m), S("k"), R(1)});
    Call("ds_map_secure_save", {R(m), S("good.dat")});
    std::string good = ReadFile("good.dat");
    ASSERT_GT(good.size(), 80u);

    // Each case is a good save with one kind of damage: a header character swapped for a different
    // one, a file cut before the header ends, an empty file, or a correct header over a non-JSON
    // body. In the swaps, a becomes b and anything else becomes a; at the last header index, 79, 0
    // becomes 1 and anything else becomes 0.
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"first header character changed", std::string(1, good[0] == 'a' ? 'b' : 'a') + good.substr(1)},
        {"last header character changed", good.substr(0, 79) + (good[79] == '0' ? "1" : "0") + good.substr(80)},
        {"shorter than a header", good.substr(0, 79)},
        {"empty", ""},
        {"body not JSON", good.substr(0, 80) + "bm90IGpzb24="},
    };
    for (const auto& c : cases) {
        WriteFile("bad.dat", c.bytes);
        // Every damaged file is refused with -1; the same file name is overwritten for each case.
        EXPECT_EQ(Real("ds_map_secure_load", {S("bad.dat")}), -1) << c.what;
    }
    EXPECT_EQ(Real("ds_map_secure_load", {S("missing.dat")}), -1);
    // A real in place of a file name is refused too.
    EXPECT_EQ(Real("ds_map_secure_load", {R(3)}), -1);

    // A header made under another key is another machine's.
    DS_SetSecureMapKey("another key");
    EXPECT_EQ(Real("ds_map_secure_load", {S("good.dat")}), -1);
    // Clearing the key returns to the machine's own key, so the untouched save loads again.
    DS_SetSecureMapKey(nullptr);
    EXPECT_GE(Real("ds_map_secure_load", {S("good.dat")}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(SecureMap, NonStringNameWritesNothing)
{
    Call("ds_map_create", {});
    // A real file name makes the save return 0 without writing anything; the shell check passes
    // only if the directory lists nothing, dot files included.
    EXPECT_EQ(Real("ds_map_secure_save", {R(0), R(5)}), 0);
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + m_Root + "')\"").c_str()), 0);
}

// The JSON text the saves carry: members in the map's order, the library's
// spacing, reals with six decimals, real keys as truncated integers.
TEST_F(SecureMap, JsonTextOfAMap)
{
    struct {
        const char* what;
        TestValue key, value;
        const char* json;
    } cases[] = {
        {"real key and value", R(3.7), R(0.5), "{ \"3\": 0.500000 }"},
        {"undefined value", S("u"), Undefined(), "{ \"u\": { } }"},
        {"string with a slash", S("s"), S("a/b"), "{ \"s\": \"a\\/b\" }"},
        {"not a number", S("n"), R(std::nan("")), "{ \"n\": null }"},
    };
    for (auto& c : cases) {
        int32_t m = (int32_t)Real("ds_map_create", {});
        g_DSMaps.slots[m]->Add(&c.key.v, &c.value.v);
        TestValue json;
        Json_EncodeMap(m, &json.v);
        ASSERT_TRUE(SValue_IsString(&json.v)) << c.what;
        EXPECT_STREQ(json.v.str, c.json) << c.what;
    }
    TestValue none;
    // An id with no map gives a string value whose text pointer is null, and malformed JSON
    // decoded into -1 gives -1.
    Json_EncodeMap(99, &none.v);
    EXPECT_TRUE(SValue_IsString(&none.v) && none.v.str == nullptr);
    EXPECT_EQ(Json_DecodeIntoMap("{a:", -1), -1);
}

TEST_F(SecureMap, HeaderIsStableAndBoundToTheIdentity)
{
    char a[81], b[81];
    DS_SecureMapHeader(a);
    DS_SecureMapHeader(b);
    EXPECT_STREQ(a, b);
    // The identity this machine reports: its machine-id file, else the
    // shared text of machines without one.
    char* id = nullptr;
    // The id is allocated for the caller and released with MemoryManager_Free below.
    Platform_GetMachineId(&id);
    ASSERT_NE(id, nullptr);
    std::ifstream f("/etc/machine-id");
    std::string line;
    // Only a non-empty first line of the file counts as the identity; an unreadable or blank file
    // falls back to the shared text.
    if (f && std::getline(f, line) && !line.empty())
        EXPECT_EQ(std::string(id), line);
    else
        EXPECT_STREQ(id, "NOT SUPPORTED");
    MemoryManager_Free(id);
}

} // namespace
