// The interaction group of built-ins (see Function_Interaction.h): splash and
// show settings, messages and dialogs.
#include "builtins/game/Function_Interaction.h"
#include "builtins/game/Function_Highscore.h"

#include "base/Common.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/RealConvert.h"
#include "assets/Graphics_Text.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "net/DebugLink.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "runner/input/InputQuery.h"
#include "runner/files/Score.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/control/Run_Control.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fields follow SSplashSettings in order: no caption, windowed, 640 by 480, adapt, border and top
// on, colour 0, main window on, scale -1.0, then cursor, interrupt, stop-key and stop-mouse on.
SSplashSettings g_Splash = {nullptr, false, 640, 480, true, true, true, 0, true, -1.0, true, true, true, true};
// Starts as the platform message box; show_message reaches the box only through this pointer, so a
// replacement sees every text it would show.
int (*g_InteractionMessageBox_TestSeam)(const char* text) = Platform_ShowMessageBox;

namespace {

// A flag of this group: true when the argument rounds to 1 or more.
bool RoundedFlag(const SValue* args, int32_t i) { return Arg_RoundOrZero(args, i) > 0; }

// A new copy of text with "#" turned into a line break ("\#" stays a "#").
// Line breaks are line feeds, what the dialogs of this platform break at.
char* HashText(const char* text)
{
    // A null text becomes an empty copy, so the result is never null and every caller frees it
    // with MemoryManager_Free.
    char* copy = MemStrDup(text ? text : "");
    Common_HashToNewline(copy);
    // Any carriage return, whether produced by the conversion or already in the text, becomes a
    // line feed, so the copy holds only line feeds as breaks.
    for (char* p = copy; *p; ++p)
        if (*p == '\r') *p = '\n';
    return copy;
}

// The text of an argument that is "taken as a string": a string's text, the
// text form of any other value; "#" turned into line breaks.
char* StringArgument(const SValue* args, int32_t argc, int32_t i)
{
    // A missing argument still gives an allocated empty text, so callers free the result without a
    // check.
    if (i >= argc) return HashText("");
    if (SValue_IsString(&args[i])) return HashText(args[i].str);
    // Any other value goes through SValue_ToText; a null form still gives an empty text through
    // HashText, and the form is freed once copied.
    char* form = SValue_ToText(&args[i]);
    char* text = HashText(form);
    if (form) MemoryManager_Free(form);
    return text;
}

// A whole real as "%d", any other as "%.2f" (at most 63 characters). Whole
// numbers outside the 32-bit range are written without a fraction too.
void RealText(double d, char* out, size_t size)
{
    // Examples: 3.0 gives "3", 2.5 gives "2.50", 5e9 gives "5000000000" through "%.0f". NaN and
    // infinities fail isfinite and take "%.2f". The range check keeps the int32_t cast defined.
    if (std::isfinite(d) && d == std::floor(d)) {
        if (d >= -2147483648.0 && d <= 2147483647.0) std::snprintf(out, size, "%d", (int32_t)d);
        else std::snprintf(out, size, "%.0f", d);
    } else {
        std::snprintf(out, size, "%.2f", d);
    }
}

// The window caption, or an empty text when the window has none; every dialog of this group uses
// it as its title.
const char* Caption()
{
    const char* caption = Window_GetCaption();
    return caption ? caption : "";
}

// Brackets a modal dialog: the debugger link keeps being served meanwhile.
struct ModalScope {
    bool polling;
    // Whether polling is on is fixed at construction, so the destructor stops only a poll this
    // scope started, even if the link changes while the dialog is open.
    ModalScope() : polling(Debug_IsConnected())
    {
        if (polling) Debug_StartBackgroundPoll();
    }
    ~ModalScope()
    {
        if (polling) Debug_StopBackgroundPoll();
    }
};

// The line goes through "%s", so a "%" in it is printed as it stands.
void Log(const char* line) { g_DebugConsole->Output("%s", line); }

// ---- splash and show -----------------------------------------------------------------------------

// The file-showing hooks: nothing can show a video, image or text file here.
bool ShowVideoFile(const char*, bool) { return true; }
bool ShowImageFile(const char*, int32_t) { return true; }
bool ShowTextFile(const char*, int32_t) { return true; }

FW_BUILTIN(F_SplashSetCaption)
{
    TextSlot_Set(g_Splash.caption, Arg_StringOrNull(args, 0));
}
FW_BUILTIN(F_SplashSetFullscreen) { g_Splash.fullScreen = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetSize)
{
    // Both sizes are rounded and stored without any range check; zero or negative values are kept.
    g_Splash.width = Arg_RoundOrZero(args, 0);
    g_Splash.height = Arg_RoundOrZero(args, 1);
}
FW_BUILTIN(F_SplashSetAdapt) { g_Splash.adapt = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetBorder) { g_Splash.border = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetTop) { g_Splash.top = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetColor) { g_Splash.colour = Arg_RoundOrZero(args, 0); }
FW_BUILTIN(F_SplashSetMain) { g_Splash.mainWindow = RoundedFlag(args, 0); }
// The scale keeps the full real, unlike the other numeric settings, which are rounded.
FW_BUILTIN(F_SplashSetScale) { g_Splash.scale = Arg_RealOrZero(args, 0); }
FW_BUILTIN(F_SplashSetCursor) { g_Splash.cursor = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetInterrupt) { g_Splash.interrupt = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetStopKey) { g_Splash.stopKey = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashSetStopMouse) { g_Splash.stopMouse = RoundedFlag(args, 0); }
FW_BUILTIN(F_SplashShowVideo)
{
    // Each show call clears the keyboard and mouse state after the hook, whatever the hook
    // returns.
    ShowVideoFile(Arg_StringOrNull(args, 0), RoundedFlag(args, 1));
    IO_Clear();
}
FW_BUILTIN(F_SplashShowImage)
{
    ShowImageFile(Arg_StringOrNull(args, 0), Arg_RoundOrZero(args, 1));
    IO_Clear();
}
FW_BUILTIN(F_SplashShowText)
{
    ShowTextFile(Arg_StringOrNull(args, 0), Arg_RoundOrZero(args, 1));
    IO_Clear();
}
// Argument 1 of show_image, show_video and show_text is the full-screen flag; the main-window
// setting is always set to its opposite.
void ShowFlags(const SValue* args)
{
    g_Splash.fullScreen = RoundedFlag(args, 1);
    g_Splash.mainWindow = !g_Splash.fullScreen;
}
FW_BUILTIN(F_ShowImage)
{
    ShowFlags(args);
    ShowImageFile(Arg_StringOrNull(args, 0), Arg_RoundOrZero(args, 2));
    IO_Clear();
}
FW_BUILTIN(F_ShowVideo)
{
    ShowFlags(args);
    ShowVideoFile(Arg_StringOrNull(args, 0), RoundedFlag(args, 2));
    IO_Clear();
}
FW_BUILTIN(F_ShowText)
{
    ShowFlags(args);
    // show_text also stores its argument 2 as the splash colour, which moves the hook's argument
    // to index 3.
    g_Splash.colour = Arg_RoundOrZero(args, 2);
    ShowTextFile(Arg_StringOrNull(args, 0), Arg_RoundOrZero(args, 3));
    IO_Clear();
}

// ---- messages and questions ----------------------------------------------------------------------

// The text of show_message and show_message_async; null when nothing is shown.
char* MessageText(const SValue* args, int32_t argc)
{
    // Only strings and reals are shown. A real 7 gives "7" and 0.125 gives "0.13". A string value
    // without text, or any other kind, gives null, and the built-in then returns without a result
    // or an input clear.
    if (argc < 1) return nullptr;
    switch (SValue_Kind(&args[0])) {
    case VALUE_STRING: return args[0].str ? HashText(args[0].str) : nullptr;
    case VALUE_REAL: {
        char text[64];
        RealText(args[0].val, text, sizeof text);
        return MemStrDup(text);
    }
    default: return nullptr;
    }
}

FW_BUILTIN(F_ShowMessage)
{
    // The box runs inside the scope, so the debug poll has stopped before the text is freed. The
    // result becomes 1 only after a box was shown.
    char* text = MessageText(args, argc);
    if (!text) return;
    {
        ModalScope modal;
        g_InteractionMessageBox_TestSeam(text);
    }
    MemoryManager_Free(text);
    SValue_SetReal(result, 1);
    IO_Clear();
}

FW_BUILTIN(F_ShowMessageAsync)
{
    char* text = MessageText(args, argc);
    if (!text) return;
    // The result is whatever InputQuery_MessageAsync returns; no modal scope is opened here.
    SValue_SetReal(result, InputQuery_MessageAsync(Caption(), text));
    MemoryManager_Free(text);
    IO_Clear();
}

FW_BUILTIN(F_ShowQuestion)
{
    // Unlike show_message, any value is accepted and turned into text. Interaction_ShowQuestion
    // opens the modal scope and clears input, so this built-in calls IO_Clear nowhere.
    char* text = StringArgument(args, argc, 0);
    bool yes = Interaction_ShowQuestion(Caption(), text);
    MemoryManager_Free(text);
    SValue_SetReal(result, yes ? 1 : 0);
}

FW_BUILTIN(F_ShowQuestionAsync)
{
    char* text = StringArgument(args, argc, 0);
    SValue_SetReal(result, InputQuery_QuestionAsync(Caption(), text));
    MemoryManager_Free(text);
    IO_Clear();
}

FW_BUILTIN(F_ShowError)
{
    char* text = nullptr;
    // A string's text is copied, and null text is taken as empty; any other value is turned into
    // text. Argument 1, read as a boolean, goes to Code_Error_Runtime with the message.
    if (SValue_IsString(&args[0])) text = MemStrDup(args[0].str ? args[0].str : "");
    else text = argc > 0 ? SValue_ToText(&args[0]) : MemStrDup("");
    Code_Error_Runtime(text ? text : "", Arg_BoolOrFalse(args, 1));
    if (text) MemoryManager_Free(text);
}

FW_BUILTIN(F_ShowInfo)
{
    Log("show_info(str) not supported\n");
    IO_Clear();
}
FW_BUILTIN(F_LoadInfo) { Log("load_info(str) not supported\n"); }

// ---- input dialogs -------------------------------------------------------------------------------

// The default text of an input dialog. False when the default is a string
// value without text (the built-in returns at once).
bool DefaultText(const SValue* args, bool roundedReal, char** out)
{
    *out = nullptr;
    // Examples: for get_integer a real default of 17.6 gives "18", while get_string gives "17.60".
    // A string value without text returns false with out left null, so the caller frees nothing.
    if (SValue_IsString(&args[1])) {
        if (!args[1].str) return false;
        *out = HashText(args[1].str);
        return true;
    }
    char text[64];
    double d = Arg_RealOrZero(args, 1);
    if (roundedReal) std::snprintf(text, sizeof text, "%d", Real_RoundToInt32(d));
    else std::snprintf(text, sizeof text, "%.2f", d);
    *out = MemStrDup(text);
    return true;
}

FW_BUILTIN(F_GetString)
{
    // Set before any early return, so this is also the result when the default has no text or the
    // dialog is cancelled.
    SValue_SetString(result, nullptr);
    char* defaultText;
    if (!DefaultText(args, false, &defaultText)) return;
    char* message = StringArgument(args, argc, 0);
    char* entered = nullptr;
    bool ok;
    {
        ModalScope modal;
        ok = InputQuery_GetString(Caption(), message, defaultText, &entered);
    }
    // Only a confirmed dialog that gave text replaces the preset result; the entered text is freed
    // either way.
    if (ok && entered) SValue_SetString(result, entered);
    if (entered) MemoryManager_Free(entered);
    MemoryManager_Free(message);
    MemoryManager_Free(defaultText);
    IO_Clear();
}

FW_BUILTIN(F_GetInteger)
{
    char* defaultText;
    if (!DefaultText(args, true, &defaultText)) return;
    // A cancelled dialog gives the default: a number rounded, or a text read
    // as a number and rounded.
    double fallback = SValue_IsString(&args[1]) ? std::atof(args[1].str) : Arg_RealOrZero(args, 1);
    SValue_SetReal(result, Real_RoundToInt32(fallback));
    char* message = StringArgument(args, argc, 0);
    char* entered = nullptr;
    bool ok;
    {
        ModalScope modal;
        ok = InputQuery_GetString(Caption(), message, defaultText, &entered);
    }
    // A confirmed entry is read with atof and not rounded: "12.7" gives 12.7, text that is not a
    // number gives 0, and no entered text gives 0.
    if (ok) SValue_SetReal(result, entered ? std::atof(entered) : 0.0);
    if (entered) MemoryManager_Free(entered);
    MemoryManager_Free(message);
    MemoryManager_Free(defaultText);
    IO_Clear();
}

// get_string_async and get_integer_async: the same request; a default that
// is a string without text queues nothing and gives -1, never an id.
FW_BUILTIN(F_GetStringAsync)
{
    SValue_SetReal(result, -1);
    char* defaultText;
    // The rounded form serves both names, so a real default of 2.6 shows as "3" even for
    // get_string_async.
    if (!DefaultText(args, true, &defaultText)) return;
    char* message = StringArgument(args, argc, 0);
    SValue_SetReal(result, InputQuery_GetStringAsync(Caption(), message, defaultText));
    MemoryManager_Free(message);
    MemoryManager_Free(defaultText);
}

FW_BUILTIN(F_GetLoginAsync)
{
    // Exactly two string arguments are needed; otherwise the result is left as the caller set it.
    // Null texts are passed as empty.
    if (argc != 2 || !SValue_IsString(&args[0]) || !SValue_IsString(&args[1])) return;
    SValue_SetReal(result, InputQuery_LoginAsync(args[0].str ? args[0].str : "", args[1].str ? args[1].str : ""));
}

// ---- stubs of this platform ----------------------------------------------------------------------

FW_BUILTIN(F_ShowMessageExt)
{
    // The stubs only log. show_message_ext gives 1 and the directory pickers give an empty string;
    // the others leave the result untouched.
    Log("show_message_ext(str,but1,but2,but3) not impleneted\n");
    SValue_SetReal(result, 1);
    IO_Clear();
}
FW_BUILTIN(F_ShowMenu)
{
    Log("show_menu(str,default) not implemented.\n");
    IO_Clear();
}
FW_BUILTIN(F_ShowMenuPos)
{
    Log("show_menu_pos(X,Y,str,default) not implemented.\n");
    IO_Clear();
}
FW_BUILTIN(F_GetColor)
{
    Log("get_color(def) is not implemented\n");
    IO_Clear();
}
FW_BUILTIN(F_GetDirectory)
{
    Log("get_directory(dname) not implemented.\n");
    SValue_SetString(result, "");
    IO_Clear();
}
FW_BUILTIN(F_GetDirectoryAlt)
{
    Log("get_directory_alt(capt,root) not implemented.\n");
    SValue_SetString(result, "");
    IO_Clear();
}
// Each expansion is a built-in that only logs its line; it neither sets a result nor clears input.
#define FW_MESSAGE_STUB(handler, line) \
    FW_BUILTIN(handler) { Log(line); }
FW_MESSAGE_STUB(F_MessageBackground, "message_background(back) not impleneted\n")
FW_MESSAGE_STUB(F_MessageButton, "message_button(spr) not impleneted\n")
FW_MESSAGE_STUB(F_MessageAlpha, "message_alpha(alpha) not impleneted\n")
FW_MESSAGE_STUB(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n")
FW_MESSAGE_STUB(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n")
FW_MESSAGE_STUB(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n")
FW_MESSAGE_STUB(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n")
FW_MESSAGE_STUB(F_MessageInputColor, "message_input_color(col) not impleneted\n")
FW_MESSAGE_STUB(F_MessagePosition, "message_position(x,y) not impleneted\n")
FW_MESSAGE_STUB(F_MessageSize, "message_size(w,h)not impleneted\n")
FW_MESSAGE_STUB(F_MessageCaption, "message_caption(show,str) not impleneted\n")

// The group in its registration order.
const SBuiltinBinding kInteractionFunctions[] = {
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetAdapt, 1},
    {"splash_set_border", F_SplashSetBorder, 1},
    {"splash_set_top", F_SplashSetTop, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetMain, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetCursor, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1},
    {"splash_set_stop_key", F_SplashSetStopKey, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
    {"splash_show_video", F_SplashShowVideo, 2},
    {"splash_show_image", F_SplashShowImage, 2},
    {"splash_show_text", F_SplashShowText, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"show_message_ext", F_ShowMessageExt, 4},
    {"message_background", F_MessageBackground, 1},
    {"message_button", F_MessageButton, 1},
    {"message_alpha", F_MessageAlpha, 1},
    {"message_text_font", F_MessageTextFont, 4},
    {"message_button_font", F_MessageButtonFont, 4},
    {"message_input_font", F_MessageInputFont, 4},
    {"message_mouse_color", F_MessageMouseColor, 1},
    {"message_input_color", F_MessageInputColor, 1},
    {"message_position", F_MessagePosition, 2},
    {"message_size", F_MessageSize, 2},
    {"message_caption", F_MessageCaption, 2},
    {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_GetColor, 1},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
};

} // namespace

// The table becomes g_InteractionBindings, one of the three sets that InitInteractionFunctions
// registers.
FW_BINDINGS(g_InteractionBindings, kInteractionFunctions);

bool Interaction_ShowQuestion(const char* caption, const char* text)
{
    bool yes;
    {
        // The modal scope closes before IO_Clear, so the debug poll stops before the input state
        // is cleared.
        ModalScope modal;
        yes = InputQuery_ShowQuestion(caption, text);
    }
    IO_Clear();
    return yes;
}

void InitInteractionFunctions()
{
    // The caption is set at start-up, so Caption() gives this text to every dialog until the game
    // sets another.
    Window_SetCaption("Made with Fablewick: Morlan");
    // High-score defaults are set first; then the high-score, input and interaction sets are
    // registered together, in that order, under the Interaction group.
    Highscore_SetDefaults();
    Builtins_RegisterGroup(EBuiltinGroup::Interaction,
                           {&g_HighscoreBindings, &g_InputBindings, &g_InteractionBindings});
}
