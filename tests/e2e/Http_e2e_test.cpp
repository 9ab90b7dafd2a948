// A game that fetches a page from a loopback server: the HTTP event's
// async_load carries the id http_get returned, the status and the body, and
// the map is gone once the event is over.
#include "GameBuilder.h"

#include "common/HangLimit.h"
#include "common/TestPaths.h"
#include "net/HttpTestServer.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include "common/SanitizerBuild.h"

namespace {

TEST(HttpEndToEnd, TheHttpEventShowsTheResultOfTheRequest)
{
    HttpTestServer server([](const HttpTestRequest& q) {
        HttpTestResponse r;
        r.body = q.path == "/json" ? "{\"score\": 12}" : "hello from " + q.path;
        return r;
    });
    e2e::GameBuilder b;
    int obj = b.Object("obj_http");
    b.On(obj, EVENT_CREATE, 0,
         "show_debug_message(\"ftp \" + string(http_get(\"ftp://127.0.0.1/\")));\n"
         "first = http_get(\"" + server.Url("/page") + "\");\n"
         "second = http_get(\"" + server.Url("/json") + "\");\n"
         "seen = 0;\n");
    // A request still receiving when the asynchronous stage looks at it gives
    // a progress event first (status 1, no result yet): whether it does
    // depends on the timing of the transfer, so the game acts on the final
    // event of each request only and checks what the progress events carry.
    b.On(obj, EVENT_OTHER, ev_http,
         "rid = ds_map_find_value(async_load, \"id\");\n"
         "if (ds_map_find_value(async_load, \"status\") == 1) {\n"
         "  if (rid != first && rid != second) show_debug_message(\"progress of an unknown request\");\n"
         "  if (ds_map_exists(async_load, \"result\")) show_debug_message(\"progress with a result\");\n"
         "  exit;\n"
         "}\n"
         "body = ds_map_find_value(async_load, \"result\");\n"
         "if (rid == first) show_debug_message(\"first \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
         " + string(ds_map_find_value(async_load, \"http_status\")) + \" \" + body);\n"
         "if (rid == second) { m = json_decode(body); show_debug_message(\"second \" + string(ds_map_find_value(m, \"score\"))); }\n"
         "seen += 1;\n"
         "if (seen == 2) { global.kept = async_load; room_goto_next(); }\n");
    int room = b.Room("rm_http", std::nullopt);
    b.Place(room, obj);
    b.Room("rm_end", std::string("show_debug_message(\"map after \" + string(ds_exists(global.kept, ds_type_map))); "
                                 "show_debug_message(\"done\");"));
    e2e::RunOutcome r = b.Run();
    EXPECT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    std::vector<std::string> lines = e2e::Lines(r.output);
    std::sort(lines.begin() + 1, lines.begin() + std::min<size_t>(3, lines.size()));
    const std::vector<std::string> expected = {"ftp -1", "first 0 200 hello from /page", "second 12", "map after 0",
                                               "done"};
    EXPECT_EQ(lines, expected) << r.output << r.log;
}

// URLs with spaces and escapes, through every built-in that takes one: each
// request reaches the server with a request line of three parts, a space
// in the path or the query as %20, an escape already there as it was, and
// a letter beyond ASCII as its escaped UTF-8 bytes.
TEST(HttpEndToEnd, SpacesInAUrlAreSentEscaped)
{
    struct Row {
        const char* call;   // the call, with URL standing for the url
        const char* tail;   // what follows the server's address in the url
        const char* line;   // the request line the server reads
    };
    const Row rows[] = {
        {"http_get(URL)", "/a b", "GET /a%20b HTTP/1.1"},
        {"http_get(URL)", "/c%20d", "GET /c%20d HTTP/1.1"},
        {"http_get(URL)", "/e/f g/", "GET /e/f%20g/ HTTP/1.1"},
        {"http_get(URL)", "/q?x=a b&y=c%20d+e", "GET /q?x=a%20b&y=c%20d+e HTTP/1.1"},
        {"http_get(URL)", "/h i?j k#l m", "GET /h%20i?j%20k HTTP/1.1"},
        {"http_get(URL)", "/\u00e9", "GET /%c3%a9 HTTP/1.1"},
        {"http_post_string(URL, \"n=1\")", "/p q", "POST /p%20q HTTP/1.1"},
        {"http_request(URL, \"PUT\", ds_map_create(), \"b\")", "/r s?t u", "PUT /r%20s?t%20u HTTP/1.1"},
        {"http_get_file(URL, \"got.txt\")", "/f g", "GET /f%20g HTTP/1.1"},
    };
    const size_t count = sizeof rows / sizeof rows[0];
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "ok";
        return r;
    });
    std::string create = "done = 0;\n";
    std::vector<std::string> expectedOutput, expectedLines;
    for (size_t i = 0; i < count; i++) {
        std::string call = rows[i].call;
        call.replace(call.find("URL"), 3, "\"" + server.Url(rows[i].tail) + "\"");
        create += "ids[" + std::to_string(i) + "] = " + call + ";\n";
        expectedOutput.push_back("row " + std::to_string(i) + " 0 200");
        expectedLines.push_back(rows[i].line);
    }
    e2e::GameBuilder b;
    int obj = b.Object("obj_http");
    b.On(obj, EVENT_CREATE, 0, create);
    b.On(obj, EVENT_OTHER, ev_http,
         "if (ds_map_find_value(async_load, \"status\") == 1) exit;\n"
         "rid = ds_map_find_value(async_load, \"id\");\n"
         "for (i = 0; i < " + std::to_string(count) + "; i += 1) if (ids[i] == rid)\n"
         "  show_debug_message(\"row \" + string(i) + \" \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
         " + string(ds_map_find_value(async_load, \"http_status\")));\n"
         "done += 1;\n"
         "if (done == " + std::to_string(count) + ") game_end();\n");
    int room = b.Room("rm_http", std::nullopt);
    b.Place(room, obj);
    e2e::RunOutcome r = b.Run();
    EXPECT_TRUE(r.finished) << r.output << r.err;
    std::vector<std::string> output = e2e::Lines(r.output);
    std::sort(output.begin(), output.end());
    std::sort(expectedOutput.begin(), expectedOutput.end());
    EXPECT_EQ(output, expectedOutput) << r.log;
    std::vector<std::string> lines;
    for (const HttpTestRequest& q : server.Requests()) lines.push_back(q.line);
    std::sort(lines.begin(), lines.end());
    std::sort(expectedLines.begin(), expectedLines.end());
    EXPECT_EQ(lines, expectedLines);
    EXPECT_EQ(r.log.find("HttpError:"), std::string::npos) << r.log;
}

// The peak resident memory of a process so far (VmHWM), in kB; -1 when
// it cannot be read.
long PeakKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A large body without a length, whose event reads nothing of it: the text
// result is made from the transfer's own buffer, so the game's memory grows
// by about the body once (the buffer it arrived in), never by copies of it.
TEST(HttpEndToEnd, ALargeBodyBecomesTheResultWithoutCopies)
{
    // Just below a size the transfer's buffer grows to (by half each
    // time, from 128 KB), so that the buffer holds little more than the body.
    constexpr size_t kBody = 80u << 20;
    HttpTestServer server([&](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body.assign(kBody, 'a');
        r.contentLength = false;
        r.hold = true; // answered once the test has measured the game
        return r;
    });
    e2e::GameBuilder b;
    int obj = b.Object("obj_http");
    // The request goes out once the first frames (which set up the
    // drawing) are over, and the memory is measured before the answer once
    // a few hundred frames more have run: the game's settled state.
    b.On(obj, EVENT_CREATE, 0, "steps = 0;\n");
    b.On(obj, EVENT_STEP, ev_step_normal,
         "steps += 1; if (steps == 30) req = http_get(\"" + server.Url("/big") + "\");\n"
         "if (steps == 330) show_debug_message(\"settled\");\n");
    b.On(obj, EVENT_OTHER, ev_http,
         "if (ds_map_find_value(async_load, \"status\") != 1) {\n"
         "  show_debug_message(\"done \" + string(ds_map_find_value(async_load, \"id\") == req) + \" \""
         " + string(ds_map_find_value(async_load, \"status\")) + \" \" + string(ds_map_find_value(async_load, \"http_status\")));\n"
         "  game_end();\n"
         "}\n");
    int room = b.Room("rm_http", std::nullopt);
    b.Place(room, obj);
    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game));
    // A loaded machine may take a while to start the game.
    while (server.Requests().empty() && std::chrono::steady_clock::now() < running.deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(server.Requests().empty()) << "the game made no request";
    // The frames after the request settle the drawing's memory meanwhile.
    while (runner_e2e::Slurp(folder.dir + "/output.log").find("settled") == std::string::npos &&
           std::chrono::steady_clock::now() < running.deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(runner_e2e::Slurp(folder.dir + "/output.log").find("settled"), std::string::npos) << "the game did not run on";
    long before = PeakKb(running.pid);
    ASSERT_GT(before, 0);
    server.Release(1);
    // The whole run's peak, from the kernel once the game has ended.
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < running.deadline) {
        ended = wait4(running.pid, &status, WNOHANG, &usage);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != running.pid) {
        kill(running.pid, SIGKILL);
        waitpid(running.pid, &status, 0);
    }
    ASSERT_EQ(ended, running.pid) << "the game did not end";
    std::string output = runner_e2e::Slurp(folder.dir + "/output.log");
    EXPECT_EQ(e2e::Lines(output), (std::vector<std::string>{"settled", "done 1 0 200"})) << output;
    long grown = usage.ru_maxrss - before;
    if (kMeasuresMemory) {
        EXPECT_LT(grown, (long)(2 * kBody / 1024)) << "peak before the answer " << before << " kB, after "
                                                   << usage.ru_maxrss << " kB";
    }
}

// Eight requests to a server that answers nothing fill its share of
// transfers; a request to another server completes all the same, and each
// stalled transfer ends with a failure event once nothing has come for the
// stall time (shortened here through the test's setting). The first run
// shows the other server's answer while the eight are held for certain: the
// stall time is the hang limit there, and the held server answers only once
// the game has printed that answer. The second run lets the eight stall.
TEST(HttpEndToEnd, StalledTransfersEndAndNeverHoldBackOtherServers)
{
    HttpTestServer stalled([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.hold = true; // answered only when the test releases it
        r.body = "late";
        return r;
    });
    HttpTestServer healthy([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "fresh";
        return r;
    });
    auto game = [&](bool withFresh) {
        std::string create = "done = 0; fresh = -1;\n";
        for (int i = 0; i < 8; i++) create += "http_get(\"" + stalled.Url("/wait" + std::to_string(i)) + "\");\n";
        if (withFresh) create += "fresh = http_get(\"" + healthy.Url("/fresh") + "\");\n";
        e2e::GameBuilder b;
        int obj = b.Object("obj_http");
        b.On(obj, EVENT_CREATE, 0, create);
        b.On(obj, EVENT_OTHER, ev_http,
             "if (ds_map_find_value(async_load, \"status\") == 1) exit;\n"
             "if (ds_map_find_value(async_load, \"id\") == fresh)\n"
             "  show_debug_message(\"fresh \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
             " + ds_map_find_value(async_load, \"result\") + \" after \" + string(done) + \" others\");\n"
             "else\n"
             "  show_debug_message(\"stalled \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
             " + string(ds_map_find_value(async_load, \"http_status\")));\n"
             "done += 1;\n"
             "if (done == " + std::string(withFresh ? "9" : "8") + ") game_end();\n");
        int room = b.Room("rm_http", std::nullopt);
        b.Place(room, obj);
        return b;
    };

    // The eight held, the ninth answered: only then does the held server
    // answer the eight.
    {
        e2e::GameBuilder b = game(true);
        runner_e2e::Folder folder;
        std::string file = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
        setenv("FW_TEST_HTTP_STALL_SECONDS", std::to_string(fwtest::kHangSeconds).c_str(), 1);
        runner_e2e::RunningProgram running =
            runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, file));
        unsetenv("FW_TEST_HTTP_STALL_SECONDS");
        // Until the line comes or the game ends (left to be reaped).
        auto ended = [&] {
            siginfo_t info{};
            return waitid(P_PID, (id_t)running.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        };
        while (runner_e2e::Slurp(folder.dir + "/output.log").find("fresh") == std::string::npos && !ended() &&
               std::chrono::steady_clock::now() < running.deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stalled.Release(8);
        e2e::RunOutcome r = runner_e2e::FinishProgram(running);
        EXPECT_TRUE(r.finished) << r.output << r.err;
        std::vector<std::string> expected = {"fresh 0 fresh after 0 others"};
        expected.insert(expected.end(), 8, "stalled 0 200");
        EXPECT_EQ(e2e::Lines(r.output), expected) << r.output << r.log;
    }

    // The eight stall.
    {
        e2e::GameBuilder b = game(false);
        setenv("FW_TEST_HTTP_STALL_SECONDS", "5", 1);
        e2e::RunOutcome r = b.Run();
        unsetenv("FW_TEST_HTTP_STALL_SECONDS");
        EXPECT_TRUE(r.finished) << r.output << r.err;
        EXPECT_EQ(e2e::Lines(r.output), std::vector<std::string>(8, "stalled -1 0")) << r.output << r.log;
        EXPECT_NE(r.log.find("HttpError:"), std::string::npos) << r.log;
    }
}

// Whether the running process has a library whose file name holds name
// mapped, from its memory map.
bool Maps(pid_t pid, const std::string& name)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// The transfer library and the libraries it pulls in are loaded by a game's
// first request, not at start-up: a game running without HTTP has none of
// them mapped, and the request made later still reaches the server and
// gives its HTTP event.
TEST(HttpEndToEnd, TheFirstRequestLoadsTheTransferLibraryAndStillGivesItsEvent)
{
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestResponse r;
        r.body = "late";
        r.hold = true; // answered once the test has looked at the game
        return r;
    });
    e2e::GameBuilder b;
    int obj = b.Object("obj_http");
    b.On(obj, EVENT_CREATE, 0, "asked = false; said = false;\n");
    // The request goes out once the test has seen the game run without it.
    b.On(obj, EVENT_STEP, ev_step_normal,
         "if (!said) { show_debug_message(\"running\"); said = true; }\n"
         "if (!asked && file_exists(\"go\")) { asked = true; req = http_get(\"" + server.Url("/late") + "\"); }\n");
    b.On(obj, EVENT_OTHER, ev_http,
         "if (ds_map_find_value(async_load, \"status\") == 1) exit;\n"
         "show_debug_message(\"done \" + string(ds_map_find_value(async_load, \"id\") == req) + \" \""
         " + string(ds_map_find_value(async_load, \"status\")) + \" \" + ds_map_find_value(async_load, \"result\"));\n"
         "game_end();\n");
    int room = b.Room("rm_http", std::nullopt);
    b.Place(room, obj);
    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game));
    while (runner_e2e::Slurp(folder.dir + "/output.log").find("running") == std::string::npos &&
           std::chrono::steady_clock::now() < running.deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(runner_e2e::Slurp(folder.dir + "/output.log").find("running"), std::string::npos) << "the game did not run";
    // The map is read while the game runs its steps (it ends only after the
    // answer, which the server holds back until released below).
    EXPECT_TRUE(Maps(running.pid, "libc.so")) << "no memory map of the running game";
    EXPECT_FALSE(Maps(running.pid, "libcurl")) << "the transfer library was loaded at start-up";
    EXPECT_FALSE(Maps(running.pid, "libssl")) << "the TLS library was loaded at start-up";
    folder.Put("go", std::vector<uint8_t>{'1'});
    while (server.Requests().empty() && std::chrono::steady_clock::now() < running.deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(server.Requests().empty()) << "the game made no request";
    EXPECT_TRUE(Maps(running.pid, "libcurl"));
    server.Release(1);
    e2e::RunOutcome r = runner_e2e::FinishProgram(running);
    EXPECT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(e2e::Lines(r.output), (std::vector<std::string>{"running", "done 1 0 late"})) << r.output << r.log;
}

} // namespace
