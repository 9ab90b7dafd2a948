// Tables of script cases run in one headless game: every case is one line of
// source text that does its work and prints a marker line "@label" followed
// by the value under test, printed by show_debug_message itself. The test
// reads back, for each label, the line after its marker, so other output of
// the run (error reports, event lines) does not disturb the comparison.
#pragma once

#include "runner/RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vars_e2e {

using runner_e2e::Folder;
using runner_e2e::RunGame;
using runner_e2e::RunOutcome;

struct Case {
    const char* label;     // unique, no spaces
    const char* code;      // statements run before the read ("" for none)
    const char* read;      // expression whose text form is printed
    const char* expected;  // the line show_debug_message prints for it
};

// The source text of a table: one line per case.
inline std::string TableSource(const std::vector<Case>& cases)
{
    std::string text;
    for (const Case& c : cases) {
        text += c.code;
        if (*c.code) text += "; ";
        text += "show_debug_message(\"@";
        text += c.label;
        text += "\"); show_debug_message(";
        text += c.read;
        text += ");\n";
    }
    return text;
}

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

// The line printed after "@label", or a note when the marker is missing.
inline std::string ValueAfter(const std::vector<std::string>& lines, const std::string& label)
{
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == "@" + label) return i + 1 < lines.size() ? lines[i + 1] : "<end of output>";
    return "<no line for " + label + ">";
}

// The last table game's run on the tree executor (-oldexec).
inline RunOutcome g_TreeRun;

// Checks each case's line in one run; `mode` names the run in messages.
inline void ExpectLines(const RunOutcome& run, const std::vector<Case>& cases, const char* mode = "")
{
    std::vector<std::string> lines = Lines(run.output);
    bool same = true;
    for (const Case& c : cases) {
        std::string got = ValueAfter(lines, c.label);
        EXPECT_EQ(got, c.expected) << mode << "case " << c.label << ": " << c.code << " / " << c.read;
        same = same && got == c.expected;
    }
    if (!same) ADD_FAILURE() << mode << "output of the run:\n" << run.output << "\nerrors:\n" << run.err;
}

// Checks each case's line in the run, and in the same game's run on the
// tree executor, which must print the same values.
inline void ExpectTable(const RunOutcome& r, const std::vector<Case>& cases)
{
    ExpectLines(r, cases);
    ExpectLines(g_TreeRun, cases, "-oldexec: ");
}

// Runs a game and builds it first; fails the test when it cannot be written.
// The game runs a second time on the tree executor (kept in g_TreeRun).
inline RunOutcome RunTableGame(const fwpack::Game& game, Folder& folder, const std::vector<std::string>& extra = {})
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(game, &bytes, &error)) << error;
    std::string path = folder.Put("game.win", bytes);
    std::vector<std::string> tree = extra;
    tree.push_back("-oldexec");
    g_TreeRun = RunGame(folder.dir, path, tree);
    return RunGame(folder.dir, path, extra);
}

// A game of one room holding one instance of one object (obj_probe, id
// 100001, at 10,20); the room's creation code and the instance's creation
// code are the texts given (empty: none). A headless run ends after the
// room's creation code, so the room always has some.
inline fwpack::Game ProbeGame(const std::string& roomCode, const std::string& instanceCode)
{
    fwpack::Game g;
    g.general->roomOrder = {0};
    fwpack::Object probe;
    probe.name = "obj_probe";
    g.objects.push_back(probe);
    fwpack::Room room;
    room.name = "rm_probe";
    room.code.source = roomCode.empty() ? "show_debug_message(\"<room end>\");" : roomCode;
    fwpack::RoomInstance inst;
    inst.x = 10;
    inst.y = 20;
    inst.id = 100001;
    if (!instanceCode.empty()) inst.code.source = instanceCode;
    room.instances.push_back(inst);
    g.rooms.push_back(room);
    return g;
}

// Runs a table in the probe instance's creation code, on both executors,
// and checks that the game ended by itself with exit code 0 and printed
// each case's line; the run is returned for further checks.
inline RunOutcome RunProbeTable(const std::vector<Case>& cases)
{
    Folder folder;
    RunOutcome r = RunTableGame(ProbeGame("", TableSource(cases)), folder);
    if (!r.finished) {
        ADD_FAILURE() << "the game did not end by itself\n" << r.output << r.err;
        return r;
    }
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    ExpectTable(r, cases);
    return r;
}

} // namespace vars_e2e
