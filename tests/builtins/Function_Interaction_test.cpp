// The interaction built-ins: message texts through a captured message box,
// modal and asynchronous dialogs answered through the dialog layer's
// scripted answers, the logged stubs, input cleared after dialogs, the high
// scores and the keyboard, mouse and joystick queries over the input state.
#include "BuiltinCall.h"

#include "base/DS_Common.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "builtins/game/Function_Input.h"
#include "builtins/game/Function_Highscore.h"
#include "builtins/game/Function_Interaction.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "builtins/Register.h"
#include "common/HangLimit.h"
#include "runner/input/IO_Input.h"
#include "runner/input/InputQuery.h"
#include "runner/files/Score.h"
#include "runner/rooms/Run_Globals.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <signal.h>
#include <sys/stat.h>
#include <string>
#include <vector>

// ---- stand-ins of the text layer and the joysticks, recording what they get ----

namespace {
// One call to the text drawer as the high-score drawing made it: its position and its text.
struct SDrawn {
    float x, y;
    std::string text;
};
std::vector<SDrawn> g_Drawn;

// The state of the test joystick. x and y start at 32768 and the hat at 65535; the first three
// axes start at 0, 65535 and 32767, which the Joysticks test reads as positions -1, about 1 and 0.
struct STestJoystick {
    bool present = false;
    int32_t x = 32768, y = 32768;
    uint32_t buttons = 0;
    uint32_t pov = 65535;
    uint32_t axes[6] = {0, 65535, 32767, 0, 0, 0};
} g_Joy;
} // namespace

// A null text is recorded as empty so that the vector holds no null; the last two arguments are
// not used.
static void RecordDraw(float x, float y, const char* text, int32_t, int32_t) { g_Drawn.push_back({x, y, text ? text : ""}); }
// Every character is 8 pixels wide.
static float FixedWidth(const char* text, int32_t, int32_t) { return 8.0f * (float)std::strlen(text); }
namespace {

// Joystick 1 of the tests: present when g_Joy says so.
bool TestRead(int32_t joystick, int32_t* x, int32_t* y, uint32_t* buttons)
{
    // Only joystick 1 exists, and only while g_Joy.present is set; any other number reads as
    // absent.
    if (!g_Joy.present || joystick != 1) return false;
    *x = g_Joy.x;
    *y = g_Joy.y;
    *buttons = g_Joy.buttons;
    return true;
}
bool TestGetCaps(int32_t joystick, SJoystickCaps* caps)
{
    if (!g_Joy.present || joystick != 1) return false;
    // The fixed name, axis count, button count and flags that the Joysticks test reads back.
    std::snprintf(caps->name, sizeof caps->name, "Test Stick");
    caps->axes = 6;
    caps->buttons = 12;
    caps->flags = 1;
    return true;
}
bool TestGetAxis(int32_t joystick, int32_t axis, uint32_t* position)
{
    // Axes outside 0..5 read as missing, matching the six entries of g_Joy.axes.
    if (!g_Joy.present || joystick != 1 || axis < 0 || axis > 5) return false;
    *position = g_Joy.axes[axis];
    return true;
}
bool TestGetButtons(int32_t joystick, uint32_t* buttons)
{
    if (!g_Joy.present || joystick != 1) return false;
    *buttons = g_Joy.buttons;
    return true;
}
bool TestGetPov(int32_t joystick, uint32_t* pov)
{
    if (!g_Joy.present || joystick != 1) return false;
    *pov = g_Joy.pov;
    return true;
}
// The functions are given in the order of SJoystickSource's fields; SetUp installs this table as
// the joystick source.
const SJoystickSource kTestJoysticks = {TestGetCaps, TestGetAxis, TestGetButtons, TestGetPov, TestRead};

} // namespace

namespace {

std::vector<std::string> g_Boxes;
// Records each text shown in a message box and answers 1 in place of the player.
int CaptureBox(const char* text)
{
    g_Boxes.push_back(text);
    return 1;
}

// One finished dialog's result map, keys to text forms ("s:" text, "r:" real).
using ResultMap = std::map<std::string, std::string>;

// Builds a value of the undefined kind, which R and S cannot make.
TestValue Undefined()
{
    TestValue t;
    SValue_SetUndefined(&t.v);
    return t;
}

class InteractionTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // Registers the interaction built-ins so that Call can find them by name.
        InitInteractionFunctions();
        IO_Clear(); // no key or button an earlier test in the process held
        g_JoystickSource = kTestJoysticks;
        // With the answer queue empty, a modal dialog with no queued answer takes its default
        // answer.
        InputQuery_ClearAnswers();
        g_InteractionMessageBox_TestSeam = CaptureBox;
        g_Boxes.clear();
        g_Drawn.clear();
        // Text measured at 8 pixels per character and drawn into g_Drawn, so the placement of
        // high-score rows can be checked exactly.
        g_HighscoreText = {FixedWidth, RecordDraw};
        g_Joy = STestJoystick();
        // Each test starts with a fresh high-score table, which TearDown frees again.
        Score_Init();
    }
    void TearDown() override
    {
        g_FileDialogHook_TestSeam = nullptr;
        // Puts the system's joystick source back so that later tests do not read g_Joy.
        g_JoystickSource = g_SystemJoysticks;
        Score_Free();
        BuiltinTest::TearDown();
    }

    // One asynchronous stage, walked as the runner walks the request list
    // (newest first): each request finished when the walk reaches it is
    // taken off, its process callback run and its result map read.
    std::vector<ResultMap> Step()
    {
        // Finished requests are unlinked from g_AsyncRequests and freed by the test itself;
        // unfinished ones stay for the next stage.
        std::vector<ResultMap> out;
        HTTP_REQ_CONTEXT* next = nullptr;
        for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = next) {
            // The next link is saved first because p may be deleted further down in this
            // iteration.
            next = p->m_pNext;
            // As the asynchronous stage does: a request with a poll looks
            // at its work first (a dialog program that may have closed).
            if (p->m_pPoll) p->m_pPoll(p);
            if (p->m_State.load() != ASYNC_STATE_DONE) continue;
            // Finds the link that points at p, starting from the list head, so that p can be
            // unlinked even when it is not first.
            HTTP_REQ_CONTEXT** link = &g_AsyncRequests;
            while (*link != p) link = &(*link)->m_pNext;
            *link = p->m_pNext;
            int32_t map = -1;
            // The process callback must return 63 and hands back the index of its result map
            // through `map`.
            EXPECT_EQ(p->m_pProcess(p, p->m_pUser, &map), 63);
            ResultMap r;
            CDS_Map* m = DS_MapFromIndex(map);
            for (SMapEntry* e = m ? m->FindFirst() : nullptr; e; e = m->FindNext(&e->m_Key)) {
                const SValue& v = e->m_Value;
                // Strings are kept as "s:" followed by the text; reals are kept as "r:" followed
                // by the value cut to an integer, so 12.0 becomes "r:12".
                r[e->m_Key.str] = SValue_Kind(&v) == VALUE_STRING ? "s:" + std::string(v.str ? v.str : "")
                                                                 : "r:" + std::to_string((long long)v.val);
            }
            // The result map is destroyed and the request deleted, so that no stage sees them
            // again.
            if (m) DS_MapDestroy(map);
            delete p;
            out.push_back(r);
        }
        return out;
    }
    // Steps until no dialog is left.
    std::vector<ResultMap> Drain()
    {
        std::vector<ResultMap> all;
        // Stops after 100 stages, so a request that never finishes ends the loop instead of
        // hanging the test.
        for (int i = 0; i < 100 && g_AsyncRequests; i++) {
            for (ResultMap& r : Step()) all.push_back(r);
        }
        return all;
    }
    void HoldKey(int key) { g_IOState.keyDown[key] = 1; }
};

TEST_F(InteractionTest, MessageTexts)
{
    struct Case {
        const char* name;
        TestValue arg;
        const char* shown; // null: no box
        double result;
    };
    // Whole reals are shown without decimals, even above 32 bits, and fractions with two decimals.
    // A "#" starts a new line unless a backslash comes before it. A string with no text, or an
    // undefined value, shows no box and gives 0.
    const Case cases[] = {
        {"whole real", R(3), "3", 1},
        {"fraction", R(2.5), "2.50", 1},
        {"negative whole", R(-7), "-7", 1},
        {"whole beyond 32 bits", R(1e12), "1000000000000", 1},
        {"hash breaks the line", S("two#lines"), "two\nlines", 1},
        {"escaped hash stays", S("a\\#b"), "a#b", 1},
        {"string without text", NoText(), nullptr, 0},
        {"undefined", Undefined(), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Boxes.clear();
        EXPECT_EQ(Real("show_message", {c.arg}), c.result);
        if (c.shown) EXPECT_EQ(g_Boxes, std::vector<std::string>{c.shown});
        else EXPECT_TRUE(g_Boxes.empty());
    }
}

TEST_F(InteractionTest, ModalInputDialogsCancelledAndConfirmed)
{
    struct Case {
        const char* name;
        const char* builtin;
        TestValue message, def;
        int button; // -1: no answer queued (the default answer: cancel)
        const char* entry;
        const char* shown;  // "caption|prompt|default", null: no dialog
        TestValue expected;
    };
    // The caption of every modal input dialog here; the shown form is "caption|prompt|default".
    const char* cap = "Made with Fablewick: Morlan";
    auto shown = [&](const char* p, const char* d) { return std::string(cap) + "|" + p + "|" + d; };
    // Cases to note: the default 20.6 is shown and returned as 21; "12.5" comes back as 12.5, not
    // cut; "abc" gives 0; a text default "42" gives the real 42 on cancel; a real default for
    // get_string is shown as "3.14" and gives no text; a default without text shows no dialog at
    // all.
    std::vector<Case> cases = {
        {"integer cancelled gives the default", "get_integer", S("How many?"), R(20), 0, "", "", R(20)},
        {"integer unanswered gives the default", "get_integer", S("n"), R(20.6), -1, "", "", R(21)},
        {"integer confirmed", "get_integer", S("n"), R(20), 1, "7", "", R(7)},
        {"integer fraction", "get_integer", S("n"), R(0), 1, "12.5", "", R(12.5)},
        {"integer not a number", "get_integer", S("n"), R(5), 1, "abc", "", R(0)},
        {"integer with a text default, cancelled", "get_integer", S("n"), S("42"), 0, "", "", R(42)},
        {"string default real", "get_string", S("Name#please"), R(3.14159), 0, "", "", NoText()},
        {"string confirmed", "get_string", S("Name"), S("Bob"), 1, "Alice", "", S("Alice")},
        {"string confirmed empty", "get_string", S("Name"), S("Bob"), 1, "", "", S("")},
        {"string default without text: no dialog", "get_string", S("Name"), NoText(), 1, "x", nullptr, NoText()},
    };
    cases[0].shown = nullptr;
    // Runs in step with `cases`; an empty entry means no dialog may be shown for that case.
    std::vector<std::string> shownTexts = {
        shown("How many?", "20"), shown("n", "21"), shown("n", "20"), shown("n", "0"), shown("n", "5"),
        shown("n", "42"), shown("Name\nplease", "3.14"), shown("Name", "Bob"), shown("Name", "Bob"), ""};
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case starts with an empty answer queue, so its own answer, or none, decides the
        // result.
        InputQuery_ClearAnswers();
        if (c.button >= 0) InputQuery_PushAnswer(c.button, c.entry);
        TestValue r = Call(c.builtin, {c.message, c.def});
        // The kinds must match first; only then is the real or the text compared.
        ASSERT_EQ(SValue_Kind(&r.v), SValue_Kind(&c.expected.v));
        if (SValue_Kind(&r.v) == VALUE_REAL) EXPECT_DOUBLE_EQ(r.v.val, c.expected.v.val);
        else EXPECT_EQ(std::string(r.v.str ? r.v.str : "<none>"), std::string(c.expected.v.str ? c.expected.v.str : "<none>"));
        if (shownTexts[i].empty()) {
            EXPECT_EQ(InputQuery_ShownCount(), 0);
        } else {
            EXPECT_EQ(InputQuery_ShownCount(), 1);
            EXPECT_EQ(InputQuery_LastShown(), shownTexts[i]);
        }
    }
}

TEST_F(InteractionTest, QuestionsAnswerYesAndNo)
{
    InputQuery_PushAnswer(1);
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 1);
    InputQuery_PushAnswer(0);
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 0);
    // With no answer queued the question gives 0, yet it is still shown, with an empty default
    // part.
    EXPECT_EQ(Real("show_question", {S("Nobody answers")}), 0);
    EXPECT_EQ(std::string(InputQuery_LastShown()), "Made with Fablewick: Morlan|Nobody answers|");
    // The question action: no caption, and an escaped "#" stays a "#"
    // while a plain one breaks the line.
    InitActionFunctions();
    InputQuery_PushAnswer(1);
    EXPECT_EQ(Real("action_if_question", {S("Go\\#on#now?")}), 1);
    // The question action has an empty caption: "\#" stays "#", and the plain "#" becomes a line
    // break.
    EXPECT_EQ(std::string(InputQuery_LastShown()), "|Go#on\nnow?|");
    EXPECT_EQ(Real("action_if_question", {S("Again?")}), 0);
}

TEST_F(InteractionTest, AsynchronousMessagesComeOneAtATimeInCallOrder)
{
    // Each asynchronous dialog returns its own id, and a later call gets a larger id.
    double first = Real("show_message_async", {S("one")});
    double second = Real("show_message_async", {S("two")});
    EXPECT_LT(first, second);
    // Only the first is on screen (answered at once, nobody can read it).
    EXPECT_EQ(InputQuery_ShownCount(), 1);
    auto step1 = Step();
    ASSERT_EQ(step1.size(), 1u);
    // A finished message dialog gives a map holding just its id and a status of 1.
    EXPECT_EQ(step1[0], (ResultMap{{"id", "r:" + std::to_string((int)first)}, {"status", "r:1"}}));
    // Its event shows the second, whose answer comes at the next stage.
    EXPECT_EQ(InputQuery_ShownCount(), 2);
    auto step2 = Step();
    ASSERT_EQ(step2.size(), 1u);
    EXPECT_EQ(step2[0], (ResultMap{{"id", "r:" + std::to_string((int)second)}, {"status", "r:1"}}));
    // After the second dialog's event the dialog queue is empty.
    EXPECT_EQ(g_DialogQueue, nullptr);
}

TEST_F(InteractionTest, AsynchronousResults)
{
    struct Case {
        const char* name;
        const char* builtin;
        std::vector<TestValue> args;
        int button;
        const char* text;
        const char* text2;
        ResultMap expected; // without "id"
    };
    // A typed "12abc" is kept as the result, while the value takes the leading number, 12. A
    // cancel clears the text even though something was typed. A confirmed login gives status 3,
    // and a login with an empty user name is treated as a cancel, with both fields emptied.
    const Case cases[] = {
        {"integer 12abc", "get_integer_async", {S("n"), R(0)}, 1, "12abc", nullptr,
         {{"result", "s:12abc"}, {"value", "r:12"}, {"status", "r:1"}}},
        {"integer empty entry", "get_integer_async", {S("n"), R(0)}, 1, "", nullptr,
         {{"result", "s:"}, {"value", "r:0"}, {"status", "r:1"}}},
        {"string cancelled", "get_string_async", {S("n"), S("def")}, 0, "typed", nullptr,
         {{"result", "s:"}, {"value", "r:0"}, {"status", "r:0"}}},
        {"question yes", "show_question_async", {S("q")}, 1, nullptr, nullptr,
         {{"result", "s:1"}, {"value", "r:1"}, {"status", "r:1"}}},
        {"question no", "show_question_async", {S("q")}, 0, nullptr, nullptr,
         {{"result", "s:"}, {"value", "r:0"}, {"status", "r:0"}}},
        {"login confirmed", "get_login_async", {S("u"), S("p")}, 1, "ab", "xy",
         {{"username", "s:ab"}, {"password", "s:xy"}, {"status", "r:3"}}},
        {"login cancelled", "get_login_async", {S("u"), S("p")}, 0, "ab", "xy",
         {{"username", "s:"}, {"password", "s:"}, {"status", "r:0"}}},
        {"login with an empty user name", "get_login_async", {S("u"), S("p")}, 1, "", "xy",
         {{"username", "s:"}, {"password", "s:"}, {"status", "r:0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputQuery_ClearAnswers();
        InputQuery_PushAnswer(c.button, c.text, c.text2);
        double id = Real(c.builtin, c.args);
        auto results = Drain();
        ASSERT_EQ(results.size(), 1u);
        ResultMap expected = c.expected;
        expected["id"] = "r:" + std::to_string((int)id);
        EXPECT_EQ(results[0], expected);
    }
    // A login needs two strings; anything else queues nothing.
    EXPECT_EQ(Real("get_login_async", {S("u"), R(1)}), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(InteractionTest, LongDefaultTextsAreCutAtACharacter)
{
    std::string tenThousand(10000, 'a');
    Real("get_string_async", {S("p"), S(tenThousand.c_str())});
    std::string shown = InputQuery_LastShown();
    // The 10000-character default is cut to the text after the last "|", 8193 bytes long.
    EXPECT_EQ(shown.size() - shown.rfind('|') - 1, 8193u);
    // A two-byte character across the limit is left out whole.
    std::string accent = std::string(8192, 'b') + "\xC3\xA9";
    Call("get_string", {S("p"), S(accent.c_str())});
    shown = InputQuery_LastShown();
    EXPECT_EQ(shown.substr(shown.rfind('|') + 1), std::string(8192, 'b'));
    // Removes the asynchronous request left by the get_string_async call above.
    Drain();
}

TEST_F(InteractionTest, StubsLogTheirLinesAndClearInputWhereDialogsWould)
{
    struct Case {
        const char* builtin;
        int args;
        const char* line; // null: logs nothing
        bool clears;
        TestValue result;
    };
    // Each row gives the built-in, its argument count, its exact log line (null for none), whether
    // it clears held keys and buttons as a dialog does, and its result. A result of -2 means the
    // result is not checked, because those calls return a dialog id.
    const Case cases[] = {
        {"show_info", 0, "show_info(str) not supported\n", true, R(0)},
        {"load_info", 1, "load_info(str) not supported\n", false, R(0)},
        {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", true, R(1)},
        {"show_menu", 2, "show_menu(str,default) not implemented.\n", true, R(0)},
        {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", true, R(0)},
        {"get_color", 1, "get_color(def) is not implemented\n", true, R(0)},
        {"get_directory", 1, "get_directory(dname) not implemented.\n", true, S("")},
        {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", true, S("")},
        {"message_background", 1, "message_background(back) not impleneted\n", false, R(0)},
        {"message_button", 1, "message_button(spr) not impleneted\n", false, R(0)},
        {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", false, R(0)},
        {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", false, R(0)},
        {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", false, R(0)},
        {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", false, R(0)},
        {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", false, R(0)},
        {"message_input_color", 1, "message_input_color(col) not impleneted\n", false, R(0)},
        {"message_position", 2, "message_position(x,y) not impleneted\n", false, R(0)},
        {"message_size", 2, "message_size(w,h)not impleneted\n", false, R(0)},
        {"message_caption", 2, "message_caption(show,str) not impleneted\n", false, R(0)},
        {"highscore_set_font", 3, "Function F_HighscoreSetFont has no implementation.\n\n", false, R(0)},
        // Dialogs and waits that log nothing.
        {"show_message", 1, nullptr, true, R(1)},
        {"show_question", 1, nullptr, true, R(0)},
        {"show_message_async", 1, nullptr, true, R(-2)},
        {"show_question_async", 1, nullptr, true, R(-2)},
        {"get_string_async", 2, nullptr, false, R(-2)},
        {"get_integer_async", 2, nullptr, false, R(-2)},
        {"get_integer", 2, nullptr, true, R(0)},
        {"get_open_filename", 2, nullptr, true, S("")},
        {"show_image", 3, nullptr, true, R(0)},
        {"highscore_add_current", 0, nullptr, true, R(0)},
        {"highscore_show", 1, nullptr, true, R(0)},
        {"io_clear", 0, nullptr, true, R(0)},
        {"keyboard_check", 1, nullptr, false, R(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        m_Log.text.clear();
        // Key 40 and mouse button 1 are held before every call, so `clears` can be checked through
        // them afterwards.
        HoldKey(40);
        g_IOState.mouseDown[0] = 1;
        std::vector<TestValue> args;
        // Every argument is the string "Arial", except the two replaced below that the built-in
        // needs in another form.
        for (int i = 0; i < c.args; i++) args.push_back(S("Arial"));
        if (std::string(c.builtin) == "show_message") args[0] = S("hi");
        if (std::string(c.builtin) == "get_integer") args[1] = R(0);
        TestValue r = Call(c.builtin, args);
        if (c.line) EXPECT_EQ(m_Log.text, c.line);
        else EXPECT_EQ(m_Log.text.find("not imp"), std::string::npos);
        EXPECT_EQ(IO_KeyDown(40), !c.clears);
        EXPECT_EQ(IO_MouseButtonDown(1, 0), !c.clears);
        if (SValue_Kind(&c.result.v) == VALUE_STRING) {
            ASSERT_EQ(SValue_Kind(&r.v), (uint32_t)VALUE_STRING);
            EXPECT_EQ(std::string(r.v.str ? r.v.str : ""), c.result.v.str);
        } else if (c.result.v.val != -2) {
            EXPECT_EQ(r.v.val, c.result.v.val);
        }
        // Removes any asynchronous request the built-in left, so it cannot show up in the next
        // row.
        Drain();
    }
}

TEST_F(InteractionTest, HighScores)
{
    Real("highscore_add", {S("First"), R(50)});
    Real("highscore_add", {S("Second"), R(50)});
    // 99.6 is stored as 100, and that puts it at the top.
    Real("highscore_add", {S("Top"), R(99.6)});
    EXPECT_EQ(Text("highscore_name", {R(1)}), "Top");
    EXPECT_EQ(Real("highscore_value", {R(1)}), 100);
    // Equal scores keep the order in which they were added, so the first 50 stays ahead of the
    // second.
    EXPECT_EQ(Text("highscore_name", {R(2)}), "First");
    EXPECT_EQ(Text("highscore_name", {R(3)}), "Second");
    // Place 11 is past the table, so there is no name to return.
    EXPECT_EQ(Text("highscore_name", {R(11)}), "<none>");
    g_Score = 75;
    // highscore_add_current enters g_Score, 75, under the name "DEFAULT"; it lands second, behind
    // 100.
    Real("highscore_add_current", {});
    EXPECT_EQ(Text("highscore_name", {R(2)}), "DEFAULT");
    EXPECT_EQ(Real("highscore_value", {R(2)}), 75);
    Real("highscore_clear", {});
    EXPECT_EQ(Real("highscore_value", {R(1)}), 0);
    // Clearing leaves every place with 0 and the name "<nobody>".
    EXPECT_EQ(Text("highscore_name", {R(1)}), "<nobody>");
}

TEST_F(InteractionTest, DrawHighscoreRowsEndAtTheRightEdge)
{
    Score_SetEntry(1, "Ann", 1234);
    Real("draw_highscore", {R(0), R(0), R(200), R(100)});
    // Ten places, each drawn as a name and then a score, make 20 draws, in place order.
    ASSERT_EQ(g_Drawn.size(), 20u);
    for (int place = 0; place < 10; place++) {
        const SDrawn& name = g_Drawn[2 * place];
        const SDrawn& score = g_Drawn[2 * place + 1];
        EXPECT_EQ(name.x, 0);
        // The 100-pixel height is split into ten rows, so place n is drawn at y = 10 * n.
        EXPECT_EQ(name.y, 10 * place);
        EXPECT_EQ(score.y, 10 * place);
        // Scores end at the right edge: "1234" is 32 pixels wide, so it starts at x = 168.
        EXPECT_EQ(score.x + 8.0f * (float)score.text.size(), 200) << score.text;
    }
    EXPECT_EQ(g_Drawn[0].text, "Ann");
    EXPECT_EQ(g_Drawn[1].text, "1234");
    // Empty places show the score "0".
    EXPECT_EQ(g_Drawn[3].text, "0");
}

TEST_F(InteractionTest, KeyAndButtonChecksReadTheStepState)
{
    // Nothing held: key 0 ("no key") is 1, key 1 ("any key") 0.
    EXPECT_EQ(Real("keyboard_check", {R(0)}), 1);
    EXPECT_EQ(Real("keyboard_check", {R(1)}), 0);
    g_IOState.keyDown[65] = 1;
    g_IOState.keyPressed[66] = 1;
    g_IOState.keyReleased[67] = 1;
    struct Case {
        const char* builtin;
        double key;
        double expected;
    };
    // Rows to note: 64.6 reads key 65; a key that was only pressed is not held for keyboard_check;
    // 300 and -1 read 0; key 1 matches any pressed key; key 0 released gives 0.
    const Case cases[] = {
        {"keyboard_check", 0, 0},          {"keyboard_check", 1, 1},
        {"keyboard_check", 65, 1},         {"keyboard_check", 64.6, 1},
        {"keyboard_check", 66, 0},         {"keyboard_check", 300, 0},
        {"keyboard_check", -1, 0},         {"keyboard_check_pressed", 66, 1},
        {"keyboard_check_pressed", 65, 0}, {"keyboard_check_pressed", 1, 1},
        {"keyboard_check_released", 67, 1}, {"keyboard_check_released", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.builtin, {R(c.key)}), c.expected) << c.builtin << " " << c.key;

    // Mouse: -1 and 0 are never both 1.
    for (int held = 0; held <= 1; held++) {
        // mouseDown[0] is what mouse_check_button 1 reads; the queries count buttons from 1.
        g_IOState.mouseDown[0] = (uint8_t)held;
        EXPECT_NE(Real("mouse_check_button", {R(-1)}), Real("mouse_check_button", {R(0)}));
        EXPECT_EQ(Real("mouse_check_button", {R(1)}), held);
        EXPECT_EQ(Real("mouse_check_button", {R(4)}), 0);
    }
    g_IOState.mousePressed[2] = 1;
    // mousePressed[2] is read as button 3, and -1 matches any pressed button.
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(3)}), 1);
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(-1)}), 1);
    EXPECT_EQ(Real("mouse_check_button_released", {R(-1)}), 0);
    g_IOState.wheelUp[0] = 1;
    EXPECT_EQ(Real("mouse_wheel_up", {}), 1);
    EXPECT_EQ(Real("mouse_wheel_down", {}), 0);

    // Clearing one key and one button, then all of them (-1 by truncation).
    Real("keyboard_clear", {R(65)});
    EXPECT_EQ(Real("keyboard_check", {R(65)}), 0);
    g_IOState.mouseDown[1] = 1;
    // -1.7 is cut to -1, which clears every button, the pressed state of button 3 included.
    Real("mouse_clear", {R(-1.7)});
    EXPECT_EQ(Real("mouse_check_button", {R(-1)}), 0);
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(3)}), 0);
}

TEST_F(InteractionTest, PressesLastOneStepAndDialogsSwallowTheClosingKey)
{
    // From here on the real input queue is used: posted events take effect only at IO_StartStep.
    IO_Init();
    // One click: pressed in exactly one step.
    IO_PostMouseDown(1, 0, 0);
    IO_StartStep();
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(1)}), 1);
    IO_PostMouseUp(1, 0, 0);
    // The release in the next step ends the press and makes the button released, for exactly one
    // step.
    IO_StartStep();
    EXPECT_EQ(Real("mouse_check_button_pressed", {R(1)}), 0);
    EXPECT_EQ(Real("mouse_check_button_released", {R(1)}), 1);
    IO_StartStep();
    EXPECT_EQ(Real("mouse_check_button_released", {R(1)}), 0);

    // A key that goes down while a dialog is open (it closes the dialog) is
    // not pressed in the next step.
    IO_PostKeyDown(13, false);
    // The dialog clears input while it is open, so the Enter that came before it is consumed.
    Real("show_message", {S("press enter")});
    IO_StartStep();
    EXPECT_EQ(Real("keyboard_check_pressed", {R(13)}), 0);
    EXPECT_EQ(Real("keyboard_check", {R(13)}), 0);
    // Without a dialog in between it would have been.
    IO_PostKeyDown(13, false);
    IO_StartStep();
    EXPECT_EQ(Real("keyboard_check_pressed", {R(13)}), 1);
    IO_Shutdown();
}

TEST_F(InteractionTest, KeyMap)
{
    // 300 lies outside the map: it reads back as itself, and setting it changes nothing.
    EXPECT_EQ(Real("keyboard_get_map", {R(300)}), 300);
    Real("keyboard_set_map", {R(300), R(5)});
    EXPECT_EQ(Real("keyboard_get_map", {R(300)}), 300);
    Real("keyboard_set_map", {R(65), R(66)});
    EXPECT_EQ(Real("keyboard_get_map", {R(65)}), 66);
    // Unsetting the map makes every key map to itself again.
    Real("keyboard_unset_map", {});
    EXPECT_EQ(Real("keyboard_get_map", {R(65)}), 65);
}

TEST_F(InteractionTest, WaitsAndSystemKeysNeverHangHeadless)
{
    g_IOState.lastKey = 70;
    // Headless, the wait returns at once and clears the last key.
    Real("keyboard_wait", {});
    EXPECT_EQ(IO_GetLastKey(), 0);
    g_IOState.mouseLastButton[0] = 1;
    Real("mouse_wait", {});
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
    // Headless, direct key checks and the Num Lock state read 0.
    EXPECT_EQ(Real("keyboard_check_direct", {R(65)}), 0);
    EXPECT_EQ(Real("keyboard_get_numlock", {}), 0);
    // 0.4 turns double-click off and 0.6 turns it on; the two-argument call in between is ignored.
    Real("device_mouse_dbclick_enable", {R(0.4)});
    EXPECT_EQ(g_MouseDoubleClick, 0);
    Real("device_mouse_dbclick_enable", {R(0.6), R(0)});
    EXPECT_EQ(g_MouseDoubleClick, 0) << "only with exactly one argument";
    Real("device_mouse_dbclick_enable", {R(0.6)});
    EXPECT_EQ(g_MouseDoubleClick, 1);
}

// keyboard_key_press and keyboard_key_release queue a key of the window;
// the window's pump hands it up to the input state the step reads. A keypad
// key is found, and read back by the pump, under the Num Lock state that
// keyboard_set_numlock set.
TEST_F(InteractionTest, MadeKeysReachTheStepThroughTheWindowPump)
{
    // The made keys travel through the window's event queue, so video has to be started.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    IO_Init();
    // Connects the window's event pump to the input state that IO_StartStep reads.
    IO_InstallWindowHost();
    struct Case {
        bool numLock;
        int key;
        int seen; // the code the step sees held; 0 for no key at all
    };
    // Each row gives the Num Lock state, the key made, and the code the step should see held, or 0
    // when none.
    const Case cases[] = {
        {false, 'A', 'A'},
        {true, 0x61, 0x61},  // keypad 1
        {false, 0x61, 0},    // no key types keypad 1 while Num Lock is off
        {false, 0x23, 0x23}, // End
        {true, 0xA1, 0xA1},  // right Shift, reported with Shift
    };
    for (const Case& c : cases) {
        Real("keyboard_set_numlock", {R(c.numLock)});
        EXPECT_EQ(Real("keyboard_get_numlock", {}), c.numLock ? 1 : 0) << c.key;
        Real("keyboard_key_press", {R(c.key)});
        ASSERT_TRUE(Window_PumpEvents());
        IO_StartStep();
        if (c.seen == 0) {
            EXPECT_EQ(Real("keyboard_check", {R(1)}), 0) << c.key;
            continue;
        }
        EXPECT_EQ(Real("keyboard_check_pressed", {R(c.seen)}), 1) << c.key;
        if (c.seen == 0xA1) {
            // Right Shift also makes the general Shift code, 0x10, read as held.
            EXPECT_EQ(Real("keyboard_check", {R(0x10)}), 1);
        }
        Real("keyboard_key_release", {R(c.key)});
        ASSERT_TRUE(Window_PumpEvents());
        IO_StartStep();
        EXPECT_EQ(Real("keyboard_check_released", {R(c.seen)}), 1) << c.key;
        // After the release, no key at all is held.
        EXPECT_EQ(Real("keyboard_check", {R(1)}), 0) << c.key;
    }
    Real("keyboard_set_numlock", {R(0)});
    IO_Shutdown();
    // Takes the window host away again so that later tests do not pump into it.
    g_WindowHost = {};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(InteractionTest, Joysticks)
{
    // No joystick.
    EXPECT_EQ(Real("joystick_exists", {R(1)}), 0);
    // With no stick, the direction is 101, the same value that the centre band gives below.
    EXPECT_EQ(Real("joystick_direction", {R(1)}), 101);
    EXPECT_EQ(Real("joystick_pov", {R(1)}), -1);
    EXPECT_EQ(Text("joystick_name", {R(1)}), "");
    EXPECT_EQ(Real("joystick_axes", {R(1)}), 0);
    EXPECT_EQ(Real("joystick_xpos", {R(1)}), 0);

    g_Joy.present = true;
    EXPECT_EQ(Real("joystick_exists", {R(1)}), 1);
    EXPECT_EQ(Real("joystick_exists", {R(2)}), 0);
    EXPECT_EQ(Real("joystick_exists", {R(2.5)}), 1) << "only exactly 2 selects the second stick";
    EXPECT_EQ(Text("joystick_name", {R(1)}), "Test Stick");
    EXPECT_EQ(Real("joystick_buttons", {R(1)}), 12);
    EXPECT_EQ(Real("joystick_has_pov", {R(1)}), 1);
    EXPECT_EQ(Real("joystick_pov", {R(1)}), -1) << "a centred hat reports 65535";
    g_Joy.pov = 9000;
    // The hat reading 9000 becomes 90 degrees; the centred 65535 becomes -1.
    EXPECT_EQ(Real("joystick_pov", {R(1)}), 90);
    EXPECT_DOUBLE_EQ(Real("joystick_xpos", {R(1)}), -1);
    EXPECT_NEAR(Real("joystick_ypos", {R(1)}), 1, 1e-4);
    EXPECT_DOUBLE_EQ(Real("joystick_zpos", {R(1)}), 0);
    g_Joy.buttons = 0x80000001u;
    EXPECT_EQ(Real("joystick_check_button", {R(1), R(1)}), 1);
    // Button n is bit n - 1 of the mask: 0x80000001 has bits 0 and 31 set, so buttons 1 and 32 are
    // down, and 33 is past the mask.
    EXPECT_EQ(Real("joystick_check_button", {R(1), R(32)}), 1);
    EXPECT_EQ(Real("joystick_check_button", {R(1), R(2)}), 0);
    EXPECT_EQ(Real("joystick_check_button", {R(1), R(33)}), 0);
    struct Dir {
        int32_t x, y;
        double key;
    };
    // Each axis falls into three bands: below 20000, from 20000 to 44000, and above 44000. The
    // rows place the band boundaries exactly; for example 19999 and 20000 on x give 100 and 101
    // with y in the middle band.
    const Dir dirs[] = {{0, 0, 103},         {32768, 0, 104},     {65535, 19999, 105}, {19999, 20000, 100},
                        {20000, 32768, 101}, {44001, 44000, 102}, {0, 44001, 97},      {44000, 65535, 98},
                        {65535, 65535, 99}};
    for (const Dir& d : dirs) {
        g_Joy.x = d.x;
        g_Joy.y = d.y;
        EXPECT_EQ(Real("joystick_direction", {R(1)}), d.key) << d.x << "," << d.y;
    }
}

TEST_F(InteractionTest, FileDialogs)
{
    // The hook lambdas capture nothing, so they reach these static locals instead.
    static SFileDialogRequest seen;
    static int calls;
    calls = 0;
    g_FileDialogHook_TestSeam = [](const SFileDialogRequest& r, std::string& path) {
        seen = r;
        calls++;
        // The hook stands in for the player and always picks this path.
        path = "/tmp/picked by the player.txt";
        return true;
    };
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt|All|*.*"), S("")}), "/tmp/picked by the player.txt");
    EXPECT_FALSE(seen.save);
    // The filter text is split at "|" into pairs of name and pattern.
    EXPECT_EQ(seen.filters, (std::vector<std::pair<std::string, std::string>>{{"Text", "*.txt"}, {"All", "*.*"}}));
    // A path picked in an open dialog is added to the paths allowed for loading, and only to
    // those.
    EXPECT_TRUE(LoadSave_IsAllowedPath(g_LoadAllowedPaths, "/tmp/picked by the player.txt"));
    // A later read of exactly that path is let through by the file layer.
    char mapped[1024];
    LoadSave_MapLoadPath(mapped, sizeof mapped, "/tmp/picked by the player.txt");
    EXPECT_STREQ(mapped, "/tmp/picked by the player.txt");
    EXPECT_FALSE(LoadSave_IsAllowedPath(g_SaveAllowedPaths, "/tmp/picked by the player.txt"));

    EXPECT_EQ(Text("get_save_filename_ext", {S("Text|*.txt"), S("name"), S("/tmp"), S("Save it")}),
              "/tmp/picked by the player.txt");
    EXPECT_TRUE(seen.save);
    // The default extension is taken from the first pattern: "*.txt" gives "txt".
    EXPECT_EQ(seen.defaultExtension, "txt");
    EXPECT_EQ(seen.defaultName, "name");
    EXPECT_EQ(seen.folder, "/tmp");
    EXPECT_EQ(seen.title, "Save it");
    // A path picked in a save dialog is added to the paths allowed for saving.
    EXPECT_TRUE(LoadSave_IsAllowedPath(g_SaveAllowedPaths, "/tmp/picked by the player.txt"));

    // Arguments that are not all strings show nothing.
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt"), R(1)}), "<none>");
    EXPECT_EQ(Text("get_save_filename_ext", {S("a"), S("b"), S("c")}), "<none>");
    // The two calls with wrong arguments never reached the hook; only the two real dialogs did.
    EXPECT_EQ(calls, 2);

    // Cancelled, and without the hook nobody can answer headless.
    g_FileDialogHook_TestSeam = [](const SFileDialogRequest&, std::string&) { return false; };
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt"), S("")}), "<none>");
    // With no hook the headless save dialog cannot be answered, and it also gives no text.
    g_FileDialogHook_TestSeam = nullptr;
    EXPECT_EQ(Text("get_save_filename", {S("Text|*.txt"), S("")}), "<none>");
}

TEST_F(InteractionTest, SplashAndShowKeepTheirSettings)
{
    Real("splash_set_caption", {S("Intro")});
    EXPECT_STREQ(g_Splash.caption, "Intro");
    Real("splash_set_caption", {NoText()});
    EXPECT_EQ(g_Splash.caption, nullptr);
    Real("splash_set_size", {R(800.4), R(600.6)});
    // The size is rounded: 800.4 gives 800 and 600.6 gives 601.
    EXPECT_EQ(g_Splash.width, 800);
    EXPECT_EQ(g_Splash.height, 601);
    Real("splash_set_scale", {R(1.25)});
    EXPECT_EQ(g_Splash.scale, 1.25);
    // The file is missing, but show_text still stores its settings, reports nothing, and rounds
    // the colour 255.4 to 255.
    Real("show_text", {S("missing.txt"), R(1), R(255.4), R(10)});
    EXPECT_TRUE(g_Splash.fullScreen);
    EXPECT_FALSE(g_Splash.mainWindow);
    EXPECT_EQ(g_Splash.colour, 255);
    EXPECT_TRUE(NothingReported());
}

} // namespace

namespace {

// With a display the dialogs are zenity's forms. A stand-in "zenity" on the
// PATH records its argument vector and answers as told.
class InteractionDisplayTest : public InteractionTest {
protected:
    void SetUp() override
    {
        InteractionTest::SetUp();
        char pattern[] = "/tmp/fw_zenity_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        // The program writes its pid and its arguments (each ending in NUL), waits while "hold"
        // exists, then prints the answer file and exits with the code in the rc file.
        std::string script = m_Dir + "/zenity";
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // It stays open while the file "hold" exists, as a form does until
        // the player answers it.
        std::fprintf(f,
                     "#!/bin/sh\necho $$ > '%s/pid'\nprintf '%%s\\0' \"$@\" > '%s/args'\n"
                     "while [ -e '%s/hold' ]; do sleep 0.02; done\ncat '%s/answer'\nexit $(cat '%s/rc')\n",
                     m_Dir.c_str(), m_Dir.c_str(), m_Dir.c_str(), m_Dir.c_str(), m_Dir.c_str());
        std::fclose(f);
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        setenv("PATH", (m_Dir + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        // With a display set and headless mode off, dialogs take the form path instead of the
        // scripted answers.
        setenv("DISPLAY", ":99", 1);
        g_Headless = false;
    }
    void TearDown() override
    {
        g_Headless = true;
        // Asking whether a box can be shown started the window library's
        // video (offscreen here): later tests in this process start without.
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::string command = "rm -rf '" + m_Dir + "'";
        (void)std::system(command.c_str());
        InteractionTest::TearDown();
    }
    // Written before the form ends, since the program reads both files only after the hold is
    // gone.
    void Answer(const std::string& text, int rc)
    {
        FILE* f = std::fopen((m_Dir + "/answer").c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        f = std::fopen((m_Dir + "/rc").c_str(), "w");
        std::fprintf(f, "%d\n", rc);
        std::fclose(f);
    }
    void Hold(bool on)
    {
        const std::string hold = m_Dir + "/hold";
        // The file's existence alone keeps the form open, so it is created empty.
        if (on) std::fclose(std::fopen(hold.c_str(), "w"));
        else std::remove(hold.c_str());
    }
    // Steps until n results came: the forms of asynchronous dialogs run
    // beside the steps and answer when they close.
    std::vector<ResultMap> StepUntil(size_t n)
    {
        std::vector<ResultMap> all;
        // The deadline ends the wait even when fewer than n results arrive, so a lost form cannot
        // hang the test.
        const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
        while (all.size() < n && std::chrono::steady_clock::now() < deadline) {
            for (ResultMap& r : Step()) all.push_back(r);
            if (all.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }
    std::vector<std::string> Args()
    {
        std::vector<std::string> out;
        FILE* f = std::fopen((m_Dir + "/args").c_str(), "r");
        // Gives an empty list until a form has started and written its arguments, which the wait
        // loops rely on.
        if (!f) return out;
        // One argument per NUL-terminated piece.
        std::string one;
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c == 0) {
                out.push_back(one);
                one.clear();
            } else {
                one += (char)c;
            }
        }
        std::fclose(f);
        return out;
    }
    std::string m_Dir;
};

TEST_F(InteractionDisplayTest, FormsGetTheirTextsAsArgumentsAndTheirAnswersBack)
{
    const std::string cap = "--title=Made with Fablewick: Morlan";
    // The answer's text comes back exactly as typed, without its final newline; characters the
    // shell treats specially stay plain text.
    Answer("Alice; rm -rf /\n", 0);
    EXPECT_EQ(Text("get_string", {S("Your name#please"), S("Bob")}), "Alice; rm -rf /");
    // The prompt's "#" becomes a real newline inside the --text argument.
    EXPECT_EQ(Args(), (std::vector<std::string>{"--entry", cap, "--text=Your name\nplease", "--entry-text=Bob"}));

    // Exit code 1 is a cancel, so get_integer returns its default of 20.
    Answer("", 1);
    EXPECT_EQ(Real("get_integer", {S("n"), R(20)}), 20) << "a form closed with Cancel";
    Answer("", 0);
    EXPECT_EQ(Real("show_question", {S("Sure?")}), 1);
    EXPECT_EQ(Args(), (std::vector<std::string>{"--question", "--no-markup", cap, "--text=Sure?"}));

    Answer("/tmp/chosen.txt\n", 0);
    EXPECT_EQ(Text("get_save_filename_ext", {S("Text|*.txt|All|*.*"), S("out"), S("/tmp"), S("Keep")}),
              "/tmp/chosen.txt");
    // The default name is joined to the folder, and each filter becomes "name | pattern", with
    // "*.*" written as "*".
    EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=Keep",
                                                "--filename=/tmp/out", "--file-filter=Text | *.txt",
                                                "--file-filter=All | *"}));
    // An open dialog's answer must name an existing file.
    Answer("/nonexistent/file.txt\n", 0);
    EXPECT_EQ(Text("get_open_filename", {S("Text|*.txt"), S("")}), "<none>");
}

// The asynchronous dialogs are forms that stay open beside the game: steps
// go on without an answer while the form is open, and its answer arrives
// through the dialog event once it closes. A password never reaches the
// form's command line.
TEST_F(InteractionDisplayTest, AsynchronousFormsStayOpenWhileTheStepsGoOn)
{
    const std::string cap = "--title=Made with Fablewick: Morlan";
    struct Case {
        const char* name;
        const char* builtin;
        std::vector<TestValue> args;
        std::string answer;
        int rc;
        std::vector<std::string> argv;
        ResultMap expected; // without "id"
    };
    // In form text an underscore and a backslash are doubled and "#" becomes a newline. Markup
    // text is passed as it is under --no-markup. The login's answer is split at its first "|", so
    // the password is "x|y", and the password argument never appears in the form's arguments.
    const Case cases[] = {
        {"string", "get_string_async", {S("Name_1 \\ #x"), S("Bob")}, "Carol\n", 0,
         {"--entry", cap, "--text=Name__1 \\\\ \nx", "--entry-text=Bob"},
         {{"result", "s:Carol"}, {"value", "r:0"}, {"status", "r:1"}}},
        {"integer cancelled", "get_integer_async", {S("n"), R(4)}, "", 1, {"--entry", cap, "--text=n", "--entry-text=4"},
         {{"result", "s:"}, {"value", "r:0"}, {"status", "r:0"}}},
        {"question", "show_question_async", {S("<b>Sure?</b>")}, "", 0,
         {"--question", "--no-markup", cap, "--text=<b>Sure?</b>"},
         {{"result", "s:1"}, {"value", "r:1"}, {"status", "r:1"}}},
        {"question no", "show_question_async", {S("q")}, "", 1, {"--question", "--no-markup", cap, "--text=q"},
         {{"result", "s:"}, {"value", "r:0"}, {"status", "r:0"}}},
        {"message", "show_message_async", {S("hi#there")}, "", 0, {"--info", "--no-markup", cap, "--text=hi\nthere"},
         {{"status", "r:1"}}},
        {"login", "get_login_async", {S("u"), S("secret")}, "ab|x|y\n", 0, {"--password", "--username", "--title=Login"},
         {{"username", "s:ab"}, {"password", "s:x|y"}, {"status", "r:3"}}},
        {"login cancelled", "get_login_async", {S("u"), S("secret")}, "", 1,
         {"--password", "--username", "--title=Login"}, {{"username", "s:"}, {"password", "s:"}, {"status", "r:0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the old argument file lets the wait below detect this case's form.
        std::remove((m_Dir + "/args").c_str());
        Answer(c.answer, c.rc);
        Hold(true);
        double id = Real(c.builtin, c.args);
        EXPECT_GE(id, 0);
        // The form is open: the built-in returned, and steps find no answer.
        const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
        // Waits until the form has started and written its arguments.
        while (Args().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Args(), c.argv);
        // While the hold exists, twenty stages find nothing, and the request stays listed.
        for (int i = 0; i < 20; i++) EXPECT_TRUE(Step().empty());
        EXPECT_NE(g_AsyncRequests, nullptr);
        // Releasing the hold lets the form print its answer and exit, and the next stages pick
        // that up.
        Hold(false);
        auto results = StepUntil(1);
        ASSERT_EQ(results.size(), 1u);
        ResultMap expected = c.expected;
        expected["id"] = "r:" + std::to_string((int)id);
        EXPECT_EQ(results[0], expected);
        EXPECT_EQ(g_DialogQueue, nullptr);
    }
}

// Two forms queued: the second opens once the first one's event ran.
TEST_F(InteractionDisplayTest, QueuedFormsOpenOneAfterTheOther)
{
    Answer("", 0);
    Hold(true);
    double first = Real("show_message_async", {S("one")});
    double second = Real("show_message_async", {S("two")});
    const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
    while (Args().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Only the first form has started; the second waits until the first one's event has run.
    EXPECT_EQ(Args().back(), "--text=one");
    Hold(false);
    auto results = StepUntil(2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].at("id"), "r:" + std::to_string((int)first));
    EXPECT_EQ(results[1].at("id"), "r:" + std::to_string((int)second));
    // The last arguments written now belong to the second form, which opened after the first
    // closed.
    EXPECT_EQ(Args().back(), "--text=two");
}

// A game that ends with a dialog open closes the dialog: its program is
// ended and collected with the request.
TEST_F(InteractionDisplayTest, AGameEndingWithADialogOpenClosesIt)
{
    Answer("", 0);
    Hold(true);
    Real("get_string_async", {S("Name?"), S("")});
    const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
    while (Args().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FILE* f = std::fopen((m_Dir + "/pid").c_str(), "r");
    ASSERT_NE(f, nullptr);
    int pid = 0;
    ASSERT_EQ(std::fscanf(f, "%d", &pid), 1);
    std::fclose(f);
    EXPECT_EQ(kill(pid, 0), 0) << "the dialog is not open";
    // Freeing every request must end the open form and collect it.
    Async_FreeAll();
    EXPECT_EQ(g_DialogQueue, nullptr);
    // Ended and collected: no such process any more (not even a zombie).
    EXPECT_NE(kill(pid, 0), 0);
    // Removes the hold file; the form it held open has already ended.
    Hold(false);
}

} // namespace
