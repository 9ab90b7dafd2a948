// A small game written with a few calls, for the end-to-end tables: objects
// with events held as source text, rooms with creation code and instances.
// Every test row builds one such game, runs the runner on it headless and
// compares what the scripts printed with the lines it expects.
#pragma once

#include "runner/RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using runner_e2e::RunOutcome;

// Rooms run fast so that a game of a few steps ends at once.
constexpr int32_t kFastRoomSpeed = 1000;

class GameBuilder {
public:
    GameBuilder() { game.general->roomOrder.clear(); }

    // A new object; its index is the return value.
    int32_t Object(const std::string& name, int32_t parent = -100, int32_t depth = 0, bool persistent = false)
    {
        fwpack::Object o;
        o.name = name;
        o.parent = parent;
        o.depth = depth;
        o.persistent = persistent;
        game.objects.push_back(o);
        return (int32_t)game.objects.size() - 1;
    }

    GameBuilder& On(int32_t object, uint32_t type, int32_t subtype, const std::string& source)
    {
        fwpack::ObjectEvent e;
        e.type = type;
        e.subtype = subtype;
        e.code.source = source;
        game.objects[(size_t)object].events.push_back(e);
        return *this;
    }

    // A new room, entered in index order; without creation code the
    // headless run does not end in it, so some script must leave it.
    int32_t Room(const std::string& name, std::optional<std::string> code, bool persistent = false)
    {
        fwpack::Room r;
        r.name = name;
        r.speed = kFastRoomSpeed;
        r.persistent = persistent;
        r.code.source = std::move(code);
        game.rooms.push_back(r);
        game.general->roomOrder.push_back((uint32_t)game.rooms.size() - 1);
        return (int32_t)game.rooms.size() - 1;
    }

    // A 200 x 100 room with views on whose view 0 shows the left half
    // (100 x 100) in a 200 x 200 port: the half is drawn at twice its size.
    int32_t HalfViewRoom(const std::string& name)
    {
        const int32_t room = Room(name, std::nullopt);
        fwpack::Room& r = game.rooms[(size_t)room];
        r.width = 200;
        r.height = 100;
        r.flags = 1;  // views on
        fwpack::RoomView v;
        v.visible = true;
        v.xview = 0, v.yview = 0, v.wview = 100, v.hview = 100;
        v.xport = 0, v.yport = 0, v.wport = 200, v.hport = 200;
        r.views.push_back(v);
        return room;
    }

    // Places an instance in a room; ids are handed out from 100001 upward.
    fwpack::RoomInstance& Place(int32_t room, int32_t object, int32_t x = 0, int32_t y = 0,
                                std::optional<std::string> code = std::nullopt)
    {
        fwpack::RoomInstance i;
        i.object = object;
        i.x = x;
        i.y = y;
        i.id = ++lastId;
        i.code.source = std::move(code);
        game.general->lastInstanceId = lastId;
        auto& list = game.rooms[(size_t)room].instances;
        list.push_back(i);
        return list.back();
    }

    // A new timeline with moments of (time, source text); its index is the
    // return value.
    int32_t TimeLine(const std::string& name, const std::vector<std::pair<int32_t, std::string>>& moments)
    {
        fwpack::TimeLine t;
        t.name = name;
        for (const auto& [time, source] : moments) {
            fwpack::TimeLineMoment m;
            m.time = time;
            m.code.source = source;
            t.moments.push_back(m);
        }
        game.timelines.push_back(t);
        return (int32_t)game.timelines.size() - 1;
    }

    // A new script with source text; its index is the return value (it is
    // called by name, as function 100000 + index).
    int32_t Script(const std::string& name, const std::string& source)
    {
        fwpack::Script s;
        s.name = name;
        s.code.source = source;
        game.scripts.push_back(s);
        return (int32_t)game.scripts.size() - 1;
    }

    // Runs the game headless; extra arguments follow the runner's own, `env`
    // changes its environment.
    RunOutcome Run(const std::vector<std::string>& extra = {}, const std::vector<runner_e2e::EnvChange>& env = {})
    {
        return RunWith(true, extra, env);
    }

    // Runs the game with its window (no -headless); the game must end itself.
    // `env` changes the runner's environment (a display to show it on).
    RunOutcome RunInWindow(const std::vector<std::string>& extra = {}, const std::vector<runner_e2e::EnvChange>& env = {})
    {
        return RunWith(false, extra, env);
    }

    fwpack::Game game;
    int32_t lastId = 100000;

private:
    RunOutcome RunWith(bool headless, const std::vector<std::string>& extra,
                       const std::vector<runner_e2e::EnvChange>& env = {})
    {
        runner_e2e::Folder folder;
        std::vector<uint8_t> bytes;
        std::string error;
        RunOutcome none;
        if (!fwpack::BuildDataFile(game, &bytes, &error)) {
            ADD_FAILURE() << "data file not written: " << error;
            return none;
        }
        const std::string file = folder.Put("game.win", bytes);
        std::vector<std::string> args = headless ? runner_e2e::GameArgs(folder.dir, file, extra)
                                                 : runner_e2e::WindowGameArgs(folder.dir, file, extra);
        return runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir, args, env);
    }
};

// One row of a table: a name, the game it builds and the lines the scripts
// print, in order.
struct GameCase {
    const char* name;
    void (*build)(GameBuilder&);
    std::vector<std::string> expected;
    const char* skip = nullptr;  // a reason to skip the row, or null
    // The error the tree executor stops with where it refuses what the row
    // does (e.g. array indices of 32000 and more), or null when it must print
    // the same lines as the interpreter.
    const char* treeRefuses = nullptr;
};

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Builds and runs a row's game and checks that it ended by itself with exit
// code 0 and printed exactly the expected lines. The game then runs again
// on the tree executor (-oldexec), which must end the same way and print
// the same lines, line by line.
inline void RunCase(const GameCase& c)
{
    if (c.skip) GTEST_SKIP() << c.skip;
    GameBuilder b;
    c.build(b);
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << "the game did not end by itself\n" << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), c.expected) << r.output << r.err;

    RunOutcome tree = b.Run({"-oldexec"});
    ASSERT_TRUE(tree.finished) << "-oldexec: the game did not end by itself\n" << tree.output << tree.err;
    if (c.treeRefuses) {
        EXPECT_NE(tree.output.find(c.treeRefuses), std::string::npos) << "-oldexec\n" << tree.output << tree.err;
        return;
    }
    EXPECT_EQ(tree.exitCode, r.exitCode) << "-oldexec\n" << tree.err << tree.log;
    EXPECT_EQ(Lines(tree.output), Lines(r.output)) << "-oldexec\n" << tree.output << tree.err << tree.log;
}

inline std::string CaseName(const ::testing::TestParamInfo<GameCase>& info) { return info.param.name; }

} // namespace e2e
