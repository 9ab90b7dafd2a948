/*
 * Compiles the objects' event code at start-up, runs one event's code for a self and other
 * instance, performs events on one instance or on every active instance of the current room, and
 * builds readable names for events and keys. A performed event sets the shared event_object,
 * event_type and event_number for the time its code runs and puts the caller's values back
 * afterwards, while g_EventNesting bounds how deeply events may perform other events. When a room
 * change is pending, the gate lets through only some create and destroy events. The name functions
 * write into static buffers, so each returned string stays valid only until the next call that
 * writes the same buffer.
 */
#include "runner/world/Event_Class.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Console.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Record.h"
#include "runner/world/Room_InPlay.h"
#include "runner/control/Run_Control.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/VM.h"
#include "script/VM_Error.h"

// ---- the record ----------------------------------------------------------------------------

bool CEvent::Compile()
{
    // While either of these flags is set, nothing is compiled and the event counts as ready.
    if (g_CodeChunkPresent || g_CodeIsNative) return true;
    // An event with no code, or with code already compiled, succeeds at once, so compiling twice
    // does no harm.
    if (!m_pCode || m_pCode->m_Compiled) return true;
    // Object_Prepare sets g_ObjectPreparing before it compiles each object; when the lookup fails,
    // the name part is empty.
    CObjectFW* object = Object_FindByIndex(g_ObjectPreparing);
    const char* objectName = object && object->m_pName ? object->m_pName : "";
    // The short name lives in a shared buffer: copy it before the next use.
    char shortName[512];
    // snprintf cuts the short name to 511 characters, and the copy stays intact when the buffer is
    // written again below.
    std::snprintf(shortName, sizeof shortName, "%s", Event_GetShortName(event_type, event_number));
    // The name joins the object, the event and the action, for example object obj_a, create event,
    // action 0 gives "Object.obj_a.Create.0"; event_type and event_number are the ones
    // CObjectFW::Compile set for this event.
    const std::string name = std::string("Object.") + objectName + "." + shortName + "." + std::to_string(event_action);
    if (m_pCode->Compile(name.c_str())) return true;
    // A null error text adds nothing, so the message is then only the heading line.
    std::string message = std::string("COMPILATION ERROR in code action\n") + (g_CodeErrorText ? g_CodeErrorText : "");
    Code_Error_Runtime(message.c_str(), true);
    return false;
}

bool CEvent::Execute(CInstance* self, CInstance* other)
{
    // The flag is cleared while this code runs and restored afterwards, so an event performed from
    // inside other code hands the outer code its own value back.
    bool savedRelative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    // Byte code goes straight to the interpreter (whichever executor is
    // chosen, such code runs there and its run succeeds, errors reported
    // inside), any other kind the long way.
    bool ok = !m_pCode || VM_ExecPlainCode(self, other, m_pCode) || Code_Exec_RunReport(self, other, m_pCode, nullptr);
    g_ArgumentRelative = savedRelative;
    return ok;
}

// ---- performing ------------------------------------------------------------------------------

int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    // holder starts as the object index, which is what the caller gets when Event_Find leaves it
    // unchanged; Event_Find receives its address, so it can report which object's event it found.
    int32_t holder = objectIndex;
    CEvent* event = Event_Find(objectIndex, type, subtype, &holder);
    return Event_PerformFound(event, holder, self, other, type, subtype);
}

int32_t Event_PerformFound(CEvent* event, int32_t holder, CInstance* self, CInstance* other, int32_t type,
                           int32_t subtype)
{
    // An absent event returns 0 before the nesting counter is touched.
    if (!event || !event->IsPresent()) return 0;
    // The counter goes up before the check, so a refused event must undo its own increment; the
    // runtime error is reported and 0 is returned without running the code.
    if (++g_EventNesting > EVENT_MAX_NESTING) {
        Code_Error_Runtime("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                           true);
        --g_EventNesting;
        return 0;
    }
    // The caller's event globals are saved here, so code of the event sees its own event, and when
    // an event performs another one, the outer values are back once the inner one returns.
    int32_t savedObject = event_object, savedType = event_type, savedNumber = event_number;
    event_object = holder;
    event_type = type;
    event_number = subtype;
    bool ok = event->Execute(self, other);
    --g_EventNesting;
    event_object = savedObject;
    event_type = savedType;
    event_number = savedNumber;
    // 1 means the code ran without failure, 0 that it failed or did not run.
    return ok ? 1 : 0;
}

// With no room change pending, every event passes. With one pending, only create and destroy
// events pass, and only for a persistent instance or in a persistent current room. For example, a
// create event for a non-persistent instance in a non-persistent room is skipped while a room_goto
// waits.
bool Event_GateOpen(CInstance* self, int32_t type)
{
    if (g_PendingRoom == PENDING_ROOM_NONE) return true;
    if (type != EVENT_CREATE && type != EVENT_DESTROY) return false;
    // self may be null here, because Event_PerformAs does not check it; the room then decides.
    if (self && self->persistent) return true;
    return g_CurrentRoom && g_CurrentRoom->room_persistent;
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    // A null self performs nothing. The event is taken from the instance's own object.
    if (!self || !Event_GateOpen(self, type)) return;
    PerformEvent(self, other, self->object_index, type, subtype);
}

void Event_PerformAs(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    // The caller chooses which object's events to search, as Run_StartRoom does when it performs
    // the create event with the instance's object_index.
    if (!Event_GateOpen(self, type)) return;
    PerformEvent(self, other, objectIndex, type, subtype);
}

void Event_PerformAll(int32_t type, int32_t subtype)
{
    // Nothing is performed while any room change is pending. Run_EndRoom therefore clears
    // g_PendingRoom around its room-end and game-end events.
    if (g_PendingRoom != PENDING_ROOM_NONE || !g_CurrentRoom) return;
    CInstance* next = nullptr;
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst; inst = next) {
        // The successor is taken before the event runs, so the walk can go on even if the event
        // changes this instance's links. Deleted and deactivated instances are skipped, and each
        // performed instance is both self and other.
        next = inst->m_pNext;
        if (inst->m_Deleted || inst->m_Deactivated) continue;
        if (!Event_GateOpen(inst, type)) continue;
        PerformEvent(inst, inst, inst->object_index, type, subtype);
    }
}

// ---- the objects' events ------------------------------------------------------------------

bool CObjectFW::Compile()
{
    // The walk covers every event type and subtype. It sets event_type and event_number so that
    // CEvent::Compile names, and reports errors for, the event being compiled, and it stops at the
    // first failure.
    for (int32_t t = 0; t < OBJECT_EVENT_TYPES; t++) {
        for (int32_t s = 0; s < m_Events[t].m_Count; s++) {
            CEvent* e = m_Events[t].m_pEvents[s];
            if (!e) continue;
            event_type = t;
            event_number = s;
            if (!e->Compile()) return false;
        }
    }
    return true;
}

bool Object_Prepare()
{
    // The object count is printed first, even when there are no objects.
    g_DebugConsole->Output("Preparing %d objects:\n", g_ObjectCount);
    if (!g_Objects) return true;
    HashIterator<CObjectFW> it;
    // A compile error is reported for the object being compiled.
    const int32_t savedObject = event_object, savedType = event_type, savedNumber = event_number;
    bool ok = true;
    // The loop stops after the first object that fails to compile. Its listing line has then
    // already been printed, and later objects are neither printed nor compiled.
    for (CObjectFW* o = g_Objects->First(it).Value(); o && ok; o = it.Next()) {
        g_DebugConsole->Output("\tObjects %d: %s\n", o->m_Index, o->m_pName ? o->m_pName : "");
        g_ObjectPreparing = o->m_Index;
        event_object = o->m_Index;
        ok = o->Compile();
    }
    event_object = savedObject;
    event_type = savedType;
    event_number = savedNumber;
    if (!ok) return false;
    // Parents are linked only after every object has compiled; a failure skips the linking and
    // returns false.
    Object_LinkParents();
    return true;
}

// ---- names -------------------------------------------------------------------------------------

namespace {
// These are shared result buffers. s_Description serves both Event_GetDescription and
// Event_GetShortName, so a call to either overwrites the other's last result.
char s_KeyName[64];
char s_Description[512];
} // namespace

// Any other subtype gives an empty string, so the short name of a plain step is "Step" and of
// ev_step_begin is "BeginStep".
const char* Event_StepSubtypeName(int32_t subtype)
{
    if (subtype == ev_step_begin) return "Begin";
    if (subtype == ev_step_end) return "End";
    return "";
}

// Keys with fixed names come first, then ranges named by arithmetic. Codes 48 to 57 and 65 to 90
// print as their own character (65 gives "A-key"), 96 to 105 give "Keypad-0" to "Keypad-9", and
// 112 to 123 give "F1" to "F12" (113 gives "F2"). Anything else is "<unknown>".
const char* Event_KeyName(int32_t key)
{
    const char* fixed = nullptr;
    switch (key) {
    case vk_nokey: fixed = "<no key>"; break;
    case vk_anykey: fixed = "<any key>"; break;
    case 8: fixed = "<Backspace>"; break;
    case 9: fixed = "<Tab>"; break;
    case 13: fixed = "<Enter>"; break;
    case 16: fixed = "<Shift>"; break;
    case 17: fixed = "<Ctrl>"; break;
    case 18: fixed = "<Alt>"; break;
    case 27: fixed = "<Escape>"; break;
    case 32: fixed = "<Space>"; break;
    case 33: fixed = "<Page Up>"; break;
    case 34: fixed = "<Page Down>"; break;
    case 35: fixed = "<End>"; break;
    case 36: fixed = "<Home>"; break;
    case 37: fixed = "<Left>"; break;
    case 38: fixed = "<Up>"; break;
    case 39: fixed = "<Right>"; break;
    case 40: fixed = "<Down>"; break;
    case 45: fixed = "<Insert>"; break;
    case 46: fixed = "<Delete>"; break;
    case 106: fixed = "Keypad *"; break;
    case 107: fixed = "Keypad +"; break;
    case 109: fixed = "Keypad -"; break;
    case 110: fixed = "Keypad ."; break;
    case 111: fixed = "Keypad /"; break;
    default: break;
    }
    if (fixed) std::snprintf(s_KeyName, sizeof s_KeyName, "%s", fixed);
    else if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) std::snprintf(s_KeyName, sizeof s_KeyName, "%c-key", key);
    else if (key >= 96 && key <= 105) std::snprintf(s_KeyName, sizeof s_KeyName, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) std::snprintf(s_KeyName, sizeof s_KeyName, "F%d", key - 111);
    else std::snprintf(s_KeyName, sizeof s_KeyName, "%s", "<unknown>");
    return s_KeyName;
}

const char* Event_MouseSubtypeName(int32_t subtype)
{
    static const char* const kFirst[] = {"Left Button",   "Right Button",   "Middle Button",  "No Button",
                                         "Left Pressed",  "Right Pressed",  "Middle Pressed", "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",   "Mouse Leave"};
    static const char* const kJoy1[] = {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down"};
    static const char* const kJoy1Buttons[] = {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3",
                                               "Joystick 1 Button 4", "Joystick 1 Button 5", "Joystick 1 Button 6",
                                               "Joystick 1 Button 7", "Joystick 1 Button 8"};
    static const char* const kJoy2[] = {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down"};
    static const char* const kJoy2Buttons[] = {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3",
                                               "Joystick 2 Button 4", "Joystick 2 Button 5", "Joystick 2 Button 6",
                                               "Joystick 2 Button 7", "Joystick 2 Button 8"};
    static const char* const kGlob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    // kFirst is indexed by the subtype itself rather than by its offset from ev_left_button, so
    // its entries line up with subtypes counted from zero.
    if (subtype >= ev_left_button && subtype <= ev_mouse_leave) return kFirst[subtype];
    if (subtype >= ev_joystick1_left && subtype <= ev_joystick1_down) return kJoy1[subtype - ev_joystick1_left];
    // Each joystick's buttons are eight consecutive subtypes starting at its first button; the
    // index is the offset from that first one.
    if (subtype >= ev_joystick1_button1 && subtype < ev_joystick1_button1 + 8)
        return kJoy1Buttons[subtype - ev_joystick1_button1];
    if (subtype >= ev_joystick2_left && subtype <= ev_joystick2_down) return kJoy2[subtype - ev_joystick2_left];
    if (subtype >= ev_joystick2_button1 && subtype < ev_joystick2_button1 + 8)
        return kJoy2Buttons[subtype - ev_joystick2_button1];
    if (subtype >= ev_global_left_button && subtype <= ev_global_middle_release)
        return kGlob[subtype - ev_global_left_button];
    if (subtype == ev_mouse_wheel_up) return "Mouse Wheel Up";
    if (subtype == ev_mouse_wheel_down) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_OtherSubtypeName(int32_t subtype)
{
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",     "Game End",
                                         "Room Start",   "Room End",           "No More Lives",  "Animation End",
                                         "End Of Path",  "No More Health"};
    static const char* const kUser[] = {"User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
                                        "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
                                        "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
                                        "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
    static const char* const kOutside[] = {"Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3",
                                           "Outside View 4", "Outside View 5", "Outside View 6", "Outside View 7"};
    static const char* const kBoundary[] = {"Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3",
                                            "Boundary View 4", "Boundary View 5", "Boundary View 6", "Boundary View 7"};
    // As with the mouse table, kFirst here is indexed by the subtype itself, while the user, view
    // and boundary tables are indexed by the offset from their first subtype.
    if (subtype >= ev_outside && subtype <= ev_no_more_health) return kFirst[subtype];
    if (subtype >= ev_user0 && subtype <= ev_user15) return kUser[subtype - ev_user0];
    if (subtype == ev_close_button) return "Close Button";
    if (subtype >= ev_outside_view0 && subtype < ev_outside_view0 + 8) return kOutside[subtype - ev_outside_view0];
    if (subtype >= ev_boundary_view0 && subtype < ev_boundary_view0 + 8) return kBoundary[subtype - ev_boundary_view0];
    if (subtype == ev_animation_update) return "Animation Update";
    return "<unknown>";
}

const char* Event_AsyncSubtypeName(int32_t subtype)
{
    switch (subtype) {
    case ev_image_loaded: return "Image Loaded";
    case ev_sound_loaded: return "Sound Loaded";
    case ev_http: return "HTTP";
    case ev_dialog: return "Dialog";
    case ev_iap: return "IAP";
    case ev_cloud: return "Cloud";
    case ev_networking: return "Networking";
    case ev_steam: return "Steam";
    case ev_social: return "Social";
    case ev_push: return "Push";
    case ev_save_load: return "Save-Load";
    case ev_audio_recording: return "Audio Recording";
    case ev_audio_playback: return "Audio Playback";
    case ev_system_event: return "System Event";
    default: return "<unknown>";
    }
}

const char* Event_GetDescription(int32_t type, int32_t subtype)
{
    char* b = s_Description;
    const size_t n = sizeof s_Description;
    switch (type) {
    case EVENT_CREATE: std::snprintf(b, n, "Create Event"); break;
    case EVENT_DESTROY: std::snprintf(b, n, "Destroy Event"); break;
    case EVENT_ALARM: std::snprintf(b, n, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: std::snprintf(b, n, " Step Event%d", subtype); break;
    case EVENT_COLLISION: std::snprintf(b, n, " Step Event%s", Object_GetName(subtype)); break;
    case EVENT_KEYBOARD: std::snprintf(b, n, "Keyboard Event for %s Key", Event_KeyName(subtype)); break;
    case EVENT_MOUSE: std::snprintf(b, n, "Mouse Event for %s", Event_MouseSubtypeName(subtype)); break;
    case EVENT_OTHER:
        // Subtypes from ev_async_first upward are named from the async list.
        // Event_OtherSubtypeName would give "<unknown>" for them, as it has no such entries.
        if (subtype >= ev_async_first) std::snprintf(b, n, "Async Event: %s", Event_AsyncSubtypeName(subtype));
        else std::snprintf(b, n, "Other Event: %s", Event_OtherSubtypeName(subtype));
        break;
    case EVENT_DRAW: std::snprintf(b, n, "Draw Event"); break;
    case EVENT_KEYPRESS: std::snprintf(b, n, "Key Press Event for %s Key", Event_KeyName(subtype)); break;
    case EVENT_KEYRELEASE: std::snprintf(b, n, "Key Release Event for %s Key", Event_KeyName(subtype)); break;
    default: std::snprintf(b, n, "<Unknown Event>"); break;
    }
    return b;
}

// This writes the same buffer as Event_GetDescription, which is why CEvent::Compile copies the
// short name before building the code's name.
const char* Event_GetShortName(int32_t type, int32_t subtype)
{
    char* b = s_Description;
    const size_t n = sizeof s_Description;
    switch (type) {
    case EVENT_CREATE: std::snprintf(b, n, "Create"); break;
    case EVENT_DESTROY: std::snprintf(b, n, "Destroy"); break;
    case EVENT_ALARM: std::snprintf(b, n, "Alarm %d", subtype); break;
    case EVENT_STEP: std::snprintf(b, n, "%sStep", Event_StepSubtypeName(subtype)); break;
    case EVENT_COLLISION: std::snprintf(b, n, "%s", Object_GetName(subtype)); break;
    case EVENT_KEYBOARD: std::snprintf(b, n, "%s", Event_KeyName(subtype)); break;
    case EVENT_MOUSE: std::snprintf(b, n, "%s", Event_MouseSubtypeName(subtype)); break;
    case EVENT_OTHER:
        std::snprintf(b, n, "%s",
                      subtype >= ev_async_first ? Event_AsyncSubtypeName(subtype) : Event_OtherSubtypeName(subtype));
        break;
    case EVENT_DRAW: std::snprintf(b, n, "Draw"); break;
    // A key press on code 32 gives "press <Space>". Because Event_KeyName writes its own buffer,
    // the key name is finished before this buffer is written.
    case EVENT_KEYPRESS: std::snprintf(b, n, "press %s", Event_KeyName(subtype)); break;
    case EVENT_KEYRELEASE: std::snprintf(b, n, "release %s", Event_KeyName(subtype)); break;
    default: std::snprintf(b, n, "<Unknown Event>"); break;
    }
    return b;
}
