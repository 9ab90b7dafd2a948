// Queued buffer saves and loads: what the calls queue, the files the
// asynchronous stage writes and reads, the group rules and their reports,
// and the group options.
#include "FileBuiltinTest.h"

#include "base/Buffer.h"
#include "base/DS_Map.h"
#include "base/BufferTable.h"
#include "builtins/core/Function_Buffer.h"
#include "builtins/Register.h"
#include "runner/frame/Async_Request.h"
#include "script/VM_Error.h"

#include <cstring>

namespace {

class BufferAsync : public FileBuiltinTest {
protected:
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        Code_Error_ResetState();
        InitBufferFunctions();
    }
    void TearDown() override
    {
        // Requests left on the list are deleted with their items.
        while (g_AsyncRequests) {
            HTTP_REQ_CONTEXT* next = g_AsyncRequests->m_pNext;
            delete g_AsyncRequests;
            g_AsyncRequests = next;
        }
        AsyncSaveLoad_FreeAll();
        BufferTable_FreeAll();
        FileBuiltinTest::TearDown();
    }
    // A fixed buffer holding the text's bytes.
    int FromText(const std::string& text)
    {
        int b = (int)Real("buffer_create", {R((double)text.size()), R(eBuffer_Fixed), R(1)});
        std::memcpy(BufferTable_Get(b)->GetData(), text.data(), text.size());
        return b;
    }
    std::string Bytes(int b)
    {
        IBuffer* buffer = BufferTable_Get(b);
        return std::string((const char*)buffer->GetData(), (size_t)buffer->GetSize());
    }
    // The last fatal report's text, cleared for the next one.
    std::string Fatal()
    {
        std::string text = g_RuntimeErrorRaised ? g_RuntimeErrorText : "";
        g_RuntimeErrorRaised = false;
        Code_Error_ResetState();
        return text;
    }
    // The request of that id on the list, or null.
    static ASYNC_SAVE_LOAD_REQ_CONTEXT* Request(int id)
    {
        for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext)
            if (p->m_Id == id) return dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(p);
        return nullptr;
    }
    static int Pending(SAsyncSaveLoadItem* list)
    {
        int n = 0;
        for (; list; list = list->next) ++n;
        return n;
    }
};

TEST_F(BufferAsync, SaveOutsideAGroupWritesIntoDefaultAtTheNextStage)
{
    int b = FromText(std::string(100, 'x'));
    double id = Real("buffer_save_async", {R(b), S("a.sav"), R(0), R(100)});
    ASSERT_GE(id, 0.0);
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = Request((int)id);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_Save, 1);
    EXPECT_STREQ(request->m_pGroupName, "default");
    EXPECT_EQ(g_AsyncSaveItems, nullptr); // taken by the request
    // The file's bytes are those of the call, not the buffer's later ones.
    BufferTable_Get(b)->GetData()[0] = 'y';
    EXPECT_FALSE(Exists(save + "/default/a.sav"));

    // The poll writes the file; the map reports the request.
    AsyncSaveLoad_Poll(request);
    EXPECT_EQ(request->m_State.load(), ASYNC_STATE_DONE);
    EXPECT_EQ(Get(save + "/default/a.sav"), std::string(100, 'x'));
    int32_t map = -1;
    EXPECT_EQ(AsyncSaveLoad_MakeEvent(request, nullptr, &map), 72);
    CDS_Map* m = DS_MapFromIndex(map);
    ASSERT_NE(m, nullptr);
    SValue key{};
    struct Field {
        const char* key;
        double value;
    } fields[] = {{"id", id}, {"status", 1}, {"error", 0}};
    for (const Field& f : fields) {
        SValue_SetString(&key, f.key);
        SMapEntry* entry = m->Find(&key);
        ASSERT_NE(entry, nullptr) << f.key;
        EXPECT_EQ(entry->m_Value.kind, (uint32_t)VALUE_REAL) << f.key;
        EXPECT_EQ(entry->m_Value.val, f.value) << f.key;
    }
    SValue_Free(&key);
    DS_MapDestroy(map);

    // The stage takes the request off the list.
    Event_DispatchAsync();
    EXPECT_EQ(Request((int)id), nullptr);
}

TEST_F(BufferAsync, AGroupCollectsItsFilesIntoOneRequest)
{
    int b = FromText("0123456789");
    Call("buffer_async_group_begin", {S("slot1")});
    const char* names[] = {"a.sav", "b.sav", "c.sav"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Real("buffer_save_async", {R(b), S(names[i]), R(i), R(3)}), -1.0) << names[i];
    EXPECT_EQ(Pending(g_AsyncSaveItems), 3);
    int before = g_AsyncRequestCounter;
    double id = Real("buffer_async_group_end", {});
    EXPECT_EQ(id, before);
    EXPECT_EQ(g_AsyncGroupName, nullptr);
    Event_DispatchAsync();
    EXPECT_EQ(Get(save + "/slot1/a.sav"), "012");
    EXPECT_EQ(Get(save + "/slot1/b.sav"), "123");
    EXPECT_EQ(Get(save + "/slot1/c.sav"), "234");
    EXPECT_EQ(g_AsyncRequests, nullptr);
    EXPECT_TRUE(NothingReported());
}

TEST_F(BufferAsync, LoadsFindTheirFileAndGrowTheBuffer)
{
    mkdir((save + "/default").c_str(), 0777);
    Put(save + "/default/big.sav", std::string(100, 'b'));
    mkdir((game + "/grp").c_str(), 0777);
    Put(game + "/grp/g.sav", "game-folder");
    Put(game + "/alone.sav", "alone");
    Put(save + "/alone2.sav", "saved");
    struct Case {
        const char* group; // null: outside a group
        const char* file;
        int size;
        int offset;
        int startSize;
        std::string expect; // the whole buffer afterwards
        double status;
    } cases[] = {
        // A fixed buffer of 10 bytes takes all 100 with size -1.
        {nullptr, "big.sav", -1, 0, 10, std::string(100, 'b'), 1},
        // A size larger than the file is cut to it; the offset moves it.
        {nullptr, "big.sav", 500, 2, 4, std::string(2, '.') + std::string(100, 'b'), 1},
        {nullptr, "big.sav", 3, 1, 8, ".bbb....", 1},
        // The group folder in the game folder, then the name alone.
        {"grp", "g.sav", -1, 0, 4, "game-folder", 1},
        {"grp", "alone.sav", -1, 0, 4, "alone", 1},
        {"grp", "alone2.sav", -1, 0, 4, "saved", 1},
        // Found nowhere: the buffer is left as it was.
        {nullptr, "nowhere.sav", -1, 0, 4, "....", 0},
        {"grp", "../alone.sav", -1, 0, 4, "alone", 1}, // inside the game folder after all
    };
    for (const Case& c : cases) {
        int t = FromText(std::string((size_t)c.startSize, '.'));
        double id;
        if (c.group) {
            Call("buffer_async_group_begin", {S(c.group)});
            EXPECT_EQ(Real("buffer_load_async", {R(t), S(c.file), R(c.offset), R(c.size)}), -1.0);
            id = Real("buffer_async_group_end", {});
        } else {
            id = Real("buffer_load_async", {R(t), S(c.file), R(c.offset), R(c.size)});
        }
        ASYNC_SAVE_LOAD_REQ_CONTEXT* request = Request((int)id);
        ASSERT_NE(request, nullptr) << c.file;
        AsyncSaveLoad_Poll(request);
        EXPECT_EQ(request->m_SaveLoadStatus, c.status) << c.file;
        EXPECT_EQ(Bytes(t), c.expect) << c.file << " " << c.size << " " << c.offset;
        Event_DispatchAsync();
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(BufferAsync, AFailedFileFailsTheRequestButTheOthersAreDone)
{
    mkdir((save + "/g").c_str(), 0777);
    Put(save + "/g/one.sav", "1");
    int a = FromText("..");
    int b = FromText("..");
    Call("buffer_async_group_begin", {S("g")});
    Call("buffer_load_async", {R(a), S("one.sav"), R(0), R(-1)});
    Call("buffer_load_async", {R(b), S("two.sav"), R(0), R(-1)});
    double id = Real("buffer_async_group_end", {});
    AsyncSaveLoad_Poll(Request((int)id));
    EXPECT_EQ(Request((int)id)->m_SaveLoadStatus, 0);
    EXPECT_EQ(Bytes(a), "1.");
    EXPECT_EQ(Bytes(b), "..");

    // A buffer deleted after the call, and another made in its slot, are
    // never written.
    int t = FromText("....");
    id = Real("buffer_load_async", {R(t), S("one.sav"), R(0), R(-1)});
    Call("buffer_delete", {R(t)});
    EXPECT_EQ(FromText("____"), t);
    AsyncSaveLoad_Poll(Request((int)id));
    EXPECT_EQ(Request((int)id)->m_SaveLoadStatus, 0);
    EXPECT_EQ(Bytes(t), "____");
}

// File names are joined to the group's folder in the save area: a name that
// climbs out of it fails the request, an absolute one lands inside it.
TEST_F(BufferAsync, SavesStayInsideTheSaveArea)
{
    int b = FromText("abc");
    struct Case {
        const char* group;
        const char* file;
        double status;
        std::string landsAt; // empty: nowhere
    } cases[] = {
        {nullptr, "../../escape.sav", 0, ""},
        {"..", "escape2.sav", 0, ""}, // a group name without slashes can still climb
        {nullptr, "../inside.sav", 1, "/inside.sav"},
        {nullptr, "/tmp/fw_async_escape.sav", 1, "/default/tmp/fw_async_escape.sav"},
    };
    for (const Case& c : cases) {
        double id;
        if (c.group) {
            Call("buffer_async_group_begin", {S(c.group)});
            Call("buffer_save_async", {R(b), S(c.file), R(0), R(3)});
            id = Real("buffer_async_group_end", {});
        } else {
            id = Real("buffer_save_async", {R(b), S(c.file), R(0), R(3)});
        }
        ASYNC_SAVE_LOAD_REQ_CONTEXT* request = Request((int)id);
        ASSERT_NE(request, nullptr) << c.file;
        AsyncSaveLoad_Poll(request);
        EXPECT_EQ(request->m_SaveLoadStatus, c.status) << c.file;
        if (!c.landsAt.empty()) {
            EXPECT_EQ(Get(save + c.landsAt), "abc") << c.file;
        }
        Event_DispatchAsync();
    }
    EXPECT_FALSE(Exists(root + "/escape.sav"));
    EXPECT_FALSE(Exists(root + "/escape2.sav"));
    EXPECT_FALSE(Exists("/tmp/fw_async_escape.sav"));
}

TEST_F(BufferAsync, MisuseIsReported)
{
    int b = FromText("abcd");
    // Whitespace or slashes in a group name.
    for (const char* name : {"a b", "a\tb", "a\nb", "a\rb", "a/b", "a\\b"}) {
        Call("buffer_async_group_begin", {S(name)});
        EXPECT_EQ(Fatal(), "Group name should not contain whitespace or slash characters.") << name;
        EXPECT_EQ(g_AsyncGroupName, nullptr);
    }
    // One group at a time.
    Call("buffer_async_group_begin", {S("one")});
    Call("buffer_async_group_begin", {S("two")});
    EXPECT_EQ(Fatal(), "only one buffer group at a time");
    EXPECT_STREQ(g_AsyncGroupName, "one");

    // Loads and saves do not mix; the saves are still submitted.
    Call("buffer_save_async", {R(b), S("s.sav"), R(0), R(4)});
    EXPECT_EQ(Real("buffer_load_async", {R(b), S("l.sav"), R(0), R(-1)}), -1.0);
    EXPECT_EQ(Fatal(), "mixing async save and loads in the same group");
    EXPECT_EQ(Pending(g_AsyncLoadItems), 0);
    double id = Real("buffer_async_group_end", {});
    ASSERT_NE(Request((int)id), nullptr);
    EXPECT_EQ(Request((int)id)->m_Save, 1);
    EXPECT_EQ(Fatal(), "");

    // And the other way round.
    Call("buffer_async_group_begin", {S("g")});
    Call("buffer_load_async", {R(b), S("l.sav"), R(0), R(-1)});
    Call("buffer_save_async", {R(b), S("s.sav"), R(0), R(4)});
    EXPECT_EQ(Fatal(), "mixing async save and loads in the same group");
    EXPECT_EQ(Pending(g_AsyncSaveItems), 0);
    id = Real("buffer_async_group_end", {});
    EXPECT_EQ(Request((int)id)->m_Save, 0);

    // An end without a begin, and an empty group (which still closes).
    EXPECT_EQ(Real("buffer_async_group_end", {}), -1.0);
    EXPECT_EQ(Fatal(), "no matching buffer_group_begin");
    Call("buffer_async_group_begin", {S("empty")});
    EXPECT_EQ(Real("buffer_async_group_end", {}), -1.0);
    EXPECT_EQ(Fatal(), "no content in group to save");
    EXPECT_EQ(g_AsyncGroupName, nullptr);

    // Bad ids and regions queue nothing.
    struct Case {
        const char* name;
        double id, offset, size;
        const char* message;
    } cases[] = {
        {"buffer_save_async", 9, 0, 1, "Illegal Buffer Index"},
        {"buffer_load_async", 9, 0, 1, "Illegal Buffer Index"},
        {"buffer_save_async", (double)b, 2, 3, "buffer_save_async: offset and size must lie inside the buffer"},
        {"buffer_save_async", (double)b, -1, 2, "buffer_save_async: offset and size must lie inside the buffer"},
        {"buffer_save_async", (double)b, 0, -1, "buffer_save_async: offset and size must lie inside the buffer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, {R(c.id), S("x.sav"), R(c.offset), R(c.size)}), -1.0) << c.message;
        EXPECT_TRUE(Reported(c.message)) << c.name << " " << c.offset;
        EXPECT_EQ(Pending(g_AsyncSaveItems) + Pending(g_AsyncLoadItems), 0);
    }
    // A file name that is not a string goes through the argument reader.
    Call("buffer_save_async", {R(b), R(1), R(0), R(1)});
    EXPECT_NE(Fatal().find("incorrect type"), std::string::npos);
    EXPECT_EQ(Pending(g_AsyncSaveItems), 0);
}

TEST_F(BufferAsync, GroupOptions)
{
    struct Case {
        const char* option;
        TestValue value;
        double result;
    } cases[] = {
        {"subtitle", S("Saving"), 1}, {"slottitle", S("Slot 1"), 1}, {"showdialog", R(1), 1},
        {"showdialog", R(0), 1},      {"savepadindex", R(2.7), 0},   {"saveslotsize", R(4096), 0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Real("buffer_async_group_option", {S(c.option), c.value}), c.result) << c.option;
        EXPECT_EQ(m_Log.text, "") << c.option;
    }
    EXPECT_EQ(Real("buffer_async_group_option", {S("colour"), R(1)}), 0.0);
    EXPECT_EQ(m_Log.text, "unknown option colour passed to F_BUFFER_Async_Group_Option\n");
    m_Log.text.clear();
    // Options compare exactly.
    EXPECT_EQ(Real("buffer_async_group_option", {S("Subtitle"), S("x")}), 0.0);
    EXPECT_TRUE(Reported("unknown option Subtitle"));
    // Text options need text.
    Call("buffer_async_group_option", {S("subtitle"), R(3)});
    EXPECT_NE(Fatal().find("incorrect type"), std::string::npos);
}

TEST_F(BufferAsync, ExtraSaveLocationsStayInsideTheSaveArea)
{
    SAllowedPath* before = g_SaveAllowedPaths;
    EXPECT_EQ(Real("buffer_async_group_option", {S("temprloc"), S("/tmp")}), 0.0);
    EXPECT_EQ(g_SaveAllowedPaths, before); // refused: outside the save area
    EXPECT_TRUE(Reported("Error! not allowing save with filename"));
    EXPECT_EQ(Real("buffer_async_group_option", {S("temprloc"), S("temp")}), 0.0);
    ASSERT_NE(g_SaveAllowedPaths, before);
    EXPECT_EQ(std::string(g_SaveAllowedPaths->name), save + "/temp");
    EXPECT_EQ(g_SaveAllowedPaths->prefix, 1);
    LoadSave_FreeAllowedPaths(&g_SaveAllowedPaths);
}

} // namespace
