// The built-in variables of the game, the room in play and its backgrounds
// and views, the script call, input, clocks and errors (getters GV_, setters
// SV_), and the registration of every built-in variable in slot order.

#include "base/Common.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/GamePaths.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/Timing.h"
#include "assets/Background_Main.h"
#include "builtins/core/Function_Date.h"
#include "builtins/Register.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "runner/rooms/Room_Draw.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/ViewPort.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Event_Class.h"
#include "runner/data/GameSettings.h"
#include "runner/save/Game_Save.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/data/Variable_Convert.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VM_Error.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every getter and setter answers true once its value is handled. Real and Text return true so
// that a getter can end with a single return. A setter answers false only where it refuses the
// write, as the room setters below do when no room is in play.
bool Real(SValue* out, double d)
{
    SValue_SetReal(out, d);
    return true;
}
// The text passed here may be null: GV_GameGuid passes null, and the room and caption getters may
// pass a null pointer when there is nothing to show.
bool Text(SValue* out, const char* text)
{
    SValue_SetString(out, text);
    return true;
}
// The text of a value for the text setters: a string's text; other kinds
// have none.
const char* TextOf(const SValue* value)
{
    // Only the kind bits are compared, so any flags kept beside the kind in the same field do not
    // hide a string. A real, pointer or undefined value gives null, which the text setters pass
    // straight on to TextSlot_Set, IO_SetKeyboardString or Code_Error_SetLast.
    return (value->kind & VALUE_KIND_MASK) == VALUE_STRING ? value->str : nullptr;
}

// An index outside 0..7, or no index, chooses background or view 0.
int32_t Slot8(int32_t index) { return (index >= 0 && index < 8) ? index : 0; }

// This is null when no room is in play. Every room, background and view accessor below tests it
// before touching a field.
CRoom* Room() { return g_CurrentRoom; }

// ---- script call ------------------------------------------------------------------------

bool GV_ArgumentRelative(CInstance*, int32_t, SValue* out) { return Real(out, g_ArgumentRelative ? 1 : 0); }

// Both bounds checks below are needed. With argument_count 2, reading argument[5] reports the
// runtime error because 5 is past the count. It still reads slot 5 if VM_ARGUMENT_SLOTS is larger
// than 5; only an index outside the slot array answers 0 instead.
bool GV_Argument(CInstance*, int32_t index, SValue* out)
{
    if (index < 0 || index >= g_ArgumentCount)
        Code_Error_Runtime("illegal access of argument, argument is not provided to script", true);
    if (index < 0 || index >= VM_ARGUMENT_SLOTS) return Real(out, 0);
    SValue_Assign(out, VM_ArgumentSlot(index));
    return true;
}
// No argument count is checked on a write. An index outside 0..VM_ARGUMENT_SLOTS-1, negative
// included, is written to slot 0.
bool SV_Argument(CInstance*, int32_t index, const SValue* value)
{
    int32_t slot = (index >= 0 && index < VM_ARGUMENT_SLOTS) ? index : 0;
    SValue_Assign(VM_ArgumentSlot(slot), value);
    return true;
}
// argumentN is read through the script engine's own getter, which the
// interpreter recognises and reads straight from the slot.
template <int N>
BuiltinVarGetter GV_ArgumentN()
{
    // This runs once for each N while the registration table is built. It hands the table the
    // script engine's getter rather than a function of this file.
    return Variable_ArgumentGetter(N);
}
template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, const SValue* value)
{
    // The index of the access is passed on with the value, so an indexed write such as
    // argumentN[i] reaches the element of slot N rather than the whole slot.
    SValue_SetIndexed(VM_ArgumentSlot(N), value, index);
    return true;
}
bool GV_ArgumentCount(CInstance*, int32_t, SValue* out) { return Real(out, g_ArgumentCount); }
// Only bit 0 of the game data's debugFlag is read. A clear bit answers 1 and a set bit answers 0.
bool GV_DebugMode(CInstance*, int32_t, SValue* out) { return Real(out, (g_Gen8.debugFlag & 1) ? 0 : 1); }
bool GV_PointerInvalid(CInstance*, int32_t, SValue* out)
{
    // pointer_invalid and pointer_null are pointer-kind values, -1 and 0, not reals. Code that
    // compares them therefore compares pointers.
    SValue_SetPointer(out, -1);
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, SValue* out)
{
    SValue_SetPointer(out, 0);
    return true;
}
bool GV_Undefined(CInstance*, int32_t, SValue* out)
{
    SValue_SetUndefined(out);
    return true;
}

// ---- game and room --------------------------------------------------------------------------

bool GV_Room(CInstance*, int32_t, SValue* out) { return Real(out, g_CurrentRoomIndex); }
bool SV_Room(CInstance*, int32_t, const SValue* v)
{
    // The goto is only recorded as a pending room change, so reading room straight after this
    // write in the same frame still gives the room in play.
    Command_RoomGoto(Variable_Rounded(v));
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, SValue* out) { return Real(out, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, SValue* out) { return Real(out, Room_Last()); }
bool GV_TransitionKind(CInstance*, int32_t, SValue* out) { return Real(out, g_TransitionKind); }
bool SV_TransitionKind(CInstance*, int32_t, const SValue* v)
{
    g_TransitionKind = Variable_Rounded(v);
    g_DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}
// Reads always give 0. Writes are accepted and dropped, and answering true keeps the interpreter
// from treating the variable as read-only.
bool GV_TransitionSteps(CInstance*, int32_t, SValue* out) { return Real(out, 0); }
bool SV_TransitionSteps(CInstance*, int32_t, const SValue*) { return true; }
bool GV_Score(CInstance*, int32_t, SValue* out) { return Real(out, (int32_t)g_Score); }
bool SV_Score(CInstance*, int32_t, const SValue* v)
{
    g_Score = Variable_Amount(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, SValue* out) { return Real(out, (int32_t)g_Lives); }
bool SV_Lives(CInstance*, int32_t, const SValue* v)
{
    double before = g_Lives;
    g_Lives = Variable_Amount(v);
    // The event fires only when lives cross from above 0 to below 1. Going from 3 to 0 fires it
    // once, while 0 to -1 does not, because the value before the write was not above 0.
    if (before > 0 && g_Lives < 1) Event_PerformAll(EVENT_OTHER, ev_no_more_lives);
    return true;
}
bool GV_Health(CInstance*, int32_t, SValue* out) { return Real(out, g_Health); }
bool SV_Health(CInstance*, int32_t, const SValue* v)
{
    double before = g_Health;
    g_Health = Variable_Real(v);
    // Health is kept as a real, and the test is <= 0 rather than < 1. Going from 0.5 to 0 fires
    // the event, while 5 to 0.5 does not.
    if (before > 0 && g_Health <= 0) Event_PerformAll(EVENT_OTHER, ev_no_more_health);
    return true;
}
bool GV_GameId(CInstance*, int32_t, SValue* out) { return Real(out, g_Gen8.gameId); }
bool GV_GameGuid(CInstance*, int32_t, SValue* out) { return Text(out, nullptr); }
bool GV_GameDisplayName(CInstance*, int32_t, SValue* out) { return Text(out, g_Gen8.displayName); }
bool GV_GameProjectName(CInstance*, int32_t, SValue* out) { return Text(out, g_GameProjectName); }
bool GV_GameSaveId(CInstance*, int32_t, SValue* out) { return Text(out, GamePaths_SavePrefix()); }
bool GV_WorkingDirectory(CInstance*, int32_t, SValue* out) { return Text(out, LoadSave_GetWorkingDirectory()); }
bool GV_TempDirectory(CInstance*, int32_t, SValue* out)
{
    // A null result skips the free and hands Text a null string. Otherwise the memory manager
    // releases the folder text once the value has been set from it.
    char* folder = FileM_GetTempDirectory();
    bool done = Text(out, folder);
    if (folder) MemoryManager_Free(folder);
    return done;
}
bool GV_ProgramDirectory(CInstance*, int32_t, SValue* out)
{
    const char* exe = GamePaths_ExePath();
    // The last backslash is preferred; a slash is looked for only when the path has no backslash
    // at all. For "C:\games\run.exe" the cut falls before "run.exe", giving "C:\games".
    const char* cut = exe ? strrchr(exe, '\\') : nullptr;
    if (!cut && exe) cut = strrchr(exe, '/');
    // A path with no separator, or no executable path at all, answers the empty string.
    if (!cut) return Text(out, "");
    std::string dir(exe, (size_t)(cut - exe));
    // This trims a separator left in front of the cut. For "/opt/game//run" the text before the
    // last slash is "/opt/game/", which is trimmed to "/opt/game". For "/run" the text is empty
    // and stays empty, because of the empty test.
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return Text(out, dir.c_str());
}
bool GV_InstanceCount(CInstance*, int32_t, SValue* out) { return Real(out, Room() ? Room()->m_Active.m_Count : 0); }
bool GV_InstanceId(CInstance*, int32_t index, SValue* out)
{
    CRoom* room = Room();
    // The index is tested against the active count before the walk. Without a room, or with an
    // index out of range, the answer is -4, the same as when the walk ends without a match.
    if (!room || index < 0 || index >= room->m_Active.m_Count) return Real(out, -4);
    int32_t i = 0;
    // The active list is walked from its head and counted, so instance_id[i] gives the id of the
    // i-th active instance in list order. Each read costs up to i steps.
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNext, ++i)
        if (i == index) return Real(out, inst->id);
    return Real(out, -4);
}

// The room variables act on the room in play; with none, reads give 0 and
// writes are refused.
#define FW_ROOM_GET(Name, expr)                                                                      \
    bool GV_##Name(CInstance*, int32_t, SValue* out)                                                 \
    {                                                                                                \
        CRoom* room = Room();                                                                        \
        return Real(out, room ? (double)(expr) : 0.0);                                               \
    }
// A write without a room answers false. Per the room speed note below, the interpreter then
// reports it as a fatal "read only variable?" error.
#define FW_ROOM_SET(Name, stmt)                                                                      \
    bool SV_##Name(CInstance*, int32_t, const SValue* v)                                             \
    {                                                                                                \
        CRoom* room = Room();                                                                        \
        if (!room) return false;                                                                     \
        stmt;                                                                                        \
        return true;                                                                                 \
    }
// The getter's expression is evaluated only when room is not null, so each expression may
// dereference room. room_speed gets only its getter from the macro; its setter is written by hand
// below.
FW_ROOM_GET(RoomWidth, room->room_width)
FW_ROOM_SET(RoomWidth, room->room_width = Variable_Amount(v))
FW_ROOM_GET(RoomHeight, room->room_height)
FW_ROOM_SET(RoomHeight, room->room_height = Variable_Amount(v))
FW_ROOM_GET(RoomSpeed, room->room_speed)
FW_ROOM_GET(RoomPersistent, room->room_persistent)
FW_ROOM_SET(RoomPersistent, room->room_persistent = Variable_Bool(v))
FW_ROOM_GET(BackgroundColour, room->background_colour)
FW_ROOM_SET(BackgroundColour, room->background_colour = (uint32_t)Variable_Rounded(v))
FW_ROOM_GET(BackgroundShowcolour, room->background_showcolour)
FW_ROOM_SET(BackgroundShowcolour, room->background_showcolour = Variable_Bool(v))
FW_ROOM_GET(ViewEnabled, room->view_enabled)
FW_ROOM_SET(ViewEnabled, room->view_enabled = Variable_Bool(v))

bool SV_RoomSpeed(CInstance*, int32_t, const SValue* v)
{
    CRoom* room = Room();
    if (!room) return false;
    // A speed of 0 or below is refused and the room keeps its old speed. For example, writing 0
    // leaves a speed of 30 at 30.
    int32_t speed = Variable_Amount(v);
    if (speed < 1) {
        // The refusal is its own non-fatal report; answering failure here
        // would make the interpreter add a fatal "read only variable?" error
        // on top and end the game.
        Code_Error_Runtime("Trying to set the room speed to a value <= 0.", false);
        return true;
    }
    room->room_speed = speed;
    return true;
}
// With no room the caption reads as a null string, while the numeric room variables read 0.
bool GV_RoomCaption(CInstance*, int32_t, SValue* out) { return Text(out, Room() ? Room()->m_pCaption : nullptr); }
bool SV_RoomCaption(CInstance*, int32_t, const SValue* v)
{
    if (!Room()) return false;
    // A non-string value reaches TextSlot_Set as null.
    TextSlot_Set(Room()->m_pCaption, TextOf(v));
    return true;
}

// Backgrounds and views: the index chooses one of eight.
#define FW_SLOT_GET(Name, array, expr)                                                               \
    bool GV_##Name(CInstance*, int32_t index, SValue* out)                                           \
    {                                                                                                \
        CRoom* room = Room();                                                                        \
        if (!room) return Real(out, 0);                                                              \
        auto& s = room->array[Slot8(index)];                                                         \
        return Real(out, (double)(expr));                                                            \
    }
// The index goes through Slot8 on reads and writes alike. background_x[9] = 5 therefore writes
// background 0, and reading background_x[-1] gives background 0's x.
#define FW_SLOT_SET(Name, array, stmt)                                                               \
    bool SV_##Name(CInstance*, int32_t index, const SValue* v)                                       \
    {                                                                                                \
        CRoom* room = Room();                                                                        \
        if (!room) return false;                                                                     \
        auto& s = room->array[Slot8(index)];                                                         \
        stmt;                                                                                        \
        return true;                                                                                 \
    }
// Each row pairs the getter and setter of one background field. conv turns the script value into
// the field's type, and the getter widens the field back to a real.
#define FW_BG(Name, field, conv)                                                                     \
    FW_SLOT_GET(Name, m_Backgrounds, s.field)                                                        \
    FW_SLOT_SET(Name, m_Backgrounds, s.field = conv(v))
// This works the same way for the view fields. The port, border and speed fields go through
// Variable_Amount, while the view rectangle and angle go through Float.
#define FW_VIEW(Name, field, conv)                                                                   \
    FW_SLOT_GET(Name, m_Views, s.field)                                                              \
    FW_SLOT_SET(Name, m_Views, s.field = conv(v))

// This narrows the real to float for the fields stored as float. Very large or very precise values
// lose precision on the way in.
float Float(const SValue* v) { return (float)Variable_Real(v); }

FW_BG(BackgroundVisible, background_visible, Variable_Bool)
FW_BG(BackgroundForeground, background_foreground, Variable_Bool)
FW_BG(BackgroundIndex, background_index, Variable_Rounded)
FW_BG(BackgroundX, background_x, Float)
FW_BG(BackgroundY, background_y, Float)
FW_BG(BackgroundHtiled, background_htiled, Variable_Bool)
FW_BG(BackgroundVtiled, background_vtiled, Variable_Bool)
FW_BG(BackgroundXscale, background_xscale, Float)
FW_BG(BackgroundYscale, background_yscale, Float)
FW_BG(BackgroundHspeed, background_hspeed, Float)
FW_BG(BackgroundVspeed, background_vspeed, Float)
FW_SLOT_GET(BackgroundBlend, m_Backgrounds, (int32_t)s.background_blend)
FW_SLOT_SET(BackgroundBlend, m_Backgrounds, s.background_blend = (uint32_t)Variable_Rounded(v))
FW_BG(BackgroundAlpha, background_alpha, Float)
bool BackgroundSize(int32_t index, bool wantWidth, SValue* out)
{
    // The size of the layer's background; 0 without a room or a background.
    CRoom* room = Room();
    const int32_t background = room ? room->m_Backgrounds[Slot8(index)].background_index : -1;
    // Width and height share this lookup. wantWidth only picks which size of the same background
    // index is asked for.
    return Real(out, wantWidth ? Background_GetWidth(background) : Background_GetHeight(background));
}
bool GV_BackgroundWidth(CInstance*, int32_t index, SValue* out) { return BackgroundSize(index, true, out); }
bool GV_BackgroundHeight(CInstance*, int32_t index, SValue* out) { return BackgroundSize(index, false, out); }

bool GV_ViewCurrent(CInstance*, int32_t, SValue* out) { return Real(out, g_ViewCurrent); }
FW_VIEW(ViewVisible, view_visible, Variable_Bool)
FW_VIEW(ViewXview, view_xview, Float)
FW_VIEW(ViewYview, view_yview, Float)
FW_VIEW(ViewWview, view_wview, Float)
FW_VIEW(ViewHview, view_hview, Float)
FW_VIEW(ViewXport, view_xport, Variable_Amount)
FW_VIEW(ViewYport, view_yport, Variable_Amount)
FW_VIEW(ViewWport, view_wport, Variable_Amount)
FW_VIEW(ViewHport, view_hport, Variable_Amount)
FW_VIEW(ViewAngle, view_angle, Float)
FW_VIEW(ViewHborder, view_hborder, Variable_Amount)
FW_VIEW(ViewVborder, view_vborder, Variable_Amount)
FW_VIEW(ViewHspeed, view_hspeed, Variable_Amount)
FW_VIEW(ViewVspeed, view_vspeed, Variable_Amount)
FW_VIEW(ViewObject, view_object, Variable_Rounded)
FW_VIEW(ViewSurfaceId, view_surface_id, Variable_Rounded)

// ---- input ----------------------------------------------------------------------------------

bool GV_MouseX(CInstance*, int32_t, SValue* out) { return Real(out, IO_ViewsMouseGetX(0)); }
bool GV_MouseY(CInstance*, int32_t, SValue* out) { return Real(out, IO_ViewsMouseGetY(0)); }
bool GV_MouseButton(CInstance*, int32_t, SValue* out) { return Real(out, IO_GetMouseButton(0)); }
bool SV_MouseButton(CInstance*, int32_t, const SValue* v)
{
    IO_SetMouseButton(Variable_Rounded(v), 0);
    return true;
}
bool GV_MouseLastbutton(CInstance*, int32_t, SValue* out) { return Real(out, IO_GetMouseLastButton(0)); }
bool SV_MouseLastbutton(CInstance*, int32_t, const SValue* v)
{
    IO_SetMouseLastButton(Variable_Rounded(v), 0);
    return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, SValue* out) { return Real(out, IO_GetKey()); }
bool SV_KeyboardKey(CInstance*, int32_t, const SValue* v)
{
    IO_SetKey(Variable_Rounded(v));
    return true;
}
bool GV_KeyboardLastkey(CInstance*, int32_t, SValue* out) { return Real(out, IO_GetLastKey()); }
bool SV_KeyboardLastkey(CInstance*, int32_t, const SValue* v)
{
    IO_SetLastKey(Variable_Rounded(v));
    return true;
}
bool GV_KeyboardLastchar(CInstance*, int32_t, SValue* out)
{
    // The buffer is zeroed and then terminated after the written bytes. A UTF-8 character takes at
    // most four bytes, so eight leaves room for the terminator.
    char text[8] = {};
    char* cursor = text;
    UTF8_WriteChar(&cursor, IO_GetLastChar());
    *cursor = '\0';
    return Text(out, text);
}
bool SV_KeyboardLastchar(CInstance*, int32_t, const SValue* v)
{
    // A non-string write is ignored. For a string, only its first character is decoded and stored,
    // so writing "ab" sets the last character to 'a'.
    const char* text = TextOf(v);
    if (!text) return true;
    IO_SetLastChar(UTF8_ReadChar(&text));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, SValue* out) { return Text(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int32_t, const SValue* v)
{
    IO_SetKeyboardString(TextOf(v));
    return true;
}

// ---- display settings -------------------------------------------------------------------------

bool GV_CursorSprite(CInstance*, int32_t, SValue* out) { return Real(out, g_CursorSprite); }
bool SV_CursorSprite(CInstance*, int32_t, const SValue* v)
{
    g_CursorSprite = Variable_Rounded(v);
    return true;
}
// The getter reduces the flag to 1 or 0. The setter stores whatever Variable_Bool makes of the
// value.
#define FW_FLAG(Name, var)                                                                           \
    bool GV_##Name(CInstance*, int32_t, SValue* out) { return Real(out, var ? 1 : 0); }              \
    bool SV_##Name(CInstance*, int32_t, const SValue* v)                                             \
    {                                                                                                \
        var = Variable_Bool(v);                                                                      \
        return true;                                                                                 \
    }
// Unlike show_lives and show_health, which use FW_FLAG, show_score also sets g_ScoreCaptionFlag.
// It does so on every write, even a write of false.
bool GV_ShowScore(CInstance*, int32_t, SValue* out) { return Real(out, g_ShowScore ? 1 : 0); }
bool SV_ShowScore(CInstance*, int32_t, const SValue* v)
{
    g_ShowScore = Variable_Bool(v);
    g_ScoreCaptionFlag = 1; // kept in game saves
    return true;
}
FW_FLAG(ShowLives, g_ShowLives)
FW_FLAG(ShowHealth, g_ShowHealth)
#define FW_CAPTION(Name, var)                                                                        \
    bool GV_##Name(CInstance*, int32_t, SValue* out) { return Text(out, var); }                      \
    bool SV_##Name(CInstance*, int32_t, const SValue* v)                                             \
    {                                                                                                \
        TextSlot_Set(var, TextOf(v));                                                                \
        return true;                                                                                 \
    }
FW_CAPTION(CaptionScore, g_CaptionScore)
FW_CAPTION(CaptionLives, g_CaptionLives)
FW_CAPTION(CaptionHealth, g_CaptionHealth)

// ---- clocks -----------------------------------------------------------------------------------

bool GV_Fps(CInstance*, int32_t, SValue* out) { return Real(out, g_Fps); }
bool GV_FpsReal(CInstance*, int32_t, SValue* out) { return Real(out, g_FPSReal); }
// Integer division drops the sub-millisecond part. For example, 1,234,567 microseconds reads as
// 1234.
bool GV_CurrentTime(CInstance*, int32_t, SValue* out) { return Real(out, (double)(Timing_GetMicroseconds() / 1000)); }
#define FW_NOW(Name, expr)                                                                           \
    bool GV_##Name(CInstance*, int32_t, SValue* out)                                                 \
    {                                                                                                \
        std::tm t = Date_GetCurrentTime();                                                           \
        return Real(out, (expr));                                                                    \
    }
// Each read takes its own Date_GetCurrentTime snapshot. std::tm counts years from 1900 and months
// from 0, hence the offsets; tm_wday is 0 for Sunday.
FW_NOW(CurrentYear, t.tm_year + 1900)
FW_NOW(CurrentMonth, t.tm_mon + 1)
FW_NOW(CurrentDay, t.tm_mday)
FW_NOW(CurrentWeekday, t.tm_wday)
FW_NOW(CurrentHour, t.tm_hour)
FW_NOW(CurrentMinute, t.tm_min)
FW_NOW(CurrentSecond, t.tm_sec)
bool GV_DeltaTime(CInstance*, int32_t, SValue* out) { return Real(out, (double)g_DeltaTime); }
bool GV_DisplayAa(CInstance*, int32_t, SValue* out) { return Real(out, g_DisplayAASupport); }
// webgl_enabled always reads 1 and secure_mode always reads 0. Neither has a setter.
bool GV_WebglEnabled(CInstance*, int32_t, SValue* out) { return Real(out, 1); }

// ---- events and errors ----------------------------------------------------------------------

bool GV_EventType(CInstance*, int32_t, SValue* out) { return Real(out, event_type); }
bool GV_EventNumber(CInstance*, int32_t, SValue* out) { return Real(out, event_number); }
bool GV_EventObject(CInstance*, int32_t, SValue* out) { return Real(out, event_object); }
bool GV_EventAction(CInstance*, int32_t, SValue* out) { return Real(out, event_action); }
bool GV_SecureMode(CInstance*, int32_t, SValue* out) { return Real(out, 0); }
bool GV_ErrorOccurred(CInstance*, int32_t, SValue* out) { return Real(out, g_ErrorOccurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int32_t, const SValue* v)
{
    // The value is reduced to a flag at 0.5. A write of 0.4 clears it and a write of 0.5 sets it.
    g_ErrorOccurred = Variable_Real(v) >= 0.5;
    return true;
}
bool GV_ErrorLast(CInstance*, int32_t, SValue* out) { return Text(out, g_ErrorLast); }
bool SV_ErrorLast(CInstance*, int32_t, const SValue* v)
{
    // A non-string value reaches Code_Error_SetLast as null.
    Code_Error_SetLast(TextOf(v));
    return true;
}
bool GV_ApplicationSurface(CInstance*, int32_t, SValue* out) { return Real(out, g_ApplicationSurface); }

} // namespace

// ---- registration -------------------------------------------------------------------------------

void Variable_RegisterInstanceVars()
{
    // These are the instance variables: the file's own, then the physics ones, then three
    // read-only globals added after them. Variable_InitBuiltIns registers this group before the
    // global table.
    Variable_RegisterInstanceVarsOwn();
    Variable_RegisterPhysicsVars();
    Variable_RegisterBuiltIn("display_aa", GV_DisplayAa, nullptr);
    Variable_RegisterBuiltIn("delta_time", GV_DeltaTime, nullptr);
    Variable_RegisterBuiltIn("webgl_enabled", GV_WebglEnabled, nullptr);
}

void Variable_RegisterGlobalVars()
{
    // Rows register in array order, and some names share one getter and setter: background_color
    // and background_colour, background_showcolor and background_showcolour. A null setter makes
    // the variable read-only.
    static const struct {
        const char* name;
        BuiltinVarGetter get;
        BuiltinVarSetter set;
    } kVars[] = {
        {"argument_relative", GV_ArgumentRelative, nullptr},
        {"argument", GV_Argument, SV_Argument},
        {"argument0", GV_ArgumentN<0>(), SV_ArgumentN<0>},
        {"argument1", GV_ArgumentN<1>(), SV_ArgumentN<1>},
        {"argument2", GV_ArgumentN<2>(), SV_ArgumentN<2>},
        {"argument3", GV_ArgumentN<3>(), SV_ArgumentN<3>},
        {"argument4", GV_ArgumentN<4>(), SV_ArgumentN<4>},
        {"argument5", GV_ArgumentN<5>(), SV_ArgumentN<5>},
        {"argument6", GV_ArgumentN<6>(), SV_ArgumentN<6>},
        {"argument7", GV_ArgumentN<7>(), SV_ArgumentN<7>},
        {"argument8", GV_ArgumentN<8>(), SV_ArgumentN<8>},
        {"argument9", GV_ArgumentN<9>(), SV_ArgumentN<9>},
        {"argument10", GV_ArgumentN<10>(), SV_ArgumentN<10>},
        {"argument11", GV_ArgumentN<11>(), SV_ArgumentN<11>},
        {"argument12", GV_ArgumentN<12>(), SV_ArgumentN<12>},
        {"argument13", GV_ArgumentN<13>(), SV_ArgumentN<13>},
        {"argument14", GV_ArgumentN<14>(), SV_ArgumentN<14>},
        {"argument15", GV_ArgumentN<15>(), SV_ArgumentN<15>},
        {"argument_count", GV_ArgumentCount, nullptr},
        {"debug_mode", GV_DebugMode, nullptr},
        {"pointer_invalid", GV_PointerInvalid, nullptr},
        {"pointer_null", GV_PointerNull, nullptr},
        {"undefined", GV_Undefined, nullptr},
        {"room", GV_Room, SV_Room},
        {"room_first", GV_RoomFirst, nullptr},
        {"room_last", GV_RoomLast, nullptr},
        {"transition_kind", GV_TransitionKind, SV_TransitionKind},
        {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
        {"score", GV_Score, SV_Score},
        {"lives", GV_Lives, SV_Lives},
        {"health", GV_Health, SV_Health},
        {"game_id", GV_GameId, nullptr},
        {"game_guid", GV_GameGuid, nullptr},
        {"game_display_name", GV_GameDisplayName, nullptr},
        {"game_project_name", GV_GameProjectName, nullptr},
        {"game_save_id", GV_GameSaveId, nullptr},
        {"working_directory", GV_WorkingDirectory, nullptr},
        {"temp_directory", GV_TempDirectory, nullptr},
        {"program_directory", GV_ProgramDirectory, nullptr},
        {"instance_count", GV_InstanceCount, nullptr},
        {"instance_id", GV_InstanceId, nullptr},
        {"room_width", GV_RoomWidth, SV_RoomWidth},
        {"room_height", GV_RoomHeight, SV_RoomHeight},
        {"room_caption", GV_RoomCaption, SV_RoomCaption},
        {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
        {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
        {"background_color", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolor", GV_BackgroundShowcolour, SV_BackgroundShowcolour},
        {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
        {"background_showcolour", GV_BackgroundShowcolour, SV_BackgroundShowcolour},
        {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible},
        {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
        {"background_index", GV_BackgroundIndex, SV_BackgroundIndex},
        {"background_x", GV_BackgroundX, SV_BackgroundX},
        {"background_y", GV_BackgroundY, SV_BackgroundY},
        {"background_width", GV_BackgroundWidth, nullptr},
        {"background_height", GV_BackgroundHeight, nullptr},
        {"background_htiled", GV_BackgroundHtiled, SV_BackgroundHtiled},
        {"background_vtiled", GV_BackgroundVtiled, SV_BackgroundVtiled},
        {"background_xscale", GV_BackgroundXscale, SV_BackgroundXscale},
        {"background_yscale", GV_BackgroundYscale, SV_BackgroundYscale},
        {"background_hspeed", GV_BackgroundHspeed, SV_BackgroundHspeed},
        {"background_vspeed", GV_BackgroundVspeed, SV_BackgroundVspeed},
        {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend},
        {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
        {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
        {"view_current", GV_ViewCurrent, nullptr},
        {"view_visible", GV_ViewVisible, SV_ViewVisible},
        {"view_xview", GV_ViewXview, SV_ViewXview},
        {"view_yview", GV_ViewYview, SV_ViewYview},
        {"view_wview", GV_ViewWview, SV_ViewWview},
        {"view_hview", GV_ViewHview, SV_ViewHview},
        {"view_xport", GV_ViewXport, SV_ViewXport},
        {"view_yport", GV_ViewYport, SV_ViewYport},
        {"view_wport", GV_ViewWport, SV_ViewWport},
        {"view_hport", GV_ViewHport, SV_ViewHport},
        {"view_angle", GV_ViewAngle, SV_ViewAngle},
        {"view_hborder", GV_ViewHborder, SV_ViewHborder},
        {"view_vborder", GV_ViewVborder, SV_ViewVborder},
        {"view_hspeed", GV_ViewHspeed, SV_ViewHspeed},
        {"view_vspeed", GV_ViewVspeed, SV_ViewVspeed},
        {"view_object", GV_ViewObject, SV_ViewObject},
        {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
        {"mouse_x", GV_MouseX, nullptr},
        {"mouse_y", GV_MouseY, nullptr},
        {"mouse_button", GV_MouseButton, SV_MouseButton},
        {"mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton},
        {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
        {"keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey},
        {"keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar},
        {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
        {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
        {"show_score", GV_ShowScore, SV_ShowScore},
        {"show_lives", GV_ShowLives, SV_ShowLives},
        {"show_health", GV_ShowHealth, SV_ShowHealth},
        {"caption_score", GV_CaptionScore, SV_CaptionScore},
        {"caption_lives", GV_CaptionLives, SV_CaptionLives},
        {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
        {"fps", GV_Fps, nullptr},
        {"fps_real", GV_FpsReal, nullptr},
        {"current_time", GV_CurrentTime, nullptr},
        {"current_year", GV_CurrentYear, nullptr},
        {"current_month", GV_CurrentMonth, nullptr},
        {"current_day", GV_CurrentDay, nullptr},
        {"current_weekday", GV_CurrentWeekday, nullptr},
        {"current_hour", GV_CurrentHour, nullptr},
        {"current_minute", GV_CurrentMinute, nullptr},
        {"current_second", GV_CurrentSecond, nullptr},
        {"event_type", GV_EventType, nullptr},
        {"event_number", GV_EventNumber, nullptr},
        {"event_object", GV_EventObject, nullptr},
        {"event_action", GV_EventAction, nullptr},
        {"secure_mode", GV_SecureMode, nullptr},
        {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
        {"error_last", GV_ErrorLast, SV_ErrorLast},
        {"application_surface", GV_ApplicationSurface, nullptr},
    };
    // The Zuzo variables are registered after the whole table, so their entries follow every row
    // above.
    for (const auto& v : kVars) Variable_RegisterBuiltIn(v.name, v.get, v.set);
    InitZuzoVariables();
}

void Variable_InitBuiltIns()
{
    // The names of any earlier registration are freed first. A second call therefore starts from
    // an empty table without keeping the old names.
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        if (g_BuiltinVariables[i].name) MemoryManager_Free(g_BuiltinVariables[i].name);
    }
    // The whole array is zeroed, not just the used entries. Every free slot then has a null name,
    // and the free loop above relies on that to skip it.
    memset(g_BuiltinVariables, 0, sizeof(g_BuiltinVariables));
    g_BuiltinVariableCount = 0;
    // Instance variables are registered before global ones. Together with the order of the rows,
    // this fixes the order of the entries in g_BuiltinVariables.
    Variable_RegisterInstanceVars();
    Variable_RegisterGlobalVars();
}
