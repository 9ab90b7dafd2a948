// A game that fetches a page from a loopback server: the HTTP event's
// async_load carries the id http_get returned, the status and the body, and
// the map is gone once the event is over.
#include "GameBuilder.h"

#include "net/HttpTestServer.h"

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
    b.On(obj, e2e::EV_CREATE, 0,
         "show_debug_message(\"ftp \" + string(http_get(\"ftp://127.0.0.1/\")));\n"
         "first = http_get(\"" + server.Url("/page") + "\");\n"
         "second = http_get(\"" + server.Url("/json") + "\");\n"
         "seen = 0;\n");
    // A request still receiving when the asynchronous stage looks at it gives
    // a progress event first (status 1, no result yet): whether it does
    // depends on the timing of the transfer, so the game acts on the final
    // event of each request only and checks what the progress events carry.
    b.On(obj, e2e::EV_OTHER, 62,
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

} // namespace
