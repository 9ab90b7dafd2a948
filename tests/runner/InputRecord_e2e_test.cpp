// Recording and playing back input with the built runner: a game whose
// events react to the keyboard and the mouse, run headless in its own
// process. A record file written here in the frame format drives a playback
// run step by step; a run recorded with -record and then played back with
// -playback prints the same lines, step for step.
#include "DataFileWriter.h"
#include "RunnerProcess.h"
#include "script/Event_Types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace runner_e2e;

constexpr int kFrameSize = 3034;
constexpr int kSteps = 12;

// One step's input as a record frame holds it (little-endian, fixed offsets).
struct Frame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kFrameSize, 0);
    void Put16(int at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
    void Put32(int at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
    void LastChar(char16_t c) { Put16(0, c); }
    void Text(const std::string& ascii)
    {
        for (size_t i = 0; i < ascii.size(); ++i) Put16(2 + 2 * (int)i, (uint8_t)ascii[i]);
    }
    void LastKey(int k) { Put32(2052, k); }
    void Key(int k) { Put32(2056, k); }
    void Held(int k) { bytes[2060 + k] = 1; }
    void Released(int k) { bytes[2316 + k] = 1; }
    void Pressed(int k) { bytes[2572 + k] = 1; }
    void MouseLast(int b) { Put32(2828, b); }
    void Mouse(int b) { Put32(2868, b); }
    void MouseHeld(int b) { bytes[2908 + b - 1] = 1; }
    std::string Read16(int at) const
    {
        std::string s;
        for (int i = at;; i += 2) {
            uint16_t u;
            std::memcpy(&u, &bytes[i], 2);
            if (u == 0) return s;
            s += (char)u;
        }
    }
    int32_t Read32(int at) const
    {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
};

// The game: one instance that prints what it sees of the input each step
// and through its key events, and after kSteps steps goes to the last room,
// whose creation code ends the headless run. With `generate` it also makes
// input of its own between steps (text, last key, last character), which
// goes through the pending state like the window's events do.
std::vector<uint8_t> InputGame(bool generate)
{
    fwpack::Game g;
    g.general->roomOrder = {0, 1};
    fwpack::Object o;
    o.name = "obj_input";
    auto event = [&](uint32_t type, int32_t subtype, std::string code) {
        fwpack::ObjectEvent e;
        e.type = type;
        e.subtype = subtype;
        e.code.source = std::move(code);
        o.events.push_back(e);
    };
    event(EVENT_CREATE, 0, std::string("steps = 0; generate = ") + (generate ? "1" : "0") + ";");
    event(EVENT_STEP, ev_step_normal,
          "steps += 1;"
          "show_debug_message(\"step \" + string(steps) + \" key \" + string(keyboard_key) + \" last \" +"
          "  string(keyboard_lastkey) + \" char [\" + keyboard_lastchar + \"] text [\" + keyboard_string +"
          "  \"] mouse \" + string(mouse_button) + \" \" + string(mouse_lastbutton));"
          "if (generate) {"
          "  keyboard_string = \"typed \" + string(steps);"
          "  keyboard_lastkey = 60 + steps;"
          "  keyboard_lastchar = chr(97 + steps);"
          "}"
          "if (steps >= " + std::to_string(kSteps) + ") room = rm_end;");
    event(EVENT_KEYBOARD, 65, "show_debug_message(\"hold A \" + string(steps + 1));");
    event(EVENT_KEYPRESS, 65, "show_debug_message(\"press A \" + string(steps + 1));");
    event(EVENT_KEYRELEASE, 65, "show_debug_message(\"release A \" + string(steps + 1));");
    event(EVENT_KEYPRESS, 66, "show_debug_message(\"press B \" + string(steps + 1));");
    event(EVENT_KEYRELEASE, 66, "show_debug_message(\"release B \" + string(steps + 1));");
    g.objects.push_back(o);
    fwpack::Room play;
    play.name = "rm_play";
    play.speed = 120;
    fwpack::RoomInstance inst;
    inst.object = 0;
    play.instances = {inst};
    fwpack::Room end;
    end.name = "rm_end";
    end.code.source = "show_debug_message(\"end\");";
    g.rooms = {play, end};
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(g, &bytes, &error)) << error;
    return bytes;
}

std::vector<Frame> ReadFrames(const std::string& path)
{
    std::string data = Slurp(path);
    std::vector<Frame> frames(data.size() / kFrameSize);
    for (size_t i = 0; i < frames.size(); ++i)
        std::memcpy(frames[i].bytes.data(), data.data() + i * kFrameSize, kFrameSize);
    EXPECT_EQ(data.size() % kFrameSize, 0u) << "a frame cut short";
    return frames;
}

void WriteFrames(const std::string& path, const std::vector<Frame>& frames)
{
    std::vector<uint8_t> all;
    for (const Frame& f : frames) all.insert(all.end(), f.bytes.begin(), f.bytes.end());
    std::string error;
    ASSERT_TRUE(fwpack::WriteFile(path, all, &error)) << error;
}

TEST(InputRecordEndToEnd, AWrittenRecordFileDrivesTheGameStepByStep)
{
    Folder folder;
    std::string game = folder.Put("game.win", InputGame(false));
    // Steps 3-5 hold A (pressed in 3, released in 6); B is tapped between
    // steps 6 and 7; the left button is down in steps 4-6; every step has
    // its own text, last key and last character.
    std::vector<Frame> frames(kSteps);
    for (int s = 1; s <= kSteps; ++s) {
        Frame& f = frames[s - 1];
        f.Text(std::string("f") + std::to_string(s));
        f.LastChar(u'a' + s);
        f.LastKey(100 + s);
        if (s >= 3 && s <= 5) f.Key(65), f.Held(65);
        if (s == 3) f.Pressed(65);
        if (s == 6) f.Released(65);
        if (s == 7) f.Pressed(66), f.Released(66);
        if (s >= 4 && s <= 6) f.Mouse(1), f.MouseHeld(1);
        if (s >= 4) f.MouseLast(1);
    }
    std::string record = folder.dir + "/input.rec";
    WriteFrames(record, frames);

    RunOutcome r = RunGame(folder.dir, game, {"-playback", record});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;

    std::ostringstream want;
    for (int s = 1; s <= kSteps; ++s) {
        if (s >= 3 && s <= 5) want << "hold A " << s << "\n";
        if (s == 3) want << "press A " << s << "\n";
        if (s == 6) want << "release A " << s << "\n";
        if (s == 7) want << "press B " << s << "\nrelease B " << s << "\n";
        const bool down = s >= 4 && s <= 6;
        want << "step " << s << " key " << (s >= 3 && s <= 5 ? 65 : 0) << " last " << 100 + s << " char ["
             << (char)('a' + s) << "] text [f" << s << "] mouse " << (down ? 1 : 0) << " " << (s >= 4 ? 1 : 0)
             << "\n";
    }
    want << "end\n";
    EXPECT_EQ(r.output, want.str()) << r.log;
}

TEST(InputRecordEndToEnd, ARecordedRunPlaysBackFrameForFrame)
{
    Folder folder;
    // The recorded run makes its input itself; the played-back game is the
    // same game without that, so everything it sees of the input comes
    // from the file.
    std::string recording = folder.Put("record.win", InputGame(true));
    std::string playing = folder.Put("play.win", InputGame(false));
    std::string record = folder.dir + "/input.rec";

    RunOutcome recorded = RunGame(folder.dir, recording, {"-record", record});
    ASSERT_TRUE(recorded.finished) << recorded.output << recorded.err;
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err << recorded.log;
    // One frame per step, each holding what the step before made.
    std::vector<Frame> frames = ReadFrames(record);
    ASSERT_GE(frames.size(), (size_t)kSteps);
    EXPECT_EQ(frames[0].Read16(2), "");
    for (int s = 2; s <= kSteps; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(frames[s - 1].Read16(2), "typed " + std::to_string(s - 1));
        EXPECT_EQ(frames[s - 1].Read32(2052), 60 + s - 1);
        EXPECT_EQ(frames[s - 1].bytes[0], 'a' + s - 1); // the last character, one UTF-16 unit
        EXPECT_EQ(frames[s - 1].bytes[1], 0);
    }

    RunOutcome played = RunGame(folder.dir, playing, {"-playback", record});
    ASSERT_TRUE(played.finished) << played.output << played.err;
    EXPECT_EQ(played.exitCode, 0) << played.err << played.log;
    ASSERT_NE(recorded.output.find("step 3 key 0 last 62 char [c] text [typed 2]"), std::string::npos)
        << recorded.output;
    EXPECT_EQ(played.output, recorded.output);
}

} // namespace
