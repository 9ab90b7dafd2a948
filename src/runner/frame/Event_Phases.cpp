// The event phases of a step (see Event_Phases.h).
#include "runner/frame/Event_Phases.h"

#include <cmath>

#include "assets/Sprite_Main.h"
#include "base/Profiler.h"
#include "graphics/textures/ViewPort.h"
#include "runner/world/Event_Class.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Room.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Exec.h"
#include "script/Script_Main.h"

namespace {

uint64_t TakeStamp()
{
    return g_EventStamp++;
}

// Performs (type, subtype) for every eligible instance of every object in
// the list of (listType, listSubtype) for which `test` holds.
template <typename Test>
void Walk(int32_t listType, int32_t listSubtype, uint64_t stamp, Test test)
{
    if (listSubtype < 0 || listSubtype > 255) return;
    const SObjectEventIndexList& list = g_ObjectEventLists[listType][listSubtype];
    // The count is read again before each entry: an event may build objects.
    for (int32_t i = 0; i < g_ObjectEventCounts[listType][listSubtype]; i++) {
        CObjectFW* object = Object_FindByIndex(list.m_pIndexes[i]);
        if (!object) continue;
        SObjectInstanceNode* next = nullptr;
        for (SObjectInstanceNode* node = object->m_Instances.m_pFirst; node; node = next) {
            next = node->m_pNext;
            // While this instance's event runs, what the visits after it
            // read comes into the cache (the list's links alone make each
            // visit wait for memory in a large room): the variable list of
            // the visit after next and the node of the one after that. A
            // record's node, pass stamp, flags and variable pointer share
            // one line, asked for a visit before it is read here.
            if (next) {
                if (SObjectInstanceNode* later = next->m_pNext) {
                    if (SObjectInstanceNode* after = later->m_pNext) __builtin_prefetch(after);
                    if (CInstance* soon = later->m_pInstance; soon && soon->m_pVariables) {
                        const char* variables = (const char*)soon->m_pVariables;
                        __builtin_prefetch(variables);
                        __builtin_prefetch(variables + 64);
                    }
                }
            }
            CInstance* inst = node->m_pInstance;
            if (!inst) break;
            if (inst->m_Deleted || inst->m_Deactivated || inst->m_EventStamp > stamp) continue;
            test(inst);
        }
    }
}

void Pass(int32_t type, int32_t subtype)
{
    // The instances of one object follow each other in the walk and all run
    // the same event, so it is looked up once per object rather than once
    // per instance, and again when an event's code changed the objects'
    // events (deleted the object, gave it another parent).
    int32_t objectIndex = -1;
    int32_t holder = -1;
    CEvent* event = nullptr;
    uint32_t edits = g_ObjectEventEdits;
    Walk(type, subtype, TakeStamp(), [&](CInstance* inst) {
        // The gate is open whenever no room change is pending (asked here
        // without the call, once per instance).
        if (g_PendingRoom != PENDING_ROOM_NONE && !Event_GateOpen(inst, type)) return;
        if (inst->object_index != objectIndex || event == nullptr || edits != g_ObjectEventEdits) {
            objectIndex = inst->object_index;
            holder = objectIndex;
            edits = g_ObjectEventEdits;
            event = Event_Find(objectIndex, type, subtype, &holder);
        }
        Event_PerformFound(event, holder, inst, inst, type, subtype);
    });
}

bool HasSpriteOrMask(const CInstance* inst)
{
    return Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index);
}

void EnsureBox(CInstance* inst)
{
    if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
}

bool PointIn(const CInstance* inst, double l, double t, double r, double b)
{
    return inst->x >= l && inst->x <= r && inst->y >= t && inst->y <= b;
}

// Overlaps the rectangle (inclusive).
bool Overlaps(CInstance* inst, double l, double t, double r, double b)
{
    if (!HasSpriteOrMask(inst)) return PointIn(inst, l, t, r, b);
    EnsureBox(inst);
    return inst->m_BBoxRight >= l && inst->m_BBoxLeft <= r && inst->m_BBoxBottom >= t && inst->m_BBoxTop <= b;
}

// Lies wholly inside the rectangle.
bool Inside(CInstance* inst, double l, double t, double r, double b)
{
    if (!HasSpriteOrMask(inst)) return PointIn(inst, l, t, r, b);
    EnsureBox(inst);
    return inst->m_BBoxLeft >= l && inst->m_BBoxRight <= r && inst->m_BBoxTop >= t && inst->m_BBoxBottom <= b;
}

void BackOff(CInstance* inst)
{
    Instance_SetPosition(inst, inst->xprevious, inst->yprevious);
    inst->SetPathPosition(inst->Extra().path_positionprevious);
}

void MoveOn(CInstance* inst)
{
    Instance_AdvancePath(inst);
    Instance_SetPosition(inst, (float)((double)inst->x + inst->hspeed), (float)((double)inst->y + inst->vspeed));
}

int32_t s_JoystickPresence = -1; // -1: not detected yet; bit 0 joystick 1, bit 1 joystick 2

} // namespace

void Event_DispatchStep(int32_t kind)
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_HANDLE_STEP);
    Pass(EVENT_STEP, kind);
}

void Event_DispatchAlarms()
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_HANDLE_ALARM);
    uint64_t stamp = TakeStamp();
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; i++) {
        Walk(EVENT_ALARM, i, stamp, [&](CInstance* inst) {
            if (inst->Extra().alarm[i] >= 0) {
                inst->ExtraForWrite().alarm[i]--;
                if (inst->Extra().alarm[i] == 0) Event_Perform(inst, inst, EVENT_ALARM, i);
            }
        });
    }
}

void Event_DispatchCollisions()
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_HANDLE_COLLISION);
    for (int32_t p = 0; p < g_CollisionPairCount; p++) {
        SCollisionPair pair = g_CollisionPairs[p];
        CObjectFW* oa = Object_FindByIndex(pair.m_A);
        CObjectFW* ob = Object_FindByIndex(pair.m_B);
        if (!oa || !ob || !oa->m_Instances.m_pFirst) continue;
        uint64_t stamp = TakeStamp();
        SObjectInstanceNode* nextA = nullptr;
        for (SObjectInstanceNode* na = oa->m_Instances.m_pFirst; na; na = nextA) {
            nextA = na->m_pNext;
            CInstance* a = na->m_pInstance;
            if (!a) break;
            if (a->m_Deleted || a->m_Deactivated || a->m_EventStamp > stamp) continue;
            SObjectInstanceNode* nextB = nullptr;
            for (SObjectInstanceNode* nb = ob->m_Instances.m_pFirst; nb; nb = nextB) {
                nextB = nb->m_pNext;
                CInstance* b = nb->m_pInstance;
                if (!b) break;
                if (b->m_Deleted || b->m_Deactivated || b->m_EventStamp > stamp) continue;
                if (a->m_Deleted) break;
                if (!Instance_CollisionInstance(a, b, true)) continue;
                if (a->solid || b->solid) {
                    BackOff(a);
                    BackOff(b);
                }
                Event_Perform(a, b, EVENT_COLLISION, b->object_index);
                Event_Perform(b, a, EVENT_COLLISION, a->object_index);
                if (a->solid || b->solid) {
                    MoveOn(a);
                    MoveOn(b);
                    if (Instance_CollisionInstance(a, b, true)) {
                        BackOff(a);
                        BackOff(b);
                    }
                }
            }
        }
    }
}

void Event_DispatchOutside()
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_HANDLE_OTHER);
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    double w = room->room_width, h = room->room_height;
    Walk(EVENT_OTHER, ev_outside, TakeStamp(), [&](CInstance* inst) {
        if (Overlaps(inst, 0, 0, w, h)) {
            inst->m_WasOutside = 0;
            return;
        }
        if (!inst->m_WasOutside) Event_Perform(inst, inst, EVENT_OTHER, ev_outside);
        inst->m_WasOutside = 1;
    });
    Walk(EVENT_OTHER, ev_boundary, TakeStamp(), [&](CInstance* inst) {
        if (!Inside(inst, 0, 0, w, h)) Event_Perform(inst, inst, EVENT_OTHER, ev_boundary);
    });
    for (int32_t group = 0; group < 2; group++) {
        uint64_t stamp = TakeStamp();
        if (!room->view_enabled) continue;
        for (int32_t v = 0; v < 8; v++) {
            const SView& view = room->m_Views[v];
            if (!view.view_visible) continue;
            double l = std::nearbyint(view.view_xview), t = std::nearbyint(view.view_yview);
            double r = std::nearbyint((double)view.view_xview + view.view_wview);
            double b = std::nearbyint((double)view.view_yview + view.view_hview);
            int32_t subtype = (group == 0 ? ev_outside_view0 : ev_boundary_view0) + v;
            Walk(EVENT_OTHER, subtype, stamp, [&](CInstance* inst) {
                bool fire = group == 0 ? !Overlaps(inst, l, t, r, b) : !Inside(inst, l, t, r, b);
                if (fire) Event_Perform(inst, inst, EVENT_OTHER, subtype);
            });
        }
    }
}

void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    // While a room change is pending no moment runs (create and destroy
    // are not involved here).
    if (g_PendingRoom != PENDING_ROOM_NONE) return;
    CTimeLine* line = TimeLine_Get(timeline);
    if (!line) return;
    uintptr_t action = line->GetMomentEvent(moment);
    if (action == 0) return;
    int32_t savedObject = event_object, savedType = event_type, savedNumber = event_number;
    event_object = timeline;
    event_type = EVENT_TIMELINE;
    // The event number a moment's code sees is the moment's time.
    event_number = line->GetMomentTime(moment);
    if (action & 1) {
        SValue result{};
        Script_Run((int32_t)(action >> 1), self, other, 0, &result, nullptr);
        SValue_Free(&result);
    } else {
        reinterpret_cast<CEvent*>(action)->Execute(self, other);
    }
    event_object = savedObject;
    event_type = savedType;
    event_number = savedNumber;
}

namespace {

// Runs the moments of time line `t` whose times lie in [lo, hi) oldest
// first (forward) or in (lo, hi] newest first (backward). A moment's code
// may change or delete the very time line: after each moment the line is
// looked up again by index, and when its moments changed the next one is
// found by time, so a deleted line runs nothing more and a cleared or
// removed moment is skipped, never read through a stale index.
void RunMoments(CInstance* inst, int32_t t, double lo, double hi, bool forward, SInstanceExtra& e, bool* changed)
{
    const CTimeLine* line = TimeLine_Get(t);
    if (!line) return;
    const float before = e.timeline_position;
    int32_t m = forward ? line->FirstMomentFrom(lo) : line->LastMomentUpTo(hi);
    for (;;) {
        if (m < 0 || m >= line->GetMomentCount()) return;
        const int32_t time = line->GetMomentTime(m);
        if (forward ? time >= hi : time <= lo) return;
        const uint32_t edits = line->m_Edits;
        Event_PerformTimelineMoment(inst, inst, t, m);
        if (e.timeline_position != before) *changed = true;
        line = TimeLine_Get(t);
        if (!line) return;
        if (line->m_Edits == edits) m += forward ? 1 : -1;
        else m = forward ? line->FirstMomentFrom((double)time + 1.0) : line->LastMomentUpTo((double)time - 1.0);
    }
}

} // namespace

void Event_DispatchTimelines()
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    uint64_t stamp = TakeStamp();
    CInstance* next = nullptr;
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = next) {
        next = inst->m_pNext;
        // A running time line has a side record (a write set it running).
        if (inst->m_Deleted || inst->m_Deactivated || inst->m_EventStamp > stamp || !inst->Extra().timeline_running)
            continue;
        SInstanceExtra& e = inst->ExtraForWrite();
        int32_t t = e.timeline_index;
        const CTimeLine* line = t >= 0 ? TimeLine_Get(t) : nullptr;
        if (!line || line->GetMomentCount() == 0) continue;
        double p = e.timeline_position;
        double v = e.timeline_speed;
        bool changed = false;
        if (v == 0) {
            RunMoments(inst, t, e.m_TimelinePrevious, p, true, e, &changed);
            e.m_TimelinePrevious = (float)p;
        } else if (v > 0) {
            double n = p + v;
            RunMoments(inst, t, p, n, true, e, &changed);
            if (!changed) e.timeline_position = (float)n;
            e.m_TimelinePrevious = (float)p;
        } else {
            double n = p + v;
            // Moments whose time lies in (n, p], newest first: the mirror of
            // the forward rule's [p, n). (Stopping at the first moment from
            // n, exclusive, would never run a moment at speed -1.)
            RunMoments(inst, t, n, p, false, e, &changed);
            if (!changed) e.timeline_position = (float)n;
            e.m_TimelinePrevious = (float)p;
        }
        // The moments may have deleted the line: a deleted one no longer
        // loops.
        line = TimeLine_Get(t);
        if (!line) continue;
        if (v < 0 && e.timeline_loop && e.timeline_position < 0)
            e.timeline_position = (float)line->GetMomentTime(line->GetMomentCount() - 1);
        if (v >= 0 && e.timeline_loop &&
            e.timeline_position > line->GetMomentTime(line->GetMomentCount() - 1))
            e.timeline_position = 0;
    }
}

void Event_DispatchKeyboard()
{
    bool anyHeld = false, anyPressed = false, anyReleased = false;
    for (int32_t k = 8; k < IO_KEY_COUNT; k++) {
        bool pressed = IO_KeyPressed(k);
        if (IO_KeyDown(k) || pressed) {
            anyHeld = true;
            Pass(EVENT_KEYBOARD, k);
            if (pressed) {
                anyPressed = true;
                Pass(EVENT_KEYPRESS, k);
            }
        }
        if (IO_KeyReleased(k)) {
            anyReleased = true;
            Pass(EVENT_KEYRELEASE, k);
        }
    }
    Pass(EVENT_KEYBOARD, anyHeld ? vk_anykey : vk_nokey);
    Pass(EVENT_KEYPRESS, anyPressed ? vk_anykey : vk_nokey);
    Pass(EVENT_KEYRELEASE, anyReleased ? vk_anykey : vk_nokey);
}

namespace {

float s_MouseX = 0, s_MouseY = 0;

void InstancePass(int32_t subtype)
{
    Walk(EVENT_MOUSE, subtype, TakeStamp(), [&](CInstance* inst) {
        if (Instance_CollisionPoint(inst, s_MouseX, s_MouseY, true)) Event_Perform(inst, inst, EVENT_MOUSE, subtype);
    });
}

void GlobalPass(int32_t subtype)
{
    Pass(EVENT_MOUSE, subtype);
}

void EnterLeavePass()
{
    uint64_t s = TakeStamp();
    for (int32_t subtype : {ev_mouse_enter, ev_mouse_leave}) {
        const SObjectEventIndexList& list = g_ObjectEventLists[EVENT_MOUSE][subtype];
        for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_MOUSE][subtype]; i++) {
            CObjectFW* object = Object_FindByIndex(list.m_pIndexes[i]);
            if (!object) continue;
            for (SObjectInstanceNode* node = object->m_Instances.m_pFirst; node; node = node->m_pNext) {
                CInstance* inst = node->m_pInstance;
                if (!inst) break;
                // Evaluated once per pass even when listed under both.
                if (inst->m_Deleted || inst->m_Deactivated || inst->m_EventStamp >= s) continue;
                inst->m_EventStamp = s;
                uint32_t state = Instance_CollisionPoint(inst, s_MouseX, s_MouseY, true) ? 1 : 2;
                inst->SetMouseOver((uint8_t)(((state ^ (inst->MouseOver() & 3u)) << 2) | state));
            }
        }
    }
    Walk(EVENT_MOUSE, ev_mouse_enter, TakeStamp(), [](CInstance* inst) {
        if ((inst->MouseOver() & MOUSE_OVER_ENTERED) == MOUSE_OVER_ENTERED)
            Event_Perform(inst, inst, EVENT_MOUSE, ev_mouse_enter);
    });
    Walk(EVENT_MOUSE, ev_mouse_leave, TakeStamp(), [](CInstance* inst) {
        if ((inst->MouseOver() & MOUSE_OVER_LEFT) == MOUSE_OVER_LEFT)
            Event_Perform(inst, inst, EVENT_MOUSE, ev_mouse_leave);
    });
}

} // namespace

void Event_DispatchMouse()
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_HANDLE_MOUSE);
    s_MouseX = (float)IO_ViewsMouseGetX(0);
    s_MouseY = (float)IO_ViewsMouseGetY(0);
    bool matched = false;
    for (int32_t i = 1; i <= 3; i++) {
        if (IO_MouseButtonDown(i, 0) || IO_MouseButtonPressed(i, 0)) {
            matched = true;
            InstancePass(ev_left_button + i - 1);
            GlobalPass(ev_global_left_button + i - 1);
        }
    }
    if (!matched) InstancePass(ev_no_button);
    for (int32_t i = 1; i <= 3; i++) {
        if (!IO_MouseButtonPressed(i, 0)) continue;
        InstancePass(ev_left_press + i - 1);
        GlobalPass(ev_global_press);
        GlobalPass(ev_global_left_press + i - 1);
    }
    for (int32_t i = 1; i <= 3; i++) {
        if (!IO_MouseButtonReleased(i, 0)) continue;
        InstancePass(ev_left_release + i - 1);
        GlobalPass(ev_global_release);
        GlobalPass(ev_global_left_release + i - 1);
    }
    EnterLeavePass();
    if (IO_MouseWheelUp(0)) GlobalPass(ev_mouse_wheel_up);
    if (IO_MouseWheelDown(0)) GlobalPass(ev_mouse_wheel_down);
}

void Event_DispatchJoystick()
{
    if (s_JoystickPresence < 0) {
        s_JoystickPresence = 0;
        int32_t x, y;
        uint32_t buttons;
        for (int32_t j = 1; j <= 2; j++)
            if (Joystick_Read(j, &x, &y, &buttons)) s_JoystickPresence |= 1 << (j - 1);
    }
    for (int32_t j = 1; j <= 2; j++) {
        int32_t x, y;
        uint32_t buttons;
        if (!(s_JoystickPresence & (1 << (j - 1))) || !Joystick_Read(j, &x, &y, &buttons)) continue;
        // Joystick 2's subtypes are joystick 1's moved up by the same step.
        int32_t shift = j == 1 ? 0 : ev_joystick2_left - ev_joystick1_left;
        if (x < JOYSTICK_DIRECTION_LOW) GlobalPass(ev_joystick1_left + shift);
        if (x > JOYSTICK_DIRECTION_HIGH) GlobalPass(ev_joystick1_right + shift);
        if (y < JOYSTICK_DIRECTION_LOW) GlobalPass(ev_joystick1_up + shift);
        if (y > JOYSTICK_DIRECTION_HIGH) GlobalPass(ev_joystick1_down + shift);
        for (int32_t n = 1; n <= 8; n++)
            if (buttons & (1u << (n - 1))) GlobalPass(ev_joystick1_button1 + shift + n - 1);
    }
}
