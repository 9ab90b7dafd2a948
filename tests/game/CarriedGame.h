// The carried game started in this process as its executable starts it: the
// runner loads the embedded data file through the link record, the Create
// script runs, and the test then steps frames, posts input through the
// runner's input functions and reads the instance's own variables and the
// automata lists. Built-ins the scripts call can be watched (Spy): every call
// is recorded with its arguments, then goes to the real handler, if any.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Game_Embedded.h"
#include "Game_Native.h"
#include "runner/data/GameLink.h"
#include "Game_Scripts.h"
#include "base/Console.h"
#include "base/GamePaths.h"
#include "graphics/device/GL_Functions.h"
#include "app/CommandLine.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "app/App_Main.h"
#include "runner/world/Room_Class.h"
#include "net/DebugLink.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "app/App_Startup.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Function.h"
#include "script/VM.h"
#include "script/VM_Error.h"

namespace gametest {

struct BuiltinCall {
    std::string name;
    std::vector<std::string> args;
    uint32_t resultKindOnEntry;
};

inline std::vector<BuiltinCall> g_Calls;
inline std::map<std::string, BuiltinHandler> g_Originals;

inline std::string Text(const SValue& v)
{
    char buffer[64];
    switch (SValue_Kind(&v)) {
    case VALUE_REAL:
        std::snprintf(buffer, sizeof buffer, "%g", v.val);
        return buffer;
    case VALUE_STRING: return std::string("\"") + (v.str ? v.str : "") + "\"";
    case VALUE_UNDEFINED: return "undefined";
    default: return "kind " + std::to_string(SValue_Kind(&v));
    }
}

inline void SpyHandler(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)
{
    BuiltinCall call{g_CurrentBuiltin ? g_CurrentBuiltin->name : "?", {}, SValue_Kind(result)};
    for (int32_t i = 0; i < argc; i++) call.args.push_back(Text(args[i]));
    g_Calls.push_back(call);
    auto original = g_Originals.find(call.name);
    if (original != g_Originals.end() && original->second) original->second(result, self, other, argc, args);
}

// Watches a built-in the scripts call by name. One this build does not have
// is registered as a recorder and the scripts' reference pointed at it.
inline void Spy(const char* name)
{
    int32_t id = Code_Function_Find(name);
    if (id >= 0) {
        g_Originals[name] = g_BuiltinFunctions.records[id].handler;
        Code_Function_Replace(name, SpyHandler);
    } else {
        g_Originals[name] = nullptr;
        Code_Function_Register(name, SpyHandler, -1, 0);
        id = Code_Function_Find(name);
    }
    for (SGameBuiltinRef** r = g_GameBuiltinRefs; *r; ++r)
        if (std::strcmp((*r)->name, name) == 0) (*r)->index = id;
}

// The calls of one built-in, each as its arguments joined by ",".
inline std::vector<std::string> CallsOf(const std::string& name)
{
    std::vector<std::string> out;
    for (const BuiltinCall& c : g_Calls) {
        if (c.name != name) continue;
        std::string joined;
        for (size_t i = 0; i < c.args.size(); i++) joined += (i ? "," : "") + c.args[i];
        out.push_back(joined);
    }
    return out;
}

struct Automaton {
    double d, x, y;
    bool operator==(const Automaton& o) const { return d == o.d && x == o.x && y == o.y; }
};
inline std::ostream& operator<<(std::ostream& os, const Automaton& a)
{
    return os << "{" << a.d << "," << a.x << "," << a.y << "}";
}

class CarriedGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_Originals.clear();
        // A game an earlier test ended with a fatal error left the process
        // ending and the error flags set, as a real run leaves them before
        // it exits; this game starts as a new process would.
        Code_Error_ResetState();
        Main_ClearEndingForTest();
        g_Headless = true;
        g_GameLinkFill = GameLink_FillRecord;
        Main_ParseCommandLine("fwgame -headless");
        ASSERT_TRUE(Main_InitRunner());
        Main_Start();
        ASSERT_FALSE(Main_IsEnding()) << "the carried game did not start";
        ASSERT_NE(g_CurrentRoom, nullptr);
        g_FrameLimiter = false;
        // The GL driver the window opened stays loaded to the leak check of
        // sanitizer builds, so that its own blocks are named and suppressed.
        GL_KeepDriverLoaded();
        self = g_CurrentRoom->m_Active.m_pFirst;
        ASSERT_NE(self, nullptr);
        started = true;
    }
    void TearDown() override
    {
        if (!started) return;
        Run_EndGame();
        Main_AfterLoop();
        Main_FreeAll();
        Run_FreeGlobals();
        GamePaths_Free();
    }

    // One frame of the main loop.
    void Frame()
    {
        IO_SnapshotPointers();
        Run_Frame();
        Main_PumpMessages();
    }

    SValue* Own(eGameOwnVariable v) { return Game_Own(self, v); }
    double OwnNumber(eGameOwnVariable v) { return Game_Number(Own(v)); }

    // A built-in called on the instance, for reading and setting up state.
    GameValue* Call(const char* name, std::vector<SValue*> args)
    {
        auto* out = new GameValue();
        m_Kept.emplace_back(out);
        int32_t id = Code_Function_Find(name);
        EXPECT_GE(id, 0) << name;
        VM_CallBuiltInNative(self, self, &out->v, (int32_t)args.size(), id, args.data());
        return out;
    }

    std::vector<double> List(eGameOwnVariable list)
    {
        std::vector<double> out;
        double n = Game_Number(&Call("ds_list_size", {Own(list)})->v);
        for (int i = 0; i < (int)n; i++) {
            GameValue index((double)i);
            out.push_back(Game_Number(&Call("ds_list_find_value", {Own(list), &index.v})->v));
        }
        return out;
    }

    std::vector<Automaton> Automata()
    {
        std::vector<double> d = List(OWN_LST_AUTOMATAD), x = List(OWN_LST_AUTOMATAX), y = List(OWN_LST_AUTOMATAY);
        EXPECT_TRUE(d.size() == x.size() && x.size() == y.size()) << "the three lists keep one length";
        std::vector<Automaton> out;
        for (size_t i = 0; i < d.size() && i < x.size() && i < y.size(); i++) out.push_back({d[i], x[i], y[i]});
        return out;
    }

    void SetAutomata(const std::vector<Automaton>& automata)
    {
        for (eGameOwnVariable list : {OWN_LST_AUTOMATAD, OWN_LST_AUTOMATAX, OWN_LST_AUTOMATAY})
            Call("ds_list_clear", {Own(list)});
        for (const Automaton& a : automata) {
            GameValue d(a.d), x(a.x), y(a.y);
            Call("ds_list_add", {Own(OWN_LST_AUTOMATAD), &d.v});
            Call("ds_list_add", {Own(OWN_LST_AUTOMATAX), &x.v});
            Call("ds_list_add", {Own(OWN_LST_AUTOMATAY), &y.v});
        }
    }

    // Alarms far off, so that only what a test asks for happens.
    void HoldAlarms()
    {
        self->ExtraForWrite().alarm[0] = 100000;
        self->ExtraForWrite().alarm[1] = 100000;
    }

    // Runs one frame in which alarm `n` fires.
    void FireAlarm(int n)
    {
        self->ExtraForWrite().alarm[n] = 1;
        Frame();
    }

    // One frame with the mouse at (x, y) and these buttons pressed.
    void Click(int x, int y, std::vector<int> buttons)
    {
        PlaceMouse(x, y);
        for (int b : buttons) IO_PostMouseDown(b, x, y);
        Frame();
        for (int b : buttons) IO_PostMouseUp(b, x, y);
    }

    // The window's mouse position, which the input step takes over.
    void PlaceMouse(int x, int y)
    {
        g_Win32MouseX = g_MouseX[0] = x;
        g_Win32MouseY = g_MouseY[0] = y;
    }

    void PressKey(std::vector<int> keys, std::vector<int> buttons = {})
    {
        for (int k : keys) IO_PostKeyDown(k, false);
        for (int b : buttons) IO_PostMouseDown(b, g_MouseX[0], g_MouseY[0]);
        Frame();
        for (int k : keys) IO_PostKeyUp(k);
        for (int b : buttons) IO_PostMouseUp(b, g_MouseX[0], g_MouseY[0]);
    }

    CInstance* self = nullptr;
    bool started = false;

private:
    std::vector<std::unique_ptr<GameValue>> m_Kept;
};

} // namespace gametest
