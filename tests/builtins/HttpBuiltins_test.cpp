// The HTTP built-ins against a loopback server: the ids they return, the
// result maps of their completion callbacks, bodies from and into buffers,
// and downloads into the save area.
#include "net/HttpTestServer.h"

#include "base/Buffer.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "builtins/BuiltinCall.h"
#include "base/DS_Tables.h"
#include "builtins/net/Function_Http.h"
#include "net/Http_Client.h"

#include <ftw.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Each test runs with the HTTP built-ins registered and with the game and save folders moved into
// a fresh temporary directory, so paths resolve there and are removed afterwards.
class HttpBuiltinTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        File_RegisterHttpFunctions();
        // mkdtemp fills in the XXXXXX in place and returns null on failure, which the ASSERT turns
        // into a stopped set-up.
        char tmpl[] = "/tmp/fw_httpbuiltins_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Root = tmpl;
        mkdir((m_Root + "/game").c_str(), 0777);
        mkdir((m_Root + "/save").c_str(), 0777);
        LoadSave_SetFoldersForTest((m_Root + "/game/").c_str(), (m_Root + "/save/").c_str());
    }
    void TearDown() override
    {
        // Worker threads are joined before the request list is torn down. Complete already deletes
        // each request it finishes, so the loop frees only requests a test left behind.
        Http_JoinAll();
        while (g_AsyncRequests) Http_DeleteRequest(g_AsyncRequests);
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        // FTW_DEPTH visits a directory's contents before the directory itself, so std::remove
        // deletes the files first and then the emptied folders. FTW_PHYS keeps the walk from
        // following symbolic links.
        nftw(m_Root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
        BuiltinTest::TearDown();
    }

    struct Result {
        // subtype stays -1 when no request has the id, because Complete then returns before
        // running the callback.
        int32_t subtype = -1;
        std::map<std::string, std::string> fields; // every value as text
        std::map<std::string, std::string> headers;
    };

    // Waits until the request of that id is done, runs its completion
    // callback as the asynchronous stage does, and reads the result map.
    Result Complete(double id)
    {
        Result out;
        HTTP_REQ_CONTEXT* request = nullptr;
        // The loop does not stop at a match, so if two entries carried the id, the last one in the
        // list would be taken.
        for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext)
            if (p->m_Id == (int32_t)id) request = p;
        EXPECT_NE(request, nullptr);
        if (!request) return out;
        // This polls at most 2000 times with 5 ms sleeps, about ten seconds. Http_PollThreads is
        // called on each pass while the request is not yet at ASYNC_STATE_DONE.
        for (int i = 0; i < 2000 && request->m_State.load() != ASYNC_STATE_DONE; i++) {
            Http_PollThreads();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(request->m_State.load(), ASYNC_STATE_DONE);
        // The header map is built before the callback runs, so the result map can carry
        // response_headers.
        request->BuildHeaderMap();
        int32_t map = -1;
        // The callback stores a new map index in map and returns the event subtype.
        out.subtype = request->m_pProcess(request, request->m_pUser, &map);
        out.fields = MapText(map);
        auto headers = out.fields.find("response_headers");
        // response_headers holds the index of a second map, turned into text by MapText, so it is
        // parsed back with atoi and read the same way.
        if (headers != out.fields.end()) out.headers = MapText(std::atoi(headers->second.c_str()));
        DS_MapDestroy(map);
        // Deleting the request here means TearDown's loop does not meet it again.
        Http_DeleteRequest(request);
        return out;
    }

    static std::map<std::string, std::string> MapText(int32_t index)
    {
        std::map<std::string, std::string> fields;
        CDS_Map* m = DS_MapFromIndex(index);
        if (!m) return fields;
        for (SMapEntry* e = m->FindFirst(); e; e = m->FindNext(&e->m_Key)) {
            std::string key = e->m_Key.str ? e->m_Key.str : "";
            // A null string pointer is read as empty. Numbers are cast to long long, so 12.7 would
            // read "12".
            if (SValue_IsString(&e->m_Value)) fields[key] = e->m_Value.str ? e->m_Value.str : "";
            else fields[key] = std::to_string((long long)e->m_Value.val);
        }
        return fields;
    }

    std::string m_Root;
};

HttpTestResponse Echo(const HttpTestRequest& q)
{
    HttpTestResponse r;
    // The server echoes the request as "METHOD path [body]", for example "GET /a []" for a GET of
    // /a with no body.
    r.body = q.method + " " + q.path + " [" + q.body + "]";
    r.headers = {"X-Echo: yes"};
    // The lookup is by the lower-case name: a request sent with X-Key 7 reads back with " key=7"
    // appended.
    auto k = q.headers.find("x-key");
    if (k != q.headers.end()) r.body += " key=" + k->second;
    return r;
}

TEST_F(HttpBuiltinTest, UrlsOtherThanHttpOrHttpsStartNothing)
{
    struct Case {
        const char* name;
        TestValue url;
    } cases[] = {
        {"ftp", S("ftp://127.0.0.1/file")},
        {"upper case scheme", S("HTTP://127.0.0.1/")},
        {"file", S("file:///etc/passwd")},
        {"no scheme", S("127.0.0.1/")},
        {"a real", R(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of the four starters refuses the URL with -1 and queues nothing. This holds for
        // other schemes, an upper-case HTTP, a bare host and a number given in place of the URL.
        EXPECT_EQ(Real("http_get", {c.url}), -1);
        EXPECT_EQ(Real("http_post_string", {c.url, S("a=1")}), -1);
        EXPECT_EQ(Real("http_get_file", {c.url, S("f.txt")}), -1);
        EXPECT_EQ(Real("http_request", {c.url, S("GET"), R(-1), S("")}), -1);
        EXPECT_EQ(g_AsyncRequests, nullptr);
    }
}

TEST_F(HttpBuiltinTest, TextResultsCarryTheIdStatusHeadersAndBody)
{
    HttpTestServer server(Echo);
    double first = Real("http_get", {S(server.Url("/a").c_str())});
    double second = Real("http_post_string", {S(server.Url("/b").c_str()), S("x=1&y=2")});
    EXPECT_GE(first, 0);
    // Ids are handed out in sequence, so the second request gets the first id plus one.
    EXPECT_EQ(second, first + 1);

    Result a = Complete(first);
    // A text result has no contentLength entry. The body is in the result field, and the headers
    // come through the nested map.
    EXPECT_EQ(a.subtype, 62);
    EXPECT_EQ(a.fields["id"], std::to_string((int)first));
    EXPECT_EQ(a.fields["url"], server.Url("/a"));
    EXPECT_EQ(a.fields["result"], "GET /a []");
    EXPECT_EQ(a.fields["http_status"], "200");
    EXPECT_EQ(a.fields["status"], "0");
    EXPECT_EQ(a.fields.count("contentLength"), 0u);
    EXPECT_EQ(a.headers["X-Echo"], "yes");

    Result b = Complete(second);
    EXPECT_EQ(b.fields["result"], "POST /b [x=1&y=2]");
}

TEST_F(HttpBuiltinTest, ARequestWithAnEmptyBufferFillsIt)
{
    HttpTestServer server(Echo);
    int buffer = BufferTable_Create(4, eBuffer_Grow, 1);
    TestValue headers(-1.0);
    // A header argument of -1 means no header map. The empty growable buffer receives the body
    // instead of the result text.
    double id = Real("http_request", {S(server.Url("/into").c_str()), S("GET"), headers, R(buffer)});
    ASSERT_GE(id, 0);
    Result r = Complete(id);
    std::string expected = "GET /into []";
    // With a buffer, result, contentLength and sizeDownloaded all hold the body length, which is
    // 12 for "GET /into []". The buffer's position ends after those 12 bytes.
    EXPECT_EQ(r.fields["contentLength"], std::to_string(expected.size()));
    EXPECT_EQ(r.fields["sizeDownloaded"], std::to_string(expected.size()));
    EXPECT_EQ(r.fields["result"], std::to_string(expected.size()));
    IBuffer* b = BufferTable_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPosition(), (int)expected.size());
    EXPECT_EQ(std::string((const char*)b->GetData(), expected.size()), expected);
    EXPECT_EQ(b->m_Spare, 0); // the buffer can be deleted again
}

TEST_F(HttpBuiltinTest, ABufferWithDataIsSentAsTheBody)
{
    HttpTestServer server(Echo);
    struct Case {
        const char* name;
        const char* contentLength; // header entry, or none
        const char* expected;
    } cases[] = {
        {"the bytes written so far", nullptr, "PUT /up [hello] key=7"},
        {"the length the header names", "3", "PUT /up [hel] key=7"},
        {"a length past the buffer is cut to it", "4096", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed 16-byte buffer gets "hello" written, so its position is 5 while its size is 16.
        int buffer = BufferTable_Create(16, eBuffer_Fixed, 1);
        BufferTable_Get(buffer)->WriteBytes("hello", 1, 5);
        int32_t map = DS_MapCreate();
        // The numeric header value 7 is sent as text, which Echo reports as key=7.
        DS_MapFromIndex(map)->AddPair("X-Key", 7, nullptr);
        // A Content-Length entry decides how much of the buffer is sent. Without one, the 5
        // written bytes go; "3" sends "hel"; "4096" is cut to the 16-byte buffer, which is checked
        // on the server's record of the request.
        if (c.contentLength) DS_MapFromIndex(map)->AddPair("Content-Length", 0, c.contentLength);
        double id = Real("http_request", {S(server.Url("/up").c_str()), S("PUT"), R(map), R(buffer)});
        ASSERT_GE(id, 0);
        Result r = Complete(id);
        if (c.expected) EXPECT_EQ(r.fields["result"], c.expected);
        else EXPECT_EQ(server.Requests().back().body.size(), 16u);
        BufferTable_Delete(buffer);
    }
}

TEST_F(HttpBuiltinTest, RequestsThatCannotBeMadeReturnMinusOne)
{
    HttpTestServer server(Echo);
    std::string url = server.Url("/");
    TestValue noMap(-1.0);
    TestValue undefinedBody;
    undefinedBody.v.kind = VALUE_UNDEFINED;
    // Each call returns -1 with nothing queued: buffer 4000 does not exist, the body is undefined,
    // the method is a number, and the file name climbs out of the save area.
    EXPECT_EQ(Real("http_request", {S(url.c_str()), S("GET"), noMap, R(4000)}), -1); // no such buffer
    EXPECT_EQ(Real("http_request", {S(url.c_str()), S("GET"), noMap, undefinedBody}), -1);
    EXPECT_EQ(Real("http_request", {S(url.c_str()), R(1), noMap, S("")}), -1); // no method text
    EXPECT_EQ(Real("http_get_file", {S(url.c_str()), S("../../outside.txt")}), -1);
    EXPECT_EQ(g_AsyncRequests, nullptr);
}

// The header map is named by a number: any other kind is the argument-type
// error (a text is not read as a number).
TEST_F(HttpBuiltinTest, TheHeaderMapIdIsANumber)
{
    g_RuntimeErrorRaised = false;
    // The text "0" in the header-map slot raises the argument-type error shown below. The flag and
    // the error state are cleared afterwards so later tests start clean.
    EXPECT_EQ(Real("http_request", {S("ftp://127.0.0.1/"), S("GET"), S("0"), S("")}), -1);
    EXPECT_EQ(g_RuntimeErrorRaised ? std::string(g_RuntimeErrorText) : "",
              "http_request argument 3 incorrect type expecting a Number");
    g_RuntimeErrorRaised = false;
    Code_Error_ResetState();
}

TEST_F(HttpBuiltinTest, DownloadsGoToTheSaveArea)
{
    HttpTestServer server(Echo);
    // The file name is taken relative to the save folder, subfolder included. The result field
    // holds the full path that was written.
    double id = Real("http_get_file", {S(server.Url("/f").c_str()), S("sub/got.txt")});
    ASSERT_GE(id, 0);
    Result r = Complete(id);
    std::string path = m_Root + "/save/sub/got.txt";
    EXPECT_EQ(r.fields["result"], path);
    EXPECT_EQ(r.fields["status"], "0");
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), "GET /f []");
}

TEST_F(HttpBuiltinTest, ADownloadThatReceivesNothingReportsFailure)
{
    int port;
    {
        // The server is destroyed at the end of this block, so its port is closed and both
        // requests below fail to connect.
        HttpTestServer gone(Echo);
        port = gone.Port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    double text = Real("http_get", {S(url.c_str())});
    double file = Real("http_get_file", {S(url.c_str()), S("never.txt")});
    Result t = Complete(text);
    // The failed text request gives status -1, an empty result and http_status 0. The failed
    // download leaves no file behind.
    EXPECT_EQ(t.fields["status"], "-1");
    EXPECT_EQ(t.fields["result"], "");
    EXPECT_EQ(t.fields["http_status"], "0");
    Result f = Complete(file);
    EXPECT_EQ(f.fields["status"], "-1");
    struct stat st;
    EXPECT_NE(stat((m_Root + "/save/never.txt").c_str(), &st), 0);
}

// A body that ends before the length its server announced (the connection
// closed, or the transfer stalled) is a failure, whatever part of it came.
TEST_F(HttpBuiltinTest, ABodyCutShortReportsFailure)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "0123456789";
        // The server's own Content-Length is switched off, and a claimed length of 100 is sent
        // with only ten bytes of body.
        r.contentLength = false;
        r.headers = {"Content-Length: 100"};
        return r;
    });
    Result t = Complete(Real("http_get", {S(server.Url("/cut").c_str())}));
    // The transfer counts as failed with status -1, even though the status line said 200.
    EXPECT_EQ(t.fields["status"], "-1");
    EXPECT_EQ(t.fields["http_status"], "200");
}

TEST_F(HttpBuiltinTest, HeaderTextFromAMap)
{
    int32_t map = DS_MapCreate();
    DS_MapFromIndex(map)->AddPair("Content-Length", 0, "12");
    int32_t length = 0;
    // The map becomes one "Name: value\r\n" line per entry. length receives the Content-Length
    // value, 12, read from the map.
    char* text = Http_BuildHeaderText(map, &length);
    EXPECT_STREQ(text, "Content-Length: 12\r\n");
    EXPECT_EQ(length, 12);
    MemoryManager_Free(text);
    // An index that names no map yields an empty text, which must still be freed, and a length of
    // -1.
    text = Http_BuildHeaderText(map + 1000, &length);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, -1);
    MemoryManager_Free(text);
}

} // namespace
