// The drag-and-drop action built-ins: one built-in per action of the
// editor, each turning its fields into the operation of the instance,
// motion, room, drawing, sound or particle layers. Actions honour the
// relative flag (g_ArgumentRelative), which an event's code execution
// clears before it runs and restores after.
//
// Numeric fields are read without a kind check; an index or choice is the
// number rounded to the nearest integer (ties to even) unless truncated is
// said; a flag is true from 0.5. Where an action is the operation of
// another built-in, it calls that built-in through the table, so both share
// one implementation; a built-in that is not registered in this runner
// leaves the action without effect (logged once).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "base/Common.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/Timing.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "builtins/game/Function_Interaction.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "platform/Window.h"
#include "runner/commands/Command_Instance.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Event_Class.h"
#include "runner/save/Game_Save.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"

namespace {

using A = const SValue*;

// Every relative-aware action reads the flag through here. A_SetRelative is the only writer in
// this file.
bool Relative() { return g_ArgumentRelative; }
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The relative flag shifts a coordinate by self's position. With no self, the value passes
// unchanged, so actions without an instance treat every position as absolute.
float RelX(CInstance* self, float x) { return Relative() && self ? x + self->x : x; }
float RelY(CInstance* self, float y) { return Relative() && self ? y + self->y : y; }

// Calls a registered built-in with these values (owned by the caller); its
// result goes to `result` when given.
void ForwardN(const char* name, SValue* result, CInstance* self, CInstance* other, const SValue* values, int32_t count)
{
    // Built-ins are looked up by name on every call. A missing one is logged once per name,
    // through the static set, and the action then does nothing.
    int32_t id = Code_Function_Find(name);
    if (id < 0) {
        static std::set<std::string> logged;
        if (logged.insert(name).second) g_DebugConsole->Output("Action needs %s, which this runner lacks\n", name);
        return;
    }
    // The values are copied into a fixed array of 16, and any beyond 16 are dropped. The copy is a
    // plain struct assignment, so a string value still points at the caller's text.
    SValue args[16];
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < 16; i++) args[n++] = values[i];
    SValue local = SValue_Real(0.0);
    // While the forwarded handler runs, g_CurrentBuiltin points at that built-in's own record; the
    // action's record is restored straight after.
    SBuiltinFunction* saved = g_CurrentBuiltin;
    g_CurrentBuiltin = &g_BuiltinFunctions.records[id];
    g_BuiltinFunctions.records[id].handler(&local, self, other, n, args);
    g_CurrentBuiltin = saved;
    // A given result is freed before it takes the callee's value. Without a result, the callee's
    // value is freed here, so nothing leaks either way.
    if (result) {
        SValue_Free(result);
        *result = local;
    } else {
        SValue_Free(&local);
    }
}

void Forward(const char* name, SValue* result, CInstance* self, CInstance* other, std::initializer_list<SValue> values)
{
    ForwardN(name, result, self, other, values.begin(), (int32_t)values.size());
}

// A real argument for Forward; it holds nothing that needs freeing.
SValue Real(double d) { return SValue_Real(d); }
// A borrowed string argument (the caller keeps the text alive).
SValue Str(const char* text)
{
    // A null text becomes "", so a forwarded string argument is never a null pointer.
    SValue v = SValue_Real(0.0);
    v.kind = VALUE_STRING;
    v.str = const_cast<char*>(text ? text : "");
    return v;
}


void SetAnswer(SValue* result, bool answer) { SValue_SetReal(result, answer ? 1.0 : 0.0); }

// ---- conventions ----------------------------------------------------------------------------

FW_BUILTIN(A_Nothing) {}
// Sets the global relative flag that every later action in the same event reads.
FW_BUILTIN(A_SetRelative) { g_ArgumentRelative = Arg_BoolOrFalse(args, 0); }

// ---- motion and paths -----------------------------------------------------------------------

FW_BUILTIN(A_Move)
{
    const char* dirs = Arg_StringOrNull(args, 0);
    // The direction field must be exactly nine characters long. Anything else is reported and
    // nothing moves.
    if (!dirs || std::strlen(dirs) != 9) return Report("Wrong argument to action_move().");
    // With no '1' in the field, the random pick below would loop forever, so the action returns
    // first.
    if (!std::strchr(dirs, '1') || !self) return;
    float speed = Arg_FloatOrZero(args, 1) + (Relative() ? self->speed : 0.0f);
    int32_t at;
    // Positions are drawn at random until one holds '1'. For example, "010000000" always picks
    // index 1, which sets direction 270.
    do at = Common_RandomInt(9);
    while (dirs[at] != '1');
    static const float kDirections[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};
    // Index 4 is the only entry the table gives -1, and picking it stops the instance instead of
    // setting a direction.
    if (at == 4) {
        Instance_SetDirection(self, 0);
        Instance_SetSpeed(self, 0);
        return;
    }
    Instance_SetDirection(self, kDirections[at]);
    Instance_SetSpeed(self, speed);
}

FW_BUILTIN(A_SetMotion)
{
    if (!self) return;
    // In relative mode the direction and speed are added as a motion vector through
    // Instance_AddMotion, rather than summed field by field.
    if (Relative()) return Instance_AddMotion(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
    Instance_SetDirection(self, Arg_FloatOrZero(args, 0));
    Instance_SetSpeed(self, Arg_FloatOrZero(args, 1));
}

FW_BUILTIN(A_SetHSpeed)
{
    if (self) Instance_SetHSpeed(self, Arg_FloatOrZero(args, 0) + (Relative() ? self->hspeed : 0.0f));
}
FW_BUILTIN(A_SetVSpeed)
{
    if (self) Instance_SetVSpeed(self, Arg_FloatOrZero(args, 0) + (Relative() ? self->vspeed : 0.0f));
}
FW_BUILTIN(A_SetGravity)
{
    if (!self) return;
    // The gravity direction is written straight to the field. Only the gravity strength goes
    // through Instance_SetGravity.
    self->gravity_direction = Arg_FloatOrZero(args, 0) + (Relative() ? self->gravity_direction : 0.0f);
    Instance_SetGravity(self, Arg_FloatOrZero(args, 1) + (Relative() ? self->gravity : 0.0f));
}
FW_BUILTIN(A_SetFriction)
{
    if (self) Instance_SetFriction(self, Arg_FloatOrZero(args, 0) + (Relative() ? self->friction : 0.0f));
}
FW_BUILTIN(A_MovePoint)
{
    if (self)
        Command_MoveTowardsPoint(self, RelX(self, Arg_FloatOrZero(args, 0)), RelY(self, Arg_FloatOrZero(args, 1)),
                                 Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(A_MoveTo)
{
    if (self) Instance_SetPosition(self, RelX(self, Arg_FloatOrZero(args, 0)), RelY(self, Arg_FloatOrZero(args, 1)));
}
FW_BUILTIN(A_MoveStart)
{
    if (self) Instance_SetPosition(self, self->xstart, self->ystart);
}
FW_BUILTIN(A_MoveRandom)
{
    if (self) Command_MoveRandom(self, Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1));
}
FW_BUILTIN(A_Snap)
{
    if (self) Command_MoveSnap(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}

// In the direction of motion only; an instance standing still stays.
FW_BUILTIN(A_Wrap)
{
    // 0 horizontal, 1 vertical, 2 both.
    int32_t which = Arg_RoundOrZero(args, 0);
    // A value of 0 wraps horizontally, 1 vertically and 2 both ways. Any other value acts like 0,
    // because only 1 turns the horizontal wrap off.
    Command_MoveWrap(self, which != 1, which == 1 || which == 2);
}

FW_BUILTIN(A_ReverseX)
{
    if (self) Instance_SetHSpeed(self, -self->hspeed);
}
FW_BUILTIN(A_ReverseY)
{
    if (self) Instance_SetVSpeed(self, -self->vspeed);
}
FW_BUILTIN(A_MoveContact)
{
    if (self) Command_MoveContact(self, Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_BoolOrFalse(args, 2));
}
FW_BUILTIN(A_Bounce)
{
    // The second field switches on only when it is exactly 1.0, unlike the 0.5 threshold used for
    // the first field.
    if (self) Command_MoveBounce(self, Arg_BoolOrFalse(args, 0), Arg_RealOrZero(args, 1) == 1.0);
}
FW_BUILTIN(A_Path)
{
    // The fourth field: below 0.5 relative to the current position.
    if (self)
        Instance_StartPath(self, Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), 1.0f, 0.0f,
                           !Arg_BoolOrFalse(args, 3), Arg_RoundOrZero(args, 2));
}
FW_BUILTIN(A_PathEnd)
{
    // Path index -1 with zero speed ends the current path.
    if (self) Instance_StartPath(self, -1, 0.0f, 1.0f, 0.0f, false, 0);
}
FW_BUILTIN(A_PathPosition)
{
    if (!self) return;
    // Relative mode adds to the current position, and the sum is clamped to 0..1. For example, 0.8
    // plus 0.5 becomes 1.
    float p = Arg_FloatOrZero(args, 0) + (Relative() ? self->Extra().path_position : 0.0f);
    self->SetPathPosition(p < 0 ? 0 : p > 1 ? 1 : p);
}
FW_BUILTIN(A_PathSpeed)
{
    if (self) self->SetPathSpeed(Arg_FloatOrZero(args, 0) + (Relative() ? self->Extra().path_speed : 0.0f));
}
// Shared by both step actions. It forwards x and y made relative, the speed and a flag of 0 or 1,
// then overwrites whatever the step built-in returned with 0.
void Step(const char* name, SValue* result, CInstance* self, CInstance* other, A args)
{
    if (!self) return;
    Forward(name, result, self, other,
            {Real(RelX(self, Arg_FloatOrZero(args, 0))), Real(RelY(self, Arg_FloatOrZero(args, 1))),
             Real(Arg_RealOrZero(args, 2)), Real(Arg_BoolOrFalse(args, 3) ? 1.0 : 0.0)});
    SValue_SetReal(result, 0.0);
}
FW_BUILTIN(A_LinearStep) { Step("mp_linear_step", result, self, other, args); }
FW_BUILTIN(A_PotentialStep) { Step("mp_potential_step", result, self, other, args); }

// ---- instances ------------------------------------------------------------------------------

// The instance is made, then its create event runs before the action returns.
CInstance* CreateAt(CInstance* self, int32_t object, float x, float y)
{
    // With a null self, RelX and RelY leave the position as given.
    return Command_InstanceCreate(object, RelX(self, x), RelY(self, y));
}

FW_BUILTIN(A_CreateObject)
{
    CreateAt(self, Arg_TruncOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}

// The motion is set before the create event, which sees it.
FW_BUILTIN(A_CreateObjectMotion)
{
    int32_t object = Arg_TruncOrZero(args, 0);
    // A missing object or a missing room falls back to the plain create path, so the report comes
    // from there, and the instance is never built by hand.
    if (!Object_Exists(object) || !g_CurrentRoom) {
        CreateAt(self, object, 0, 0); // reports the missing object
        return;
    }
    // The instance is added directly to the room, instead of through Command_InstanceCreate, so
    // that speed and direction can be set before the create event runs.
    CInstance* inst =
        g_CurrentRoom->AddInstance(RelX(self, Arg_FloatOrZero(args, 1)), RelY(self, Arg_FloatOrZero(args, 2)), object);
    Instance_SetSpeed(inst, Arg_FloatOrZero(args, 3));
    Instance_SetDirection(inst, Arg_FloatOrZero(args, 4));
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    // Marked as created only after its create event has run.
    inst->m_Created = 1;
}

FW_BUILTIN(A_CreateObjectRandom)
{
    int32_t objects[4] = {Arg_TruncOrZero(args, 0), Arg_TruncOrZero(args, 1), Arg_TruncOrZero(args, 2),
                          Arg_TruncOrZero(args, 3)};
    // The loop below only ends on an existing object, so at least one must exist before it starts.
    bool any = false;
    for (int32_t o : objects) any = any || Object_Exists(o);
    if (!any) return;
    int32_t pick;
    // One of the four fields is drawn at random until it names an existing object. A duplicated
    // object therefore has a higher chance of being picked.
    do pick = objects[Common_RandomInt(4)];
    while (!Object_Exists(pick));
    CreateAt(self, pick, Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5));
}

FW_BUILTIN(A_ChangeObject)
{
    if (self) Command_InstanceChange(self, Arg_TruncOrZero(args, 0), Arg_BoolOrFalse(args, 1));
}
FW_BUILTIN(A_KillObject)
{
    if (self) Command_InstanceDestroy(self);
    // The answer is 0 whether or not there was an instance to destroy.
    SValue_SetReal(result, 0.0);
}
FW_BUILTIN(A_KillPosition)
{
    // Destroys by position at the point given, made relative to self when the flag is set.
    Command_PositionDestroy(RelX(self, Arg_FloatOrZero(args, 0)), RelY(self, Arg_FloatOrZero(args, 1)));
}

// ---- sprites --------------------------------------------------------------------------------

bool SetSprite(CInstance* self, int32_t sprite)
{
    // A missing sprite is reported with its index and the instance keeps its current sprite. The
    // callers go on with the rest of their fields either way.
    if (!Sprite_Exists(sprite)) {
        char text[96];
        std::snprintf(text, sizeof text, "Setting instance to non-existing sprite: %d", sprite);
        Report(text);
        return false;
    }
    Command_InstanceSetSprite(self, sprite);
    return true;
}

FW_BUILTIN(A_SetSprite)
{
    if (!self) return;
    SetSprite(self, Arg_RoundOrZero(args, 0));
    float scale = Arg_FloatOrZero(args, 1);
    // A scale of 0 or less leaves both image scales as they were.
    if (scale > 0) {
        self->SetImageXScale(scale);
        self->SetImageYScale(scale);
    }
}

FW_BUILTIN(A_SpriteSet)
{
    if (!self) return;
    SetSprite(self, Arg_RoundOrZero(args, 0));
    // A negative frame keeps the current image_index. The speed is always set.
    if (Arg_RealOrZero(args, 1) >= 0) self->image_index = Arg_FloatOrZero(args, 1);
    self->image_speed = Arg_FloatOrZero(args, 2);
}

FW_BUILTIN(A_SpriteTransform)
{
    if (!self) return;
    float xs = Arg_FloatOrZero(args, 0), ys = Arg_FloatOrZero(args, 1);
    int32_t mirror = Arg_RoundOrZero(args, 3);
    // Mirror 1 flips x, 2 flips y and 3 flips both. For example, with scales 2 and 1 and mirror 3,
    // the result is -2 and -1.
    if (mirror == 1 || mirror == 3) xs = -xs;
    if (mirror == 2 || mirror == 3) ys = -ys;
    self->SetImageXScale(xs);
    self->SetImageYScale(ys);
    self->SetImageAngle(Arg_FloatOrZero(args, 2));
}

FW_BUILTIN(A_SpriteColour)
{
    if (!self) return;
    self->image_blend = (uint32_t)Arg_RoundOrZero(args, 0);
    self->image_alpha = Arg_FloatOrZero(args, 1);
}

// ---- sounds and rooms -----------------------------------------------------------------------

// The audio engine's built-ins when the game uses it, else the legacy ones.
// A legacy sound that the legacy system would play but does not exist is
// reported with the action's own message (the operation is not called).
bool LegacySoundMissing(int32_t sound, const char* message)
{
    // Reports only when the legacy system is active, sound is on and Sound_Get finds nothing. In
    // every other case the caller forwards as usual.
    if (Audio_SystemSelected() || Audio_SoundOff() || Sound_Get(sound)) return false;
    Report(message);
    return true;
}

FW_BUILTIN(A_Sound)
{
    int32_t sound = Arg_RoundOrZero(args, 0);
    // The new audio path passes the loop flag as the third argument to audio_play_sound. The
    // legacy path chooses sound_loop or sound_play instead.
    if (g_UseNewAudio)
        Forward("audio_play_sound", nullptr, self, other,
                {Real(sound), Real(1), Real(Arg_BoolOrFalse(args, 1) ? 1 : 0)});
    else if (!LegacySoundMissing(sound, "Trying to play non-existing sound."))
        Forward(Arg_BoolOrFalse(args, 1) ? "sound_loop" : "sound_play", nullptr, self, other, {Real(sound)});
}
FW_BUILTIN(A_EndSound)
{
    int32_t sound = Arg_RoundOrZero(args, 0);
    if (g_UseNewAudio) Forward("audio_stop_sound", nullptr, self, other, {Real(sound)});
    else if (!LegacySoundMissing(sound, "Trying to stop non-existing sound."))
        Forward("sound_stop", nullptr, self, other, {Real(sound)});
}
FW_BUILTIN(A_IfSound)
{
    Forward(g_UseNewAudio ? "audio_is_playing" : "sound_isplaying", result, self, other,
            {Real(Arg_RoundOrZero(args, 0))});
    // The forwarded answer is reduced to exactly 1 or 0. A non-real answer counts as not playing.
    SetAnswer(result, result->kind == VALUE_REAL && result->val > 0.5);
}

FW_BUILTIN(A_AnotherRoom) { Command_RoomGoto(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(A_CurrentRoom) { Command_RoomRestart(); }
FW_BUILTIN(A_PreviousRoom) { Command_RoomGotoPrevious(); }
FW_BUILTIN(A_NextRoom) { Command_RoomGotoNext(); }
// Compares the room in play with the first room in the room order, so the answer is false only in
// that first room.
FW_BUILTIN(A_IfPreviousRoom) { SetAnswer(result, g_CurrentRoomIndex != Room_First()); }
FW_BUILTIN(A_IfNextRoom) { SetAnswer(result, g_CurrentRoomIndex != Room_Last()); }

// ---- timing ---------------------------------------------------------------------------------

FW_BUILTIN(A_SetAlarm)
{
    if (!self) return;
    int32_t which = Arg_RoundOrZero(args, 1);
    // An alarm index outside 0..INSTANCE_ALARM_COUNT-1 is ignored silently.
    if (which < 0 || which >= INSTANCE_ALARM_COUNT) return;
    // The sum is taken as a real: a count beyond 32 bits keeps the nearest.
    const int32_t now = self->Extra().alarm[which];
    // An alarm that is off (negative) adds nothing in relative mode. For example, alarm 10 plus a
    // relative 5 gives 15, while alarm -1 plus a relative 5 gives 5.
    self->SetAlarm(which, Real_RoundToInt32Saturated(std::nearbyint(Arg_RealOrZero(args, 0)) +
                                                     (Relative() && now >= 0 ? (double)now : 0.0)));
}

FW_BUILTIN(A_SetTimeline)
{
    if (!self) return;
    self->ExtraForWrite().timeline_index = Arg_RoundOrZero(args, 0);
    // The position is rounded to a whole number before it is stored as a float.
    self->ExtraForWrite().timeline_position = (float)Arg_RoundOrZero(args, 1);
    self->ExtraForWrite().timeline_running = 1;
}
FW_BUILTIN(A_SetTimelinePosition)
{
    if (!self) return;
    float base = Relative() ? self->Extra().timeline_position : 0.0f;
    // The rounded field is added to the current position when relative mode is on, and replaces it
    // otherwise.
    self->ExtraForWrite().timeline_position = (float)Arg_RoundOrZero(args, 0) + base;
}
FW_BUILTIN(A_SetTimelineSpeed)
{
    if (!self) return;
    float base = Relative() ? self->Extra().timeline_speed : 0.0f;
    self->ExtraForWrite().timeline_speed = Arg_FloatOrZero(args, 0) + base;
}
FW_BUILTIN(A_TimelineSet)
{
    if (!self) return;
    self->ExtraForWrite().timeline_index = Arg_RoundOrZero(args, 0);
    self->ExtraForWrite().timeline_position = (float)Arg_RoundOrZero(args, 1);
    // A field of 0 sets the timeline running and any other value leaves it stopped. The loop is on
    // only when its field is exactly 1.
    self->ExtraForWrite().timeline_running = Arg_RoundOrZero(args, 2) == 0;
    self->ExtraForWrite().timeline_loop = Arg_RoundOrZero(args, 3) == 1;
}
// Puts the room as it stands now on the screen. Called from an event of
// the step, the frame opened around the step is ended with the room drawn
// and presented, as the main loop ends a frame, and a new one is opened
// for the rest of the step (which draws and presents it again at its end).
// Called outside a frame (a room's start after a room change, the game's
// end), a frame is opened for the drawing alone and closed again. While the
// room is being drawn (a draw event), nothing is drawn: the room's drawing
// would start itself again without end, and the frame half drawn would be
// ended under it.
void ShowRoomNow()
{
    // Without a device, or while the room is already being drawn, the call does nothing.
    if (g_Device == nullptr || GR_IsDrawingRoom()) return;
    // g_SceneDepth tells whether the main loop has a frame open right now.
    const bool frameOpen = g_SceneDepth != 0;
    if (!frameOpen) Start_Frame();
    DrawRoom();
    IO_DrawVirtualKeys();
    End_Frame(true);
    // Reopening the frame puts the caller back in the state it expected, so the rest of the step
    // draws into an open frame.
    if (frameOpen) Start_Frame();
}

// Shows the room first when redraw is set, then waits the milliseconds
// (the wait keeps the window responsive and lasts at most three seconds).
FW_BUILTIN(A_Sleep)
{
    // The redraw flag is true from 0.5.
    if (Arg_RealOrZero(args, 1) >= 0.5) ShowRoomNow();
    // The field is multiplied by 1000 and rounded to a 64-bit count before Timing_Wait. For
    // example, 0.5 becomes 500.
    Timing_Wait(Real_RoundToInt64(Arg_RealOrZero(args, 0) * 1000.0));
}

FW_BUILTIN(A_TimelineStart)
{
    if (self) self->ExtraForWrite().timeline_running = 1;
}
FW_BUILTIN(A_TimelinePause)
{
    if (self) self->ExtraForWrite().timeline_running = 0;
}
FW_BUILTIN(A_TimelineStop)
{
    if (!self) return;
    self->ExtraForWrite().timeline_running = 0;
    // Unlike pause, stop also rewinds the position to 0.
    self->ExtraForWrite().timeline_position = 0;
}

// ---- messages and game ----------------------------------------------------------------------

// "#" not after a backslash becomes a line break; "\#" becomes "#".
std::string HashToLines(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A backslash before '#' produces a literal '#' and skips both characters. For example,
        // "a#b\#c" becomes "a", a line break, then "b#c".
        if (*p == '\\' && p[1] == '#') {
            out += '#';
            ++p;
        } else {
            out += *p == '#' ? '\n' : *p;
        }
    }
    return out;
}

// A real in the form "%e" with a three-digit exponent (3 -> 3.000000e+000).
std::string ThreeDigitExponent(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%e", value);
    std::string s = text;
    size_t e = s.find_last_of("eE");
    // e + 2 skips the 'e' and its sign, and the exponent digits are padded with leading zeros to
    // three. For example, "3.000000e+00" becomes "3.000000e+000". An exponent that already has
    // three digits is left as it is.
    if (e != std::string::npos && e + 2 < s.size()) {
        std::string digits = s.substr(e + 2);
        while (digits.size() < 3) digits = "0" + digits;
        s = s.substr(0, e + 2) + digits;
    }
    return s;
}

FW_BUILTIN(A_Message)
{
    // show_message turns "#" into line breaks (once): a string goes to it as
    // it is; a real goes in its "%e" form.
    if (SValue_IsString(&args[0])) {
        // A string value holding a null pointer shows nothing, but the result is still set to 1.
        if (args[0].str) Forward("show_message", nullptr, self, other, {Str(args[0].str)});
    } else {
        std::string text = ThreeDigitExponent(Arg_RealOrZero(args, 0));
        Forward("show_message", nullptr, self, other, {Str(text.c_str())});
    }
    SValue_SetReal(result, 1.0);
}

FW_BUILTIN(A_ShowInfo) { Forward("io_clear", nullptr, self, other, {}); }
FW_BUILTIN(A_ShowVideo)
{
    // Argument 1 decides the fullscreen setting, 1 when above 0. The io_clear call that follows is
    // the same one action_show_info makes.
    Forward("splash_set_fullscreen", nullptr, self, other, {Real(Arg_RoundOrZero(args, 1) > 0 ? 1.0 : 0.0)});
    Forward("io_clear", nullptr, self, other, {});
}
FW_BUILTIN(A_EndGame) { Command_GameEnd(); }
FW_BUILTIN(A_RestartGame) { Command_GameRestart(); }
FW_BUILTIN(A_SaveGame) { Forward("game_save", nullptr, self, other, {Str(Arg_StringOrNull(args, 0))}); }
FW_BUILTIN(A_LoadGame) { Forward("game_load", nullptr, self, other, {Str(Arg_StringOrNull(args, 0))}); }

// ---- questions and control ------------------------------------------------------------------

bool IfEmpty(CInstance* self, A args)
{
    float x = RelX(self, Arg_FloatOrZero(args, 0)), y = RelY(self, Arg_FloatOrZero(args, 1));
    // A non-zero third field asks Command_PlaceEmpty, and 0 asks Command_PlaceFree. A_IfCollision
    // answers the opposite of this.
    return Arg_RoundOrZero(args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}
// With no self, both the empty and the collision questions answer false.
FW_BUILTIN(A_IfEmpty) { SetAnswer(result, self && IfEmpty(self, args)); }
FW_BUILTIN(A_IfCollision) { SetAnswer(result, self && !IfEmpty(self, args)); }
FW_BUILTIN(A_If)
{
    // The argument's value becomes the action's answer unchanged, so the caller's test decides on
    // it.
    SValue_Free(result);
    SValue_Assign(result, &args[0]);
}

// Tests a signed difference against zero. Operation 1 means less, 2 greater, 3 at most, 4 at
// least, and anything else equal.
bool Compare(double d, int32_t operation)
{
    switch (operation) {
    case 1: return d < 0;
    case 2: return d > 0;
    case 3: return d <= 0;
    case 4: return d >= 0;
    default: return d == 0;
    }
}
// Operation 1 less, 2 greater, anything else equal.
bool Compare3(double value, double against, int32_t operation)
{
    // For example, 5 compared with 3 under operation 2 is true; under operation 7 it is false,
    // because any other operation tests equality.
    return operation == 1 ? value < against : operation == 2 ? value > against : value == against;
}

FW_BUILTIN(A_IfNumber)
{
    // The first field is an object index, whose live instance count is compared with the second
    // field.
    SetAnswer(result, Compare3(Command_InstanceNumber(Arg_RoundOrZero(args, 0)), Arg_RealOrZero(args, 1),
                               Arg_RoundOrZero(args, 2)));
}
FW_BUILTIN(A_IfObject)
{
    SetAnswer(result, self && Command_PlaceMeeting(self, Arg_RoundOrZero(args, 0), RelX(self, Arg_FloatOrZero(args, 1)),
                                                   RelY(self, Arg_FloatOrZero(args, 2))));
}
FW_BUILTIN(A_IfQuestion)
{
    const char* q = Arg_StringOrNull(args, 0);
    // A null question becomes empty text before it is shown.
    std::string text = q ? HashToLines(q) : "";
    // The question dialog has no caption here (show_question's has the
    // window's).
    SetAnswer(result, Interaction_ShowQuestion("", text.c_str()));
}
FW_BUILTIN(A_IfDice)
{
    double sides = Arg_RealOrZero(args, 0);
    // Dice with at most one side always answer true.
    if (sides <= 1) return SetAnswer(result, true);
    // For 6 sides, a draw from Common_RandomInt(6000) answers true when it is at or below 1000.
    SetAnswer(result, Common_RandomInt(Real_RoundToInt32(sides * 1000)) <= 1000);
}
FW_BUILTIN(A_IfMouse)
{
    static const int32_t kButtons[] = {0, 1, 2, 3};
    int32_t button = Arg_RoundOrZero(args, 0);
    // Buttons 1 to 3 count as pressed when the button is held or was just released. Every other
    // value asks about button 0.
    if (button >= 1 && button <= 3) {
        SValue held = SValue_Real(0), released = SValue_Real(0);
        Forward("mouse_check_button", &held, self, other, {Real(kButtons[button])});
        Forward("mouse_check_button_released", &released, self, other, {Real(kButtons[button])});
        SetAnswer(result, held.val > 0.5 || released.val > 0.5);
        return;
    }
    SValue none = SValue_Real(0);
    Forward("mouse_check_button", &none, self, other, {Real(0)}); // mb_none: no button held
    SetAnswer(result, none.val > 0.5);
}
FW_BUILTIN(A_IfAligned)
{
    if (!self) return SetAnswer(result, false);
    auto aligned = [](double coordinate, double snap) {
        if (snap <= 0) return true;
        // The coordinate is aligned when it lies within 0.001 of the nearest multiple of the snap.
        // For example, 31.9995 on a snap of 16 is aligned, because it is 0.0005 from 32. A snap of
        // 0 or less always counts as aligned.
        return std::fabs(coordinate - std::nearbyint(coordinate / snap) * snap) < 0.001;
    };
    SetAnswer(result, aligned(self->x, Arg_RealOrZero(args, 0)) && aligned(self->y, Arg_RealOrZero(args, 1)));
}

FW_BUILTIN(A_IfVariable)
{
    const SValue* a = &args[0];
    const SValue* b = &args[1];
    double d = 0;
    // Values of different kinds are reported and answer false. A string is never compared with a
    // number.
    if (SValue_Kind(a) != SValue_Kind(b)) {
        Report("Cannot compare arguments.");
        return SetAnswer(result, false);
    }
    if (SValue_IsString(a)) {
        // A null string counts as "". The strcmp result is clamped to -1, 0 or 1, so "a" against
        // "b" gives -1, which is true under operation 1.
        int c = std::strcmp(a->str ? a->str : "", b->str ? b->str : "");
        d = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else if (SValue_IsReal(a)) {
        d = a->val - b->val;
    } else {
        // Other kinds of the same kind compare by their numbers.
        d = Arg_RealOrZero(a, 0) - Arg_RealOrZero(b, 0);
    }
    SetAnswer(result, Compare(d, Arg_RoundOrZero(args, 2)));
}

FW_BUILTIN(A_ExecuteScript)
{
    int32_t script = Arg_RoundOrZero(args, 0);
    // The script always gets exactly five arguments. Fields the action does not supply are 0, and
    // the rest are copied from arguments 1 onward.
    SValue values[5];
    for (int32_t i = 0; i < 5; i++) {
        values[i] = SValue_Real(0.0);
        if (i + 1 < argc) SValue_Assign(&values[i], &args[i + 1]);
    }
    SValue local = SValue_Real(0.0);
    // The error flag is cleared before the run, so only an error raised by this script is reported
    // again afterwards.
    g_ErrorOccurred = false;
    Script_Run(script, self, other, 5, &local, values);
    if (g_ErrorOccurred && g_ErrorLast) Report(g_ErrorLast);
    // The script's return value becomes the action's result. The copied arguments are freed once
    // the run is over.
    SValue_Free(result);
    *result = local;
    for (SValue& v : values) SValue_Free(&v);
}

FW_BUILTIN(A_Inherited) { Forward("event_inherited", nullptr, self, other, {}); }

FW_BUILTIN(A_DrawVariable)
{
    // The value is passed to draw_text as it is, whether real or string.
    Forward("draw_text", nullptr, self, other,
            {Real(RelX(self, Arg_FloatOrZero(args, 1))), Real(RelY(self, Arg_FloatOrZero(args, 2))), args[0]});
}

// ---- score, lives and health ----------------------------------------------------------------

// The score and lives are 32-bit counts: a sum beyond them stays at the
// nearest one.
FW_BUILTIN(A_SetScore)
{
    // For example, a score of 2147483647 plus a relative 10 stays at 2147483647 instead of
    // wrapping around.
    g_Score = Real_RoundToInt32Saturated(std::nearbyint(Arg_RealOrZero(args, 0)) + (Relative() ? g_Score : 0.0));
}
FW_BUILTIN(A_IfScore) { SetAnswer(result, Compare3(g_Score, Arg_RealOrZero(args, 0), Arg_RoundOrZero(args, 1))); }
FW_BUILTIN(A_IfLife) { SetAnswer(result, Compare3(g_Lives, Arg_RealOrZero(args, 0), Arg_RoundOrZero(args, 1))); }
FW_BUILTIN(A_IfHealth) { SetAnswer(result, Compare3(g_Health, Arg_RealOrZero(args, 0), Arg_RoundOrZero(args, 1))); }

void DrawCounter(CInstance* self, CInstance* other, A args, double value)
{
    const char* caption = Arg_StringOrNull(args, 2);
    // The caption is followed by the value cut to a whole number. For example, "Score: " and 12.7
    // give "Score: 12".
    std::string text = std::string(caption ? caption : "") + std::to_string((long long)value);
    Forward(
        "draw_text", nullptr, self, other,
        {Real(RelX(self, Arg_FloatOrZero(args, 0))), Real(RelY(self, Arg_FloatOrZero(args, 1))), Str(text.c_str())});
}
FW_BUILTIN(A_DrawScore) { DrawCounter(self, other, args, g_Score); }
FW_BUILTIN(A_DrawLife) { DrawCounter(self, other, args, g_Lives); }

FW_BUILTIN(A_HighscoreShow)
{
    if (!g_CurrentRoom) return;
    // A 200 by 200 box centred in the room. In a 640 by 480 room it spans 220,140 to 420,340.
    int32_t cx = g_CurrentRoom->room_width / 2, cy = g_CurrentRoom->room_height / 2;
    Forward("draw_highscore", nullptr, self, other, {Real(cx - 100), Real(cy - 100), Real(cx + 100), Real(cy + 100)});
}
FW_BUILTIN(A_HighscoreClear) { Forward("highscore_clear", nullptr, self, other, {}); }

FW_BUILTIN(A_SetLife)
{
    double before = g_Lives;
    g_Lives = Real_RoundToInt32Saturated(std::nearbyint(Arg_RealOrZero(args, 0)) + (Relative() ? g_Lives : 0.0));
    // The no-more-lives event runs only when lives go from above 0 to 0 or below. A change from 0
    // to -1 does not run it.
    if (before > 0 && g_Lives <= 0) Event_PerformAll(EVENT_OTHER, ev_no_more_lives);
}
FW_BUILTIN(A_SetHealth)
{
    double before = g_Health;
    g_Health = Arg_RealOrZero(args, 0) + (Relative() ? g_Health : 0.0);
    // Health is a real with no rounding, and its event fires on the same above-0 to 0-or-below
    // step as lives.
    if (before > 0 && g_Health <= 0) Event_PerformAll(EVENT_OTHER, ev_no_more_health);
}

FW_BUILTIN(A_DrawLifeImages)
{
    int32_t sprite = Arg_RoundOrZero(args, 2);
    if (!Sprite_Exists(sprite)) return;
    float x = RelX(self, Arg_FloatOrZero(args, 0)), y = RelY(self, Arg_FloatOrZero(args, 1));
    int32_t w = Sprite_GetWidth(sprite);
    // One image per life, side by side and one sprite width apart. For example, 3 lives, width 16
    // and x 10 draw at 10, 26 and 42.
    for (int32_t i = 0; i < (int32_t)g_Lives; i++)
        Forward("draw_sprite", nullptr, self, other, {Real(sprite), Real(0), Real(x + (float)(i * w)), Real(y)});
}

// The back colour field's colour (0 draws no back).
uint32_t HealthBackColour(int32_t field)
{
    static const uint32_t kColours[] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                        0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                        0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
    // A field outside 0..16 gives the same colour as field 0.
    return field >= 0 && field <= 16 ? kColours[field] : 0x000000;
}

// The bar colour field's low, middle and high colours: 0 goes from green at
// full health through yellow to red, 1 from white through gray to black, the
// others are one colour.
struct SHealthBarColours {
    uint32_t low, middle, high;
};
SHealthBarColours HealthBarColours(int32_t field)
{
    static const uint32_t kSingle[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000,
                                       0x800080, 0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
    if (field == 0) return {0x0000FF, 0x00FFFF, 0x00FF00};
    if (field == 1) return {0x000000, 0x808080, 0xFFFFFF};
    // Fields 2 to 17 index kSingle from its start, so field 2 takes its first entry. Any other
    // field outside 0 and 1 gets the same colour as kSingle's first entry.
    const uint32_t c = field >= 2 && field <= 17 ? kSingle[field - 2] : 0x000000;
    return {c, c, c};
}

FW_BUILTIN(A_DrawHealth)
{
    int32_t back = Arg_RoundOrZero(args, 4);
    const SHealthBarColours bar = HealthBarColours(Arg_RoundOrZero(args, 5));
    // The back is drawn only when argument 4 is truthy and is not field 0.
    GR_DrawHealthbar(RelX(self, Arg_FloatOrZero(args, 0)), RelY(self, Arg_FloatOrZero(args, 1)),
                     RelX(self, Arg_FloatOrZero(args, 2)), RelY(self, Arg_FloatOrZero(args, 3)), (float)g_Health,
                     HealthBackColour(back), bar.low, bar.middle, bar.high, 0, Arg_BoolOrFalse(args, 4) && back != 0,
                     true);
}

FW_BUILTIN(A_SetCaption)
{
    // A counter is shown only when its field is exactly 1. g_ScoreCaptionFlag is raised after the
    // three captions are stored.
    g_ShowScore = Arg_RoundOrZero(args, 0) == 1;
    g_ShowLives = Arg_RoundOrZero(args, 2) == 1;
    g_ShowHealth = Arg_RoundOrZero(args, 4) == 1;
    TextSlot_Set(g_CaptionScore, Arg_StringOrNull(args, 1));
    TextSlot_Set(g_CaptionLives, Arg_StringOrNull(args, 3));
    TextSlot_Set(g_CaptionHealth, Arg_StringOrNull(args, 5));
    g_ScoreCaptionFlag = 1;
}

// ---- replacing resources --------------------------------------------------------------------

bool FileThere(const char* name) { return name && Code_Function_Find("file_exists") >= 0 && [&] {
    SValue r = SValue_Real(0);
    Forward("file_exists", &r, nullptr, nullptr, {Str(name)});
    return r.val > 0.5;
}(); }

void Replace(const char* kind, SValue* result, CInstance* self, CInstance* other, A args, bool exists,
             std::initializer_list<SValue> forward)
{
    // The resource is checked before the file, and only when both exist is the replace built-in
    // called.
    if (!exists) return Report("Trying to replace non-existing resource.");
    if (!FileThere(Arg_StringOrNull(args, 1))) return Report("File does not exist.");
    Forward(kind, result, self, other, forward);
}

FW_BUILTIN(A_ReplaceSprite)
{
    int32_t s = Arg_RoundOrZero(args, 0);
    SValue r = SValue_Real(0);
    // The sprite's transparency, smoothing and origin are read before the replace, so the new
    // image keeps them.
    SValue flags[4] = {Real(0), Real(0), Real(0), Real(0)};
    Forward("sprite_get_transparent", &flags[0], self, other, {Real(s)});
    Forward("sprite_get_smooth", &flags[1], self, other, {Real(s)});
    Forward("sprite_get_xoffset", &flags[2], self, other, {Real(s)});
    Forward("sprite_get_yoffset", &flags[3], self, other, {Real(s)});
    Replace("sprite_replace", &r, self, other, args, Sprite_Exists(s),
            {Real(s), Str(Arg_StringOrNull(args, 1)), Real(Arg_RoundOrZero(args, 2)), flags[0], flags[1], flags[2],
             flags[3]});
}
FW_BUILTIN(A_ReplaceSound)
{
    SValue exists = SValue_Real(0), kind = SValue_Real(0), preload = SValue_Real(0), r = SValue_Real(0);
    // The kind and preload settings are read from the old sound and passed on, so the replacement
    // keeps them.
    Forward("sound_exists", &exists, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Forward("sound_get_kind", &kind, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Forward("sound_get_preload", &preload, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Replace("sound_replace", &r, self, other, args, exists.val > 0.5,
            {Real(Arg_RoundOrZero(args, 0)), Str(Arg_StringOrNull(args, 1)), kind, preload});
}
FW_BUILTIN(A_ReplaceBackground)
{
    SValue exists = SValue_Real(0), transparent = SValue_Real(0), smooth = SValue_Real(0), r = SValue_Real(0);
    Forward("background_exists", &exists, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Forward("background_get_transparent", &transparent, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Forward("background_get_smooth", &smooth, self, other, {Real(Arg_RoundOrZero(args, 0))});
    Replace("background_replace", &r, self, other, args, exists.val > 0.5,
            {Real(Arg_RoundOrZero(args, 0)), Str(Arg_StringOrNull(args, 1)), transparent, smooth});
}

// ---- particles ------------------------------------------------------------------------------

// The action system and its 16 type and 16 emitter slots.
int32_t s_ActionSystem = -1;
// Script-facing ids 0..15 map through these to the real particle type and emitter ids. A negative
// slot has nothing created yet.
int32_t s_ActionTypes[16];
int32_t s_ActionEmitters[16];

void ResetParticleActions()
{
    // The system goes back to -1 (none) and every slot to 0.
    s_ActionSystem = -1;
    for (int32_t i = 0; i < 16; i++) s_ActionTypes[i] = s_ActionEmitters[i] = 0;
}

double Call(const char* name, std::initializer_list<SValue> values)
{
    // Preset to -1, so an unregistered built-in or a non-real answer both give -1.
    SValue r = SValue_Real(-1);
    Forward(name, &r, nullptr, nullptr, values);
    double v = r.kind == VALUE_REAL ? r.val : -1;
    SValue_Free(&r);
    return v;
}

void EnsureSystem()
{
    // Creates the shared system the first time any particle action needs one.
    if (s_ActionSystem < 0) s_ActionSystem = (int32_t)Call("part_system_create", {});
}

// The type slot of a rounded id, or null outside 0..15.
int32_t* TypeSlot(A args, int32_t i)
{
    int32_t id = Arg_RoundOrZero(args, i);
    // For example, id 3 gives the slot for type 3, and id 16 or -1 gives null, which makes the
    // caller do nothing.
    return id >= 0 && id < 16 ? &s_ActionTypes[id] : nullptr;
}
int32_t* EmitterSlot(A args, int32_t i)
{
    int32_t id = Arg_RoundOrZero(args, i);
    return id >= 0 && id < 16 ? &s_ActionEmitters[id] : nullptr;
}
int32_t TypeOf(int32_t* slot)
{
    // A slot is turned into a real particle type only on first use and kept from then on.
    if (*slot < 0) *slot = (int32_t)Call("part_type_create", {});
    return *slot;
}

FW_BUILTIN(A_PartsystCreate)
{
    if (s_ActionSystem < 0) s_ActionSystem = (int32_t)Call("part_system_create", {});
    Call("part_system_clear", {Real(s_ActionSystem)});
    Call("part_system_depth", {Real(s_ActionSystem), Real(Arg_RoundOrZero(args, 0))});
    // After the clear, every slot is marked -1, so the next type or emitter action creates new
    // ones inside this system.
    for (int32_t i = 0; i < 16; i++) s_ActionTypes[i] = s_ActionEmitters[i] = -1;
}
FW_BUILTIN(A_PartsystDestroy)
{
    // Marked as none whether or not one existed. The slots still hold their old ids until the next
    // action_partsyst_create.
    if (s_ActionSystem >= 0) Call("part_system_destroy", {Real(s_ActionSystem)});
    s_ActionSystem = -1;
}
FW_BUILTIN(A_PartsystClear)
{
    if (s_ActionSystem >= 0) Call("part_particles_clear", {Real(s_ActionSystem)});
}
FW_BUILTIN(A_ParttypeCreateOld)
{
    EnsureSystem();
    int32_t* slot = TypeSlot(args, 0);
    if (!slot) return;
    double t = TypeOf(slot);
    Call("part_type_shape", {Real(t), Real(Arg_RoundOrZero(args, 1))});
    Call("part_type_size", {Real(t), Real(Arg_RealOrZero(args, 2)), Real(Arg_RealOrZero(args, 3)), Real(0), Real(0)});
    Call("part_type_color2", {Real(t), Real(Arg_RoundOrZero(args, 4)), Real(Arg_RoundOrZero(args, 5))});
}
FW_BUILTIN(A_ParttypeCreate)
{
    EnsureSystem();
    int32_t* slot = TypeSlot(args, 0);
    if (!slot) return;
    double t = TypeOf(slot);
    Call("part_type_shape", {Real(t), Real(Arg_RoundOrZero(args, 1))});
    Call("part_type_sprite", {Real(t), Real(Arg_RoundOrZero(args, 2)), Real(1), Real(0), Real(0)});
    Call("part_type_size", {Real(t), Real(Arg_RealOrZero(args, 3)), Real(Arg_RealOrZero(args, 4)),
                            Real(Arg_RealOrZero(args, 5)), Real(0)});
}
FW_BUILTIN(A_ParttypeColour)
{
    EnsureSystem();
    int32_t* slot = TypeSlot(args, 0);
    if (!slot) return;
    double t = TypeOf(slot);
    Call(Arg_RoundOrZero(args, 1) != 0 ? "part_type_color2" : "part_type_color_mix",
         {Real(t), Real(Arg_RoundOrZero(args, 2)), Real(Arg_RoundOrZero(args, 3))});
    Call("part_type_alpha2", {Real(t), Real(Arg_RealOrZero(args, 4)), Real(Arg_RealOrZero(args, 5))});
}
FW_BUILTIN(A_ParttypeLife)
{
    EnsureSystem();
    if (int32_t* slot = TypeSlot(args, 0))
        Call("part_type_life", {Real(TypeOf(slot)), Real(Arg_RealOrZero(args, 1)), Real(Arg_RealOrZero(args, 2))});
}
FW_BUILTIN(A_ParttypeSpeed)
{
    EnsureSystem();
    int32_t* slot = TypeSlot(args, 0);
    if (!slot) return;
    double t = TypeOf(slot);
    // The negated argument 5 goes in as the speed increment.
    Call("part_type_speed", {Real(t), Real(Arg_RealOrZero(args, 1)), Real(Arg_RealOrZero(args, 2)),
                             Real(-Arg_RealOrZero(args, 5)), Real(0)});
    Call("part_type_direction",
         {Real(t), Real(Arg_RealOrZero(args, 3)), Real(Arg_RealOrZero(args, 4)), Real(0), Real(0)});
}
FW_BUILTIN(A_ParttypeGravity)
{
    EnsureSystem();
    if (int32_t* slot = TypeSlot(args, 0))
        Call("part_type_gravity", {Real(TypeOf(slot)), Real(Arg_RealOrZero(args, 1)), Real(Arg_RealOrZero(args, 2))});
}
FW_BUILTIN(A_ParttypeSecondary)
{
    EnsureSystem();
    int32_t* slot = TypeSlot(args, 0);
    // Step and death types are read from their slots as they stand, with -1 when the id is out of
    // range. These types are not created here.
    int32_t* step = TypeSlot(args, 1);
    int32_t* death = TypeSlot(args, 3);
    if (!slot) return;
    double t = TypeOf(slot);
    Call("part_type_step", {Real(t), Real(Arg_RoundOrZero(args, 2)), Real(step ? *step : -1)});
    Call("part_type_death", {Real(t), Real(Arg_RoundOrZero(args, 4)), Real(death ? *death : -1)});
}
FW_BUILTIN(A_PartemitCreate)
{
    EnsureSystem();
    int32_t* slot = EmitterSlot(args, 0);
    if (!slot) return;
    // The emitter is created once per slot, and its region is set again on every call.
    if (*slot < 0) *slot = (int32_t)Call("part_emitter_create", {Real(s_ActionSystem)});
    // The region is arguments 2 to 5 and its shape is argument 1, with a distribution of 0.
    Call("part_emitter_region",
         {Real(s_ActionSystem), Real(*slot), Real(Arg_RealOrZero(args, 2)), Real(Arg_RealOrZero(args, 3)),
          Real(Arg_RealOrZero(args, 4)), Real(Arg_RealOrZero(args, 5)), Real(Arg_RoundOrZero(args, 1)), Real(0)});
}
FW_BUILTIN(A_PartemitDestroy)
{
    EnsureSystem();
    int32_t* slot = EmitterSlot(args, 0);
    if (!slot || *slot < 0) return;
    Call("part_emitter_destroy", {Real(s_ActionSystem), Real(*slot)});
    *slot = -1;
}
void Emit(const char* name, A args)
{
    EnsureSystem();
    int32_t* slot = EmitterSlot(args, 0);
    int32_t* type = TypeSlot(args, 1);
    if (!slot || !type) return;
    // Only an emitter slot that was never created, or was destroyed, is reported. Out-of-range ids
    // are ignored silently.
    if (*slot < 0) return Report("The particle emitter must first be created.");
    Call(name, {Real(s_ActionSystem), Real(*slot), Real(*type), Real(Arg_RoundOrZero(args, 2))});
}
FW_BUILTIN(A_PartemitBurst) { Emit("part_emitter_burst", args); }
FW_BUILTIN(A_PartemitStream) { Emit("part_emitter_stream", args); }
FW_BUILTIN(A_Effect)
{
    // A particle system is created here too, even though the effect call does not receive it.
    EnsureSystem();
    Forward(Arg_BoolOrFalse(args, 5) ? "effect_create_above" : "effect_create_below", nullptr, self, other,
            {Real(Arg_RoundOrZero(args, 0)), Real(RelX(self, Arg_FloatOrZero(args, 1))),
             Real(RelY(self, Arg_FloatOrZero(args, 2))), Real(Arg_RoundOrZero(args, 3)),
             Real(Arg_RoundOrZero(args, 4))});
}

// ---- CD, drawing and settings ---------------------------------------------------------------

FW_BUILTIN(A_CdPlay)
{
    Forward("cd_play", nullptr, self, other, {Real(Arg_RoundOrZero(args, 0)), Real(Arg_RoundOrZero(args, 1))});
}
FW_BUILTIN(A_CdStop) { Forward("cd_stop", nullptr, self, other, {}); }
FW_BUILTIN(A_CdPause) { Forward("cd_pause", nullptr, self, other, {}); }
FW_BUILTIN(A_CdResume) { Forward("cd_resume", nullptr, self, other, {}); }
FW_BUILTIN(A_CdPresent)
{
    Forward("cd_present", result, self, other, {});
    SetAnswer(result, result->kind == VALUE_REAL && result->val > 0.5);
}
FW_BUILTIN(A_CdPlaying)
{
    Forward("cd_playing", result, self, other, {});
    SetAnswer(result, result->kind == VALUE_REAL && result->val > 0.5);
}

FW_BUILTIN(A_DrawSprite)
{
    int32_t sprite = Arg_RoundOrZero(args, 0);
    if (!Sprite_Exists(sprite)) return Report("Trying to draw a non-existing sprite.");
    // A negative frame draws self's current image, and the frame is floored. For example, 2.7
    // draws frame 2.
    double frame = Arg_RealOrZero(args, 3) < 0 && self ? self->image_index : Arg_RealOrZero(args, 3);
    Forward("draw_sprite", nullptr, self, other,
            {Real(sprite), Real(std::floor(frame)), Real(RelX(self, Arg_FloatOrZero(args, 1))),
             Real(RelY(self, Arg_FloatOrZero(args, 2)))});
}
FW_BUILTIN(A_DrawBackground)
{
    int32_t back = Arg_RoundOrZero(args, 0);
    SValue exists = SValue_Real(0);
    Forward("background_exists", &exists, self, other, {Real(back)});
    // The existence check goes through background_exists, so if it is not registered the answer
    // stays 0 and this is reported.
    if (exists.val < 0.5) return Report("Trying to draw a non-existing background.");
    Forward(Arg_BoolOrFalse(args, 3) ? "draw_background_tiled" : "draw_background", nullptr, self, other,
            {Real(back), Real(RelX(self, Arg_FloatOrZero(args, 1))), Real(RelY(self, Arg_FloatOrZero(args, 2)))});
}
FW_BUILTIN(A_DrawText)
{
    Forward("draw_text", nullptr, self, other,
            {Real(RelX(self, Arg_FloatOrZero(args, 1))), Real(RelY(self, Arg_FloatOrZero(args, 2))), args[0]});
}
FW_BUILTIN(A_DrawTextTransformed)
{
    Forward("draw_text_transformed", nullptr, self, other,
            {Real(RelX(self, Arg_FloatOrZero(args, 1))), Real(RelY(self, Arg_FloatOrZero(args, 2))), args[0],
             Real(Arg_RealOrZero(args, 3)), Real(Arg_RealOrZero(args, 4)), Real(Arg_RealOrZero(args, 5))});
}
// Four corners relative to self when the flag is set, then the rest.
void Shape(const char* name, CInstance* self, CInstance* other, A args, std::initializer_list<SValue> rest)
{
    SValue values[16];
    int32_t n = 0;
    // The first four fields are two corner points, each made relative to self when the flag is
    // set.
    values[n++] = Real(RelX(self, Arg_FloatOrZero(args, 0)));
    values[n++] = Real(RelY(self, Arg_FloatOrZero(args, 1)));
    values[n++] = Real(RelX(self, Arg_FloatOrZero(args, 2)));
    values[n++] = Real(RelY(self, Arg_FloatOrZero(args, 3)));
    for (const SValue& v : rest) values[n++] = v;
    ForwardN(name, nullptr, self, other, values, n);
}
FW_BUILTIN(A_DrawRectangle) { Shape("draw_rectangle", self, other, args, {Real(Arg_BoolOrFalse(args, 4) ? 1 : 0)}); }
FW_BUILTIN(A_DrawGradientHor)
{
    double c1 = Arg_RoundOrZero(args, 4), c2 = Arg_RoundOrZero(args, 5);
    // draw_rectangle_colour takes four corner colours, so the two fields are spread across the
    // corners in pairs before the final 0.
    Shape("draw_rectangle_colour", self, other, args, {Real(c1), Real(c2), Real(c2), Real(c1), Real(0)});
}
FW_BUILTIN(A_DrawGradientVert)
{
    double c1 = Arg_RoundOrZero(args, 4), c2 = Arg_RoundOrZero(args, 5);
    Shape("draw_rectangle_colour", self, other, args, {Real(c1), Real(c1), Real(c2), Real(c2), Real(0)});
}
FW_BUILTIN(A_DrawEllipse) { Shape("draw_ellipse", self, other, args, {Real(Arg_BoolOrFalse(args, 4) ? 1 : 0)}); }
FW_BUILTIN(A_DrawEllipseGradient)
{
    Shape("draw_ellipse_colour", self, other, args,
          {Real(Arg_RoundOrZero(args, 4)), Real(Arg_RoundOrZero(args, 5)), Real(0)});
}
FW_BUILTIN(A_DrawLine) { Shape("draw_line", self, other, args, {}); }
FW_BUILTIN(A_DrawArrow) { Shape("draw_arrow", self, other, args, {Real(Arg_RealOrZero(args, 4))}); }

FW_BUILTIN(A_Colour) { Forward("draw_set_colour", nullptr, self, other, {Real(Arg_RoundOrZero(args, 0))}); }
FW_BUILTIN(A_Font)
{
    Forward("draw_set_font", nullptr, self, other, {Real(Arg_RoundOrZero(args, 0))});
    int32_t align = Arg_RoundOrZero(args, 1);
    // Only alignments 1 and 2 pass through, and every other value becomes 0.
    Forward("draw_set_halign", nullptr, self, other, {Real(align == 1 || align == 2 ? align : 0)});
}
FW_BUILTIN(A_Fullscreen)
{
    int32_t mode = Arg_RoundOrZero(args, 0);
    double full = 0;
    // Mode 2 turns fullscreen on and mode 1 turns it off. Any other mode reads the current state
    // and flips it.
    if (mode == 2) full = 1;
    else if (mode != 1) {
        SValue now = SValue_Real(0);
        Forward("window_get_fullscreen", &now, self, other, {});
        full = now.val > 0.5 ? 0 : 1;
    }
    Forward("window_set_fullscreen", nullptr, self, other, {Real(full)});
}
FW_BUILTIN(A_Snapshot)
{
    const char* name = Arg_StringOrNull(args, 0);
    // Both a null name and an empty one are reported, and no screen is saved.
    if (!name || !*name) return Report("Trying to save screen to empty image file name.");
    Command_ScreenSave(name);
}
FW_BUILTIN(A_SetCursor)
{
    g_CursorSprite = Arg_RoundOrZero(args, 0);
    const bool show = Arg_BoolOrFalse(args, 1);
    // The cursor sprite is stored globally. Then both the window's visibility and
    // window_set_cursor follow the show flag, with 0 when shown and -1 when hidden.
    Window_SetCursorShown(show);
    Forward("window_set_cursor", nullptr, self, other, {Real(show ? 0 : -1)});
}
FW_BUILTIN(A_Webpage)
{
    const char* address = Arg_StringOrNull(args, 0);
    // Only web and mail addresses are opened; a file or program name from
    // a script never starts a program here.
    bool web = address && (std::strncmp(address, "http://", 7) == 0 || std::strncmp(address, "https://", 8) == 0 ||
                           std::strncmp(address, "mailto:", 7) == 0);
    // The same report covers both an address that was not allowed and a shell open that failed.
    if (!web || !FileM_ShellOpen(address, "", nullptr)) Report("Failed to open the webpage.");
}

// Rows hold the name, the handler and the argument count. Entries bound to A_Nothing accept their
// arguments and do nothing, and both colour spellings share one handler.
const SBuiltinBinding kActions[] = {
    {"action_path_old", A_Nothing, 3}, {"action_set_sprite", A_SetSprite, 2}, {"action_draw_font", A_Nothing, 1},
    {"action_draw_font_old", A_Nothing, 6}, {"action_fill_color", A_Nothing, 1}, {"action_fill_colour", A_Nothing, 1},
    {"action_line_color", A_Nothing, 1}, {"action_line_colour", A_Nothing, 1}, {"action_highscore", A_Nothing, 0},
    {"action_set_relative", A_SetRelative, 1}, {"action_move", A_Move, 2}, {"action_set_motion", A_SetMotion, 2},
    {"action_set_hspeed", A_SetHSpeed, 1}, {"action_set_vspeed", A_SetVSpeed, 1},
    {"action_set_gravity", A_SetGravity, 2}, {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", A_MovePoint, 3}, {"action_move_to", A_MoveTo, 2}, {"action_move_start", A_MoveStart, 0},
    {"action_move_random", A_MoveRandom, 2}, {"action_snap", A_Snap, 2}, {"action_wrap", A_Wrap, 1},
    {"action_reverse_xdir", A_ReverseX, 0}, {"action_reverse_ydir", A_ReverseY, 0},
    {"action_move_contact", A_MoveContact, 3}, {"action_bounce", A_Bounce, 2}, {"action_path", A_Path, 4},
    {"action_path_end", A_PathEnd, 0}, {"action_path_position", A_PathPosition, 1},
    {"action_path_speed", A_PathSpeed, 1}, {"action_linear_step", A_LinearStep, 4},
    {"action_potential_step", A_PotentialStep, 4}, {"action_kill_object", A_KillObject, 0},
    {"action_create_object", A_CreateObject, 3}, {"action_create_object_motion", A_CreateObjectMotion, 5},
    {"action_create_object_random", A_CreateObjectRandom, 6}, {"action_change_object", A_ChangeObject, 2},
    {"action_kill_position", A_KillPosition, 2}, {"action_sprite_set", A_SpriteSet, 3},
    {"action_sprite_transform", A_SpriteTransform, 4}, {"action_sprite_color", A_SpriteColour, 2},
    {"action_sprite_colour", A_SpriteColour, 2}, {"action_sound", A_Sound, 2}, {"action_end_sound", A_EndSound, 1},
    {"action_if_sound", A_IfSound, 1}, {"action_another_room", A_AnotherRoom, 1},
    {"action_current_room", A_CurrentRoom, 0}, {"action_previous_room", A_PreviousRoom, 0},
    {"action_next_room", A_NextRoom, 0}, {"action_if_previous_room", A_IfPreviousRoom, 0},
    {"action_if_next_room", A_IfNextRoom, 0}, {"action_set_alarm", A_SetAlarm, 2}, {"action_sleep", A_Sleep, 2},
    {"action_set_timeline", A_SetTimeline, 2}, {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1}, {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0}, {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0}, {"action_message", A_Message, 1},
    {"action_show_info", A_ShowInfo, 0}, {"action_show_video", A_ShowVideo, 3}, {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0}, {"action_save_game", A_SaveGame, 1},
    {"action_load_game", A_LoadGame, 1}, {"action_replace_sprite", A_ReplaceSprite, 3},
    {"action_replace_sound", A_ReplaceSound, 2}, {"action_replace_background", A_ReplaceBackground, 2},
    {"action_if_empty", A_IfEmpty, 3}, {"action_if_collision", A_IfCollision, 3}, {"action_if", A_If, 1},
    {"action_if_number", A_IfNumber, 3}, {"action_if_object", A_IfObject, 3},
    {"action_if_question", A_IfQuestion, 1}, {"action_if_dice", A_IfDice, 1}, {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2}, {"action_execute_script", A_ExecuteScript, 6},
    {"action_inherited", A_Inherited, 0}, {"action_if_variable", A_IfVariable, 3},
    {"action_draw_variable", A_DrawVariable, 3}, {"action_set_score", A_SetScore, 1},
    {"action_if_score", A_IfScore, 2}, {"action_draw_score", A_DrawScore, 3},
    {"action_highscore_show", A_HighscoreShow, 11}, {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1}, {"action_if_life", A_IfLife, 2}, {"action_draw_life", A_DrawLife, 3},
    {"action_draw_life_images", A_DrawLifeImages, 3}, {"action_set_health", A_SetHealth, 1},
    {"action_if_health", A_IfHealth, 2}, {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6}, {"action_partsyst_create", A_PartsystCreate, 1},
    {"action_partsyst_destroy", A_PartsystDestroy, 0}, {"action_partsyst_clear", A_PartsystClear, 0},
    {"action_parttype_create_old", A_ParttypeCreateOld, 6}, {"action_parttype_create", A_ParttypeCreate, 6},
    {"action_parttype_color", A_ParttypeColour, 6}, {"action_parttype_colour", A_ParttypeColour, 6},
    {"action_parttype_life", A_ParttypeLife, 3}, {"action_parttype_speed", A_ParttypeSpeed, 6},
    {"action_parttype_gravity", A_ParttypeGravity, 3}, {"action_parttype_secondary", A_ParttypeSecondary, 5},
    {"action_partemit_create", A_PartemitCreate, 6}, {"action_partemit_destroy", A_PartemitDestroy, 1},
    {"action_partemit_burst", A_PartemitBurst, 3}, {"action_partemit_stream", A_PartemitStream, 3},
    {"action_cd_play", A_CdPlay, 2}, {"action_cd_stop", A_CdStop, 0}, {"action_cd_pause", A_CdPause, 0},
    {"action_cd_resume", A_CdResume, 0}, {"action_cd_present", A_CdPresent, 0},
    {"action_cd_playing", A_CdPlaying, 0}, {"action_set_cursor", A_SetCursor, 2}, {"action_webpage", A_Webpage, 1},
    {"action_draw_sprite", A_DrawSprite, 4}, {"action_draw_background", A_DrawBackground, 4},
    {"action_draw_text", A_DrawText, 3}, {"action_draw_text_transformed", A_DrawTextTransformed, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5}, {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6}, {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6}, {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5}, {"action_color", A_Colour, 1}, {"action_colour", A_Colour, 1},
    {"action_font", A_Font, 2}, {"action_fullscreen", A_Fullscreen, 1}, {"action_snapshot", A_Snapshot, 1},
    {"action_effect", A_Effect, 6},
};

} // namespace

FW_BINDINGS(g_ActionBindings, kActions);

void InitActionFunctions()
{
    // The particle slot state is reset before the actions are registered, so it starts out the
    // same on every initialisation.
    ResetParticleActions();
    Builtins_RegisterGroup(EBuiltinGroup::Action, {&g_ActionBindings});
}
