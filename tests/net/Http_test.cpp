// The HTTP client against a real server on the loopback.
#include "HttpTestServer.h"

#include "base/Console.h"
#include "common/CaptureConsole.h"
#include "net/Http_Client.h"
#include "net/Http_Library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>

namespace {

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
    }
    void TearDown() override
    {
        Http_JoinAll();
        while (g_AsyncRequests) Http_DeleteRequest(g_AsyncRequests);
        g_DebugConsole = m_Saved;
    }

    // The newest request (the client links each at the head).
    static HTTP_REQ_CONTEXT_WIN32* Newest() { return static_cast<HTTP_REQ_CONTEXT_WIN32*>(g_AsyncRequests); }

    // Polls as the main thread does once a frame until the request is done.
    static bool WaitDone(HTTP_REQ_CONTEXT* request)
    {
        for (int i = 0; i < 2000; i++) {
            Http_PollThreads();
            if (request->m_State.load() == ASYNC_STATE_DONE) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static std::string Body(HTTP_REQ_CONTEXT* r) { return std::string((const char*)r->m_pData, r->m_Received.load()); }

    static std::string Header(HTTP_REQ_CONTEXT* r, const std::string& name)
    {
        for (const auto& [k, v] : r->m_HeaderPairs)
            if (k == name) return v;
        return "<none>";
    }

    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

std::string Pattern(size_t n)
{
    std::string s(n, 'x');
    for (size_t i = 0; i < n; i++) s[i] = (char)('a' + (i * 7 + i / 251) % 26);
    return s;
}

TEST_F(HttpClientTest, GetDeliversStatusHeadersAndTheWholeBody)
{
    struct Case {
        const char* name;
        size_t size;
        bool contentLength;
        int status;
    } cases[] = {
        {"small with a length", 11, true, 200},
        {"small without a length", 11, false, 200},
        {"larger than the data buffer, with a length", 300000, true, 200},
        {"larger than the data buffer, without a length", 300000, false, 200},
        {"empty", 0, true, 204},
        {"not found", 9, true, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = Pattern(c.size);
        HttpTestServer server([&](const HttpTestRequest&) {
            HttpTestResponse r;
            r.status = c.status;
            r.body = body;
            r.contentLength = c.contentLength;
            r.headers = {"X-Test: one two"};
            return r;
        });
        ASSERT_TRUE(Http_Get(server.Url("/file?x=1").c_str(), nullptr, nullptr, nullptr));
        HTTP_REQ_CONTEXT_WIN32* r = Newest();
        ASSERT_TRUE(WaitDone(r));
        EXPECT_EQ(r->m_Status, c.status);
        EXPECT_EQ(Body(r), body);
        EXPECT_EQ(r->m_ContentLength.load(), c.contentLength ? (int32_t)c.size : -1);
        EXPECT_EQ(Header(r, "X-Test"), "one two");
        EXPECT_EQ(r->m_pError, nullptr);
        ASSERT_EQ(server.Requests().size(), 1u);
        HttpTestRequest seen = server.Requests()[0];
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.path, "/file?x=1");
        EXPECT_EQ(seen.headers["user-agent"], "Fablewick HTTP");
        EXPECT_EQ(seen.headers.count("accept"), 0u); // a GET names no accept types
        Http_DeleteRequest(r);
    }
}

TEST_F(HttpClientTest, PostSendsALongFormBodyWhole)
{
    std::string body = Pattern(200000);
    HttpTestServer server([](const HttpTestRequest& q) {
        HttpTestResponse r;
        r.body = "got " + std::to_string(q.body.size());
        return r;
    });
    ASSERT_TRUE(Http_Post(server.Url("/form").c_str(), body.c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(Body(r), "got 200000");
    HttpTestRequest seen = server.Requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.headers["accept"], "*/*");
}

TEST_F(HttpClientTest, GeneralRequestsSendTheirVerbHeadersAndBody)
{
    struct Case {
        const char* verb;
        const char* body;
        int32_t state; // the state once sent
        const char* accept;
    } cases[] = {
        {"PUT", "{\"a\":1}", 1, "*/*"},
        {"POST", "a=1", HTTP_STATE_POST_SENT, "*/*"},
        {"DELETE", "", 1, "*/*"},
        {"GET", "", HTTP_STATE_GET_SENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse{201, "ok", {}, true, true}; });
        // The script's header claims a longer body than it gives: the length
        // sent is the body's own.
        ASSERT_TRUE(Http_Request(server.Url("/item").c_str(), c.verb, "X-Key: 7\r\nContent-Length: 99\r\n", c.body,
                                 -1, nullptr, nullptr, nullptr));
        HTTP_REQ_CONTEXT_WIN32* r = Newest();
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_EQ(r->m_State.load(), c.state);
        server.Release(1);
        ASSERT_TRUE(WaitDone(r));
        EXPECT_EQ(r->m_Status, 201);
        HttpTestRequest seen = server.Requests().at(0);
        EXPECT_EQ(seen.method, c.verb);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.headers["x-key"], "7");
        if (c.accept) EXPECT_EQ(seen.headers["accept"], c.accept);
        else EXPECT_EQ(seen.headers.count("accept"), 0u);
        Http_DeleteRequest(r);
    }
}

TEST_F(HttpClientTest, ANinthRequestWaitsAndWaitingRequestsStartOldestFirst)
{
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "ok", {}, true, true}; });
    HTTP_REQ_CONTEXT_WIN32* made[10];
    for (int i = 0; i < 10; i++) {
        ASSERT_TRUE(Http_Get(server.Url("/r" + std::to_string(i)).c_str(), nullptr, nullptr, nullptr));
        made[i] = Newest();
    }
    EXPECT_EQ(g_HttpThreads.count, 8);
    EXPECT_EQ(made[8]->m_State.load(), HTTP_STATE_WAIT_GET);
    EXPECT_EQ(made[9]->m_State.load(), HTTP_STATE_WAIT_GET);
    ASSERT_TRUE(server.WaitForRequests(8));

    server.Release(1); // one of the eight ends
    bool started = false;
    for (int i = 0; i < 2000 && !started; i++) {
        Http_PollThreads();
        started = made[8]->m_State.load() != HTTP_STATE_WAIT_GET;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(made[9]->m_State.load(), HTTP_STATE_WAIT_GET);
    ASSERT_TRUE(server.WaitForRequests(9));
    EXPECT_EQ(server.Requests()[8].path, "/r8");

    server.Release(100);
    for (HTTP_REQ_CONTEXT_WIN32* r : made) EXPECT_TRUE(WaitDone(r));
    ASSERT_EQ(server.Requests().size(), 10u);
    EXPECT_EQ(server.Requests()[9].path, "/r9");
    EXPECT_EQ(g_HttpThreads.count, 0);
}

TEST_F(HttpClientTest, AnUnreachableServerGivesAnErrorTextAndStillCompletes)
{
    int port;
    {
        HttpTestServer gone([](const HttpTestRequest&) { return HttpTestResponse{}; });
        port = gone.Port();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    ASSERT_TRUE(Http_Get(url.c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(WaitDone(r));
    ASSERT_NE(r->m_pError, nullptr);
    EXPECT_EQ(std::string(r->m_pError).rfind("HttpSendRequest: ", 0), 0u) << r->m_pError;
    EXPECT_NE(m_Log.text.find(std::string("HttpError:") + r->m_pError + "\n"), std::string::npos) << m_Log.text;
    EXPECT_EQ(r->m_Status, 0); // no answer is never reported as 200
    EXPECT_EQ(r->m_Received.load(), 0);
}

// The transfer library is opened by the first request: where it cannot be
// opened (not installed), every kind of request and a url look-up say so
// in the log and make nothing, and the next request, once it can be opened,
// works as ever.
TEST_F(HttpClientTest, WithoutTheTransferLibraryRequestsFailAndSayWhy)
{
    // This process has not opened it yet (the client opens it only here).
    if (void* already = dlopen(HTTP_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(already);
        GTEST_SKIP() << "an earlier test in this process opened the library";
    }
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "there", {}, true, false}; });
    auto* const standard = g_HttpOpenLibrary_TestSeam;
    g_HttpOpenLibrary_TestSeam = [](const char*) -> void* { return nullptr; };
    const std::string url = server.Url("/x");
    EXPECT_FALSE(Http_Get(url.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(Http_Post(url.c_str(), "a=1", nullptr, nullptr, nullptr));
    EXPECT_FALSE(Http_Request(url.c_str(), "PUT", "", "b", 1, nullptr, nullptr, nullptr));
    SHttpUrlParts parts;
    EXPECT_FALSE(Http_CrackUrl(url.c_str(), &parts));
    EXPECT_EQ(g_AsyncRequests, nullptr);
    EXPECT_FALSE(g_HttpSession);
    EXPECT_NE(m_Log.text.find("InternetOpen: the HTTP library cannot be loaded ("), std::string::npos) << m_Log.text;
    EXPECT_NE(m_Log.text.find("InternetCanonicalizeUrl: the HTTP library cannot be loaded ("), std::string::npos)
        << m_Log.text;
    EXPECT_TRUE(server.Requests().empty());

    g_HttpOpenLibrary_TestSeam = standard;
    ASSERT_TRUE(Http_Get(url.c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r->m_Status, 200);
    EXPECT_EQ(Body(r), "there");
}

TEST_F(HttpClientTest, ShutdownCutsRunningTransfersShort)
{
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "late", {}, true, true}; });
    ASSERT_TRUE(Http_Get(server.Url("/slow").c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(server.WaitForRequests(1));
    Http_Shutdown(); // the server never answers: the transfer must be ended
    EXPECT_EQ(g_HttpThreads.count, 0);
    EXPECT_EQ(r->m_State.load(), ASYNC_STATE_DONE);
    EXPECT_NE(r->m_pError, nullptr);
    EXPECT_EQ(r->m_Received.load(), 0);
}

TEST_F(HttpClientTest, UrlsThatDoNotParseCompleteWithAnErrorText)
{
    for (const char* url : {"http://", "http://[::1/", "https://exa mple.test/"}) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(Http_Get(url, nullptr, nullptr, nullptr));
        HTTP_REQ_CONTEXT_WIN32* r = Newest();
        ASSERT_TRUE(WaitDone(r));
        ASSERT_NE(r->m_pError, nullptr);
        EXPECT_EQ(std::string(r->m_pError).rfind("InternetCanonicalizeUrl: ", 0), 0u) << r->m_pError;
        EXPECT_EQ(r->m_Status, 0);
        Http_DeleteRequest(r);
    }
}

TEST_F(HttpClientTest, UrlPartsAndTheSecureFlag)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        const char* user;
        bool secure;
    } cases[] = {
        {"http://example.test/a/b?x=1&y=2", "example.test", 80, "/a/b?x=1&y=2", nullptr, false},
        {"http://example.test:8080/p", "example.test", 8080, "/p", nullptr, false},
        {"https://example.test/", "example.test", 443, "/", nullptr, true},
        {"http://example.test:443/", "example.test", 443, "/", nullptr, true},
        {"https://example.test:8443/", "example.test", 8443, "/", nullptr, true},
        {"http://who:secret@example.test/", "example.test", 80, "/", "who", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SHttpUrlParts parts;
        ASSERT_TRUE(Http_CrackUrl(c.url, &parts));
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_STREQ(parts.path, c.path);
        if (c.user) EXPECT_STREQ(parts.user, c.user);
        else EXPECT_EQ(parts.user, nullptr);
        EXPECT_EQ(Http_IsSecure(&parts), c.secure);
        parts.Free();
    }
    SHttpUrlParts parts;
    EXPECT_FALSE(Http_CrackUrl("not a url", &parts));
    EXPECT_EQ(parts.host, nullptr);
}

TEST_F(HttpClientTest, AHostWithAPortConnectsToThatPort)
{
    HttpTestServer server([](const HttpTestRequest&) { HttpTestResponse r; r.body = "here"; return r; });
    ASSERT_TRUE(Http_Get(("http://localhost:" + std::to_string(server.Port()) + "/").c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(Body(r), "here");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetched)
{
    // A redirect to another scheme is not followed.
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.status = 302;
        r.headers = {"Location: file:///etc/passwd"};
        return r;
    });
    ASSERT_TRUE(Http_Get(server.Url("/").c_str(), nullptr, nullptr, nullptr));
    HTTP_REQ_CONTEXT_WIN32* r = Newest();
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(Body(r).find("root:"), std::string::npos);
    EXPECT_NE(r->m_pError, nullptr);
}

} // namespace
