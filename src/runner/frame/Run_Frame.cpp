// The frame and the step (see Run_Frame.h).
#include "runner/frame/Run_Frame.h"
#include "runner/frame/Frame_Host.h"

#include <cmath>

#include "audio/SoundHardware.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Profiler.h"
#include "base/RealConvert.h"
#include "base/Timing.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "runner/rooms/Room_Draw.h"
#include "net/DebugLink.h"
#include "net/Networking_Manager.h"
#include "net/Steam.h"
#include "physics/Particle_Main.h"
#include "physics/Physics_Main.h"
#include "platform/Window.h"
#include "runner/frame/Async_Request.h"
#include "runner/world/Event_Class.h"
#include "runner/frame/Event_Phases.h"
#include "runner/save/Game_Save.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/data/Option_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/rooms/Run_Room.h"
#include "script/ExtDLL.h"

int32_t g_Fps = 0;
int64_t g_DeltaTime = 0;

namespace {

int64_t s_LastFrameStart = 0;
int64_t s_SecondStart = 0;
int32_t s_FramesCounted = 0;
int64_t s_LastStepTime = 0;

// The end of a phase: flush the deferred lists, then stop the step when a
// room change is pending.
bool FlushAndCheck()
{
    Run_FlushDeferred();
    return g_PendingRoom == PENDING_ROOM_NONE;
}

} // namespace

int64_t Run_FrameWait(int64_t elapsed, int32_t speed)
{
    if (speed <= 0) speed = 1;
    double wait = 1000000.0 / (double)speed - (double)elapsed;
    if (wait < 0) wait = 0;
    int64_t whole = (int64_t)wait;
    return whole > 1000000 ? 1000000 : whole;
}

void Run_EnterMainLoop()
{
    int64_t now = Timing_GetMicroseconds();
    s_LastFrameStart = now;
    g_Fps = 0;
    s_FramesCounted = 0;
    s_SecondStart = now;
    Main_PumpMessages();
    g_DebugConsole->Output("**********************************.\n");
    g_DebugConsole->Output("Entering main loop.\n");
    g_DebugConsole->Output("**********************************.\n");
    s_LastStepTime = Timing_GetMicroseconds();
}

int32_t Run_Frame()
{
    g_Profiler.BeginFrame();
    int64_t now = Timing_GetMicroseconds();
    if (now < s_LastFrameStart) s_LastFrameStart = now;
    int32_t speed = 60;
    if (g_CurrentRoom) {
        if (g_CurrentRoom->room_speed <= 0) g_CurrentRoom->room_speed = 1;
        speed = g_CurrentRoom->room_speed;
    }
    int64_t elapsed = now - s_LastFrameStart;
    // The profiler's own bookkeeping is not charged to the game's frame.
    if (g_Profiler.m_Enabled) [[unlikely]] elapsed -= (int64_t)g_ProfilerLastOwnTime;
    int64_t wait = Run_FrameWait(elapsed, speed);
    // An absolute sleep on the monotonic clock: no busy wait.
    if (g_FrameLimiter) {
        CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_ROOM_SPEED_SYNC);
        Common_Sleep(wait);
    }
    if (g_Running == 0) {
        g_Profiler.EndFrame();
        return speed;
    }
    s_LastFrameStart = now + wait;
    if (s_LastFrameStart < s_SecondStart) s_SecondStart = s_LastFrameStart;
    if (s_LastFrameStart / 1000000 > s_SecondStart / 1000000) {
        g_Fps = s_FramesCounted;
        s_FramesCounted = 0;
        s_SecondStart = s_LastFrameStart;
    }
    s_FramesCounted++;

    SoundHW_Tick();
    if (!g_Paused) {
        if (g_ResetCountdown > 1) {
            GR_ApplyPendingWindowSize();
            g_ResetCountdown--;
        } else if (g_ResetCountdown == 1) {
            GR_ResetDevice();
            g_ResetCountdown = 0;
        }
        // No game code runs here: what code dropped while it ran (a time
        // line's moments, a deleted object's events) is freed now.
        Event_FreeDropped();
        Start_Frame();
        g_Profiler.BeginStep();
        Run_Step();
        g_Profiler.EndStep();
        IO_DrawVirtualKeys();
        End_Frame(g_PendingRoom < 0 && g_DrawEventsEnabled);
        if (g_PlayerRunGame && *g_PlayerRunGame) g_PendingRoom = PENDING_ROOM_END_AFTER_ERROR;
        switch (g_PendingRoom) {
        case PENDING_ROOM_END_GAME:
        case PENDING_ROOM_END_AFTER_ERROR:
            g_Running = 0;
            return speed;
        case PENDING_ROOM_RESTART:
            Run_EndGame();
            StartGame();
            break;
        case PENDING_ROOM_LOAD:
            Run_LoadGame();
            break;
        case PENDING_ROOM_NONE:
            break;
        default:
            Run_GotoRoom(g_PendingRoom);
            break;
        }
    }
    g_Profiler.EndFrame();
    Debug_Tick();
    return g_CurrentRoom ? g_CurrentRoom->room_speed : speed;
}

void Run_LoadGame()
{
    g_PendingRoom = PENDING_ROOM_NONE;
    IO_Clear();
    // No file name travels with this code: the file of a game_load is
    // queued by game_load itself.
    Room_LoadGame(nullptr);
}

void Run_FlushDeferred()
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_ACTIVE_LISTS);
    Room_FlushDeferredLists();
}

bool Run_Motion(bool anyOnPath)
{
    CProfileScope profile(PROFILE_KIND_PHASE, PROFILE_PHASE_MOTION);
    CRoom* room = g_CurrentRoom;
    if (!room) return false;
    if (room->m_pPhysicsWorld) {
        Physics_UpdateWorld(room->m_pPhysicsWorld, room->room_speed, anyOnPath);
        return true;
    }
    uint64_t stamp = g_EventStamp++;
    SInstanceList& active = room->m_Active;
    // Nothing that could set an instance moving was written since a walk
    // found every instance still, and the list is as it was then: a large
    // room whose instances move by their own code is not walked at all.
    if (!g_MotionWritten && active.m_Version == active.m_StillVersion) return false;
    g_MotionWritten = false;
    const uint64_t version = active.m_Version;
    bool moved = false;
    CInstanceReadAhead ahead(active, false);
    CInstance* next = nullptr;
    for (CInstance* inst = active.m_pFirst; inst; inst = next) {
        next = inst->m_pNext;
        ahead.Pass();
        // Without speed, friction, gravity or path the three steps below
        // change nothing (x + 0 is x): most instances of a game stand still
        // or move by their own code.
        if (inst->hspeed == 0 && inst->vspeed == 0 && inst->friction == 0 && inst->gravity == 0 &&
            inst->path_index < 0)
            continue;
        moved = true;
        Instance_ApplyFrictionAndGravity(inst);
        if (Instance_AdvancePath(inst) && inst->m_EventStamp <= stamp) Event_Perform(inst, inst, EVENT_OTHER, ev_end_of_path);
        Instance_SetPosition(inst, (float)((double)inst->x + inst->hspeed), (float)((double)inst->y + inst->vspeed));
    }
    // Still only when no instance moved and nothing was written or joined
    // the list behind the walk (an end-of-path event may do either).
    active.m_StillVersion = (!moved && !g_MotionWritten && active.m_Version == version) ? version : UINT64_MAX;
    return false;
}

namespace {

// The step's event phases, in their order; false when a room change asked
// by a script ended them early.
bool UpdatePhases(CRoom* room)
{
    bool anyTimeline = false, anyPath = false;
    const bool animationEndListed = Object_AnyHasEvent(EVENT_OTHER, ev_animation_end);
    CInstanceReadAhead ahead(room->m_Active, false);
    CInstance* next = nullptr;
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = next) {
        next = inst->m_pNext;
        ahead.Pass();
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        if (inst->m_pExtra) inst->m_pExtra->path_positionprevious = inst->m_pExtra->path_position;
        inst->image_index = (float)((double)inst->image_index + inst->image_speed);
        // No sprite, no images (asked without the call: most instances of a
        // large room are drawn by their own code or not at all).
        int32_t n = inst->sprite_index >= 0 ? inst->GetImageNumber() : 0;
        // With no images (no sprite, or a sprite without frames) the first
        // test always holds: the animation ends in every step.
        bool ended = false;
        // An index that is no number or beyond 64 bits compares as the
        // indefinite value: never past the last image.
        if (Real_ToInt64((double)inst->image_index) >= n) {
            inst->image_index = (float)((double)inst->image_index - n);
            ended = true;
        } else if (inst->image_index < 0) {
            inst->image_index = (float)((double)inst->image_index + n);
            ended = true;
        }
        // When no object has (or inherits) the event it is not looked up
        // for each instance.
        if (ended && animationEndListed) Event_Perform(inst, inst, EVENT_OTHER, ev_animation_end);
        if (inst->Extra().timeline_running) anyTimeline = true;
        if (inst->path_index >= 0) anyPath = true;
    }

    Event_DispatchStep(ev_step_begin);
    if (!FlushAndCheck()) return false;
    Net_Update();
    Steam_Update();
    if (!FlushAndCheck()) return false;
    if (anyTimeline) {
        Event_DispatchTimelines();
        if (!FlushAndCheck()) return false;
    }
    Event_DispatchAlarms();
    if (!FlushAndCheck()) return false;
    Event_DispatchKeyboard();
    if (!FlushAndCheck()) return false;
    Event_DispatchJoystick();
    if (!FlushAndCheck()) return false;
    if (g_MainWindow) Event_DispatchMouse();
    if (!FlushAndCheck()) return false;
    Event_DispatchStep(ev_step_normal);
    if (!FlushAndCheck()) return false;
    bool physicsMoved = Run_Motion(anyPath);
    if (!FlushAndCheck()) return false;
    Event_DispatchOutside();
    if (!FlushAndCheck()) return false;
    // Callbacks that external libraries made from their own threads run
    // here, on the main thread, before the asynchronous events they post
    // are dispatched.
    ExtDLL_DispatchQueuedCallbacks();
    Event_DispatchAsync();
    if (!FlushAndCheck()) return false;
    if (!physicsMoved) Event_DispatchCollisions();
    if (!FlushAndCheck()) return false;
    Event_DispatchStep(ev_step_end);
    if (!FlushAndCheck()) return false;
    Particle_UpdateAll();
    return true;
}

} // namespace

void Run_Step()
{
    int64_t now = Timing_GetMicroseconds();
    g_DeltaTime = now - s_LastStepTime;
    s_LastStepTime = now;
    Room_DoQueuedLoad();

    Overlay_PushMarker(0xFF00FF00, "IO&Zuzo");
    IO_StartStep();
    if (g_FrameHost.tick) g_FrameHost.tick();
    Overlay_PopMarker();

    // The window's focus, as its procedure last recorded it.
    if (Option_Has(OPTION_SKIP_WHEN_INACTIVE) && !g_WindowHasFocus) return;
    CRoom* room = g_CurrentRoom;
    // A game whose start stopped before the first room has nothing to step.
    if (!room) return;

    // The "Update" span is closed however the phases end: a room change
    // ends them early, and a span left open would take the frame's "Total"
    // end in its place.
    Overlay_PushMarker(0xFF0000FF, "Update");
    const bool stepped = UpdatePhases(room);
    Overlay_PopMarker();
    if (!stepped) return;

    Overlay_PushMarker(0xFF00FFFF, "Draw");
    if (g_CurrentRoom) g_CurrentRoom->SweepDeleted();
    if (g_DrawEventsEnabled) {
        DrawRoom();
        Run_FlushDeferred();
    }
    Overlay_PopMarker();

    Overlay_PushMarker(0xFF008080, "Scroll");
    if (g_CurrentRoom) g_CurrentRoom->ScrollBackgrounds();
    Run_FlushDeferred();
    g_StepCounter++;
    Overlay_PopMarker();
}
