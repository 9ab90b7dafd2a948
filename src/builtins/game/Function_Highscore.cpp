// The high-score table's built-ins: the table itself (runner/files/Score.h),
// the settings of its form and draw_highscore.
#include "builtins/game/Function_Highscore.h"

#include "assets/Graphics_Text.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "runner/files/Score.h"
#include "runner/input/IO_Input.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Args.h"

#include <cstdio>

// The table starts with the text module's own functions; draw_highscore measures and draws only
// through these two pointers, so replacing them redirects every call it makes.
SHighscoreText g_HighscoreText = {Text_Width, Text_Draw};

namespace {

// The form settings that the highscore setters fill. The strings are owned heap copies replaced
// through TextSlot_Set. Highscore_SetDefaults fills nobody, escape and fontName only while they
// are still null, so a text set before it runs is kept. The caption gets no default.
struct SHighscoreSettings {
    char* caption;
    char* nobody;
    char* escape;
    int32_t background;
    bool border;
    int32_t backColour, newColour, otherColour;
    char* fontName;
    int32_t fontSize;
};
SHighscoreSettings s_Settings = {};

// Argument 0 is rounded and passed to Score_Show. IO_Clear runs after the table closes, so input
// made while it was shown does not reach the game's next step.
FW_BUILTIN(F_HighscoreShow)
{
    Score_Show(Arg_RoundOrZero(args, 0));
    IO_Clear();
}
// Arguments 1 to 6 are stored before the table is shown, so this showing and later ones use them.
// The back colour and the strings keep their earlier values.
FW_BUILTIN(F_HighscoreShowExt)
{
    s_Settings.background = Arg_RoundOrZero(args, 1);
    s_Settings.border = Arg_BoolOrFalse(args, 2);
    s_Settings.newColour = Arg_RoundOrZero(args, 3);
    s_Settings.otherColour = Arg_RoundOrZero(args, 4);
    TextSlot_Set(s_Settings.fontName, Arg_StringOrNull(args, 5));
    s_Settings.fontSize = Arg_RoundOrZero(args, 6);
    Score_Show(Arg_RoundOrZero(args, 0));
    IO_Clear();
}
FW_BUILTIN(F_HighscoreSetBackground) { s_Settings.background = Arg_RoundOrZero(args, 0); }
FW_BUILTIN(F_HighscoreSetBorder) { s_Settings.border = Arg_BoolOrFalse(args, 0); }
// A missing or empty name leaves both the font and its size unchanged. Otherwise both are stored,
// and a note goes to the debug console on every call.
FW_BUILTIN(F_HighscoreSetFont)
{
    const char* name = Arg_StringOrNull(args, 0);
    if (!name || !name[0]) return;
    TextSlot_Set(s_Settings.fontName, name);
    s_Settings.fontSize = Arg_RoundOrZero(args, 1);
    g_DebugConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}
// A null argument becomes an empty string, so after this call all three slots hold a string, never
// null.
FW_BUILTIN(F_HighscoreSetStrings)
{
    auto textOrEmpty = [&](int i) {
        const char* t = Arg_StringOrNull(args, i);
        return t ? t : "";
    };
    TextSlot_Set(s_Settings.caption, textOrEmpty(0));
    TextSlot_Set(s_Settings.nobody, textOrEmpty(1));
    TextSlot_Set(s_Settings.escape, textOrEmpty(2));
}
FW_BUILTIN(F_HighscoreSetColors)
{
    s_Settings.backColour = Arg_RoundOrZero(args, 0);
    s_Settings.newColour = Arg_RoundOrZero(args, 1);
    s_Settings.otherColour = Arg_RoundOrZero(args, 2);
}
FW_BUILTIN(F_HighscoreClear) { Score_Clear(); }
// A string argument 0 is passed as it is. Any other value is turned into text in a heap buffer
// that belongs to form. With no arguments the name stays null.
FW_BUILTIN(F_HighscoreAdd)
{
    const char* name = nullptr;
    // Null unless the name had to be converted; only then is there a buffer to free after
    // Score_Add.
    char* form = nullptr;
    if (SValue_IsString(&args[0])) name = args[0].str;
    else if (argc > 0) name = form = SValue_ToText(&args[0]);
    // A score beyond 32 bits is kept as the nearest one, never as the most
    // negative (which no table takes).
    Score_Add(name, Real_RoundToInt32Saturated(Arg_RealOrZero(args, 1)));
    if (form) MemoryManager_Free(form);
}
FW_BUILTIN(F_HighscoreAddCurrent)
{
    // The current score, saturated to 32 bits, goes in under the fixed name "DEFAULT". Input is
    // then cleared as in highscore_show.
    Score_Add("DEFAULT", Real_RoundToInt32Saturated(g_Score));
    IO_Clear();
}
FW_BUILTIN(F_HighscoreValue) { SValue_SetReal(result, Score_GetValue(Arg_RoundOrZero(args, 0))); }
FW_BUILTIN(F_HighscoreName) { SValue_SetString(result, Score_GetName(Arg_RoundOrZero(args, 0))); }

// Draws SCORE_PLACES rows from (x1, y1). Each name starts at x, and each score ends at x plus the
// rounded width. Rows are spaced a tenth of the height apart, so y1 0 and y2 300 give a step of
// 30, with rows at 0, 30, 60 and so on.
FW_BUILTIN(F_DrawHighscore)
{
    double x1 = Arg_RealOrZero(args, 0), y1 = Arg_RealOrZero(args, 1);
    double x2 = Arg_RealOrZero(args, 2), y2 = Arg_RealOrZero(args, 3);
    int32_t x = Real_RoundToInt32(x1);
    // The rows' positions are added up in 64 bits: ten steps of a large row
    // step go beyond 32 bits.
    int64_t y = Real_RoundToInt32(y1);
    int32_t width = Real_RoundToInt32(x2 - x1);
    int32_t step = Real_RoundToInt32((y2 - y1) / 10);
    for (int place = 1; place <= SCORE_PLACES; place++) {
        const char* name = Score_GetName(place);
        // A place with no name is drawn as an empty string, so the rows stay evenly spaced.
        g_HighscoreText.draw((float)x, (float)y, name ? name : "", -1, -1);
        char score[256];
        // The value is written in decimal into a local buffer; snprintf truncates to the buffer
        // size.
        std::snprintf(score, sizeof score, "%d", Score_GetValue(place));
        float w = g_HighscoreText.width(score, -1, -1);
        // Right-aligns the score: its measured width is taken from the right edge, x plus width.
        g_HighscoreText.draw((float)x + (float)width - w, (float)y, score, -1, -1);
        y += step;
    }
}

// Each row gives the script name, its handler and the argument count it is registered with.
const SBuiltinBinding kHighscoreRows[] = {
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

} // namespace

FW_BINDINGS(g_HighscoreBindings, kHighscoreRows);

// Only null slots are filled, so calling this again, or after a game has set its texts, changes
// nothing and allocates nothing new.
void Highscore_SetDefaults()
{
    if (!s_Settings.nobody) s_Settings.nobody = MemStrDup("<nobody>");
    if (!s_Settings.escape) s_Settings.escape = MemStrDup("press <Escape> to close");
    if (!s_Settings.fontName) s_Settings.fontName = MemStrDup("Times New Roman");
}
