/*
 * Carries out the instance commands that scripts call: creating, destroying and changing
 * instances, collision and position queries, movement helpers, room changes and saving the screen.
 * Each query hands a visitor to Command_ObjectSearch through Search; the tests in this file return
 * true for an instance that matches and false to keep walking the set. Place tests move self to
 * the probed spot, check it, and always move it back. Room commands only set g_PendingRoom, which
 * the frame carries out after the step. Errors go to Code_Error_Runtime with the offending number
 * appended.
 */
#include "runner/commands/Command_Instance.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Common.h"
#include "base/RealConvert.h"
#include "runner/world/Event_Class.h"

#include "base/RealConvert.h"

#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Globals.h"
#include "script/VM_Error.h"
#include "assets/Sprite_Main.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/common/Graphics_PNG.h"
#include "platform/Window.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

namespace {

// A single-precision pi: Radians widens it to double, so angles carry the float's rounding rather
// than the exact value of pi.
constexpr float kPi = 3.1415927f;

// The one gateway to the object or instance search. The searches below return false from the
// visitor when they must see every instance of the set.
template <typename F>
CInstance* Search(int32_t object, F visit)
{
    return Command_ObjectSearch(object, visit);
}

// Self placed at (x, y) meets no instance of the active list (solid ones
// only when solidOnly); self goes back to where it was.
bool PlaceTest(CInstance* self, float x, float y, bool solidOnly)
{
    // With no self or no room there is nothing to collide with, so the spot counts as free.
    if (self == nullptr || g_CurrentRoom == nullptr) return true;
    // The position is saved so that it can be put back at the end whatever the outcome.
    float sx = self->x, sy = self->y;
    Instance_SetPosition(self, x, y);
    bool free = true;
    // The loop condition stops the walk at the first instance that meets self.
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr && free; inst = inst->m_pNext) {
        if (inst == self || (solidOnly && !inst->solid)) continue;
        if (Instance_CollisionInstance(inst, self, true)) free = false;
    }
    Instance_SetPosition(self, sx, sy);
    return free;
}

// all means any instance blocks, so the solid-only test is its negation.
bool FreeAt(CInstance* self, float x, float y, bool all) { return PlaceTest(self, x, y, !all); }

double Radians(float degrees) { return (double)degrees * (double)kPi / 180.0; }

// Rounded maximum of the contact moves: 1000 steps when it is 0 or less.
int32_t StepLimit(float maximum) { return maximum <= 0 ? 1000 : Real_RoundToInt32(maximum); }

// The first instance of the searched set, other than self when notme, that
// passes the test.
template <typename T>
CInstance* FirstMeeting(CInstance* self, int32_t object, bool notme, T test)
{
    // Self is skipped only when notme is set; otherwise self can be its own answer.
    return Search(object, [&](CInstance* inst) { return !(notme && inst == self) && test(inst); });
}

// A run-time error report of the text followed by the number. A fatal one
// ends the game at the end of the frame; the caller goes on.
void ReportError(const char* text, int32_t number, bool fatal)
{
    // The text and number are joined into 255 characters at most; a longer message is cut.
    char message[256];
    std::snprintf(message, sizeof message, "%s%d", text, number);
    Code_Error_Runtime(message, fatal);
}

void NonFatalError(const char* text, int32_t number) { ReportError(text, number, false); }

}  // namespace

CInstance* Command_InstanceCreate(int32_t object, float x, float y)
{
    // The object is checked before the room, so a bad index is reported even when no room is open.
    if (!Object_Exists(object)) {
        NonFatalError("Creating instance for non-existing object: ", object);
        return nullptr;
    }
    if (g_CurrentRoom == nullptr) return nullptr;
    // The Create event runs before m_Created is set, so during that event the flag is still 0.
    CInstance* inst = g_CurrentRoom->AddInstance(x, y, object);
    Event_Perform(inst, inst, EVENT_CREATE, 0);
    inst->m_Created = 1;
    return inst;
}

void Command_InstanceDestroy(CInstance* inst)
{
    // A second call, including one from the instance's own Destroy event, does nothing.
    if (inst == nullptr || inst->m_DestroyBegun) return;
    inst->m_DestroyBegun = 1;
    Event_Perform(inst, inst, EVENT_DESTROY, 0);
    // The instance is only marked; it stays in the room's lists after this call.
    Instance_MarkDeleted(inst);
}

void Command_InstanceChange(CInstance* inst, int32_t object, bool perform)
{
    if (!Object_Exists(object)) {
        NonFatalError("Asking to change into non-existing object: ", object);
        return;
    }
    // Changing into the object it already is does nothing and performs no events.
    if (inst == nullptr || object == inst->object_index) return;
    // An instance already being destroyed does not get a second Destroy event.
    if (perform && !inst->m_DestroyBegun) Event_Perform(inst, inst, EVENT_DESTROY, 0);
    inst->ChangeObject(object);
    if (perform) Event_Perform(inst, inst, EVENT_CREATE, 0);
}

void Command_InstanceSetSprite(CInstance* inst, int32_t sprite)
{
    if (inst == nullptr) return;
    if (Sprite_Exists(sprite)) inst->SetSprite(sprite);
    else NonFatalError("Setting instance to non-existing sprite: ", sprite);
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notme)
{
    return FirstMeeting(self, object, notme,
                        [&](CInstance* inst) { return Instance_CollisionPoint(inst, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                      bool precise, bool notme)
{
    return FirstMeeting(self, object, notme, [&](CInstance* inst) {
        return Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise);
    });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notme)
{
    return FirstMeeting(self, object, notme,
                        [&](CInstance* inst) { return Instance_CollisionEllipse(inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t object, bool precise,
                                 bool notme)
{
    return FirstMeeting(self, object, notme,
                        [&](CInstance* inst) { return Instance_CollisionLine(inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t object)
{
    return Search(object, [&](CInstance* inst) { return Instance_CollisionPoint(inst, x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t object) { return Command_InstancePosition(x, y, object) != nullptr; }

namespace {

// The nearest (sign 1) or furthest (sign -1) instance by squared distance;
// the first of equal ones wins. An instance id names no set to choose from.
CInstance* ByDistance(float x, float y, int32_t object, bool nearest)
{
    // An id at or above INSTANCE_ID_BASE names one instance, so there is nothing to compare and
    // the answer is null.
    if (object >= INSTANCE_ID_BASE) return nullptr;
    CInstance* best = nullptr;
    // Any real distance is below the float maximum, and even 0 is above -1, so the first instance
    // always wins the opening comparison. With two instances both at a squared distance of 25, the
    // strict test keeps the first.
    double bestValue = nearest ? (double)std::numeric_limits<float>::max() : -1.0;
    Search(object, [&](CInstance* inst) {
        double dx = (double)inst->x - x, dy = (double)inst->y - y;
        double d = dx * dx + dy * dy;
        if (nearest ? d < bestValue : d > bestValue) {
            bestValue = d;
            best = inst;
        }
        // False keeps the search going over the whole set.
        return false;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t object) { return ByDistance(x, y, object, true); }
CInstance* Command_InstanceFurthest(float x, float y, int32_t object) { return ByDistance(x, y, object, false); }

void Command_PositionDestroy(float x, float y)
{
    if (g_CurrentRoom == nullptr) return;
    CInstance* next = nullptr;
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr; inst = next) {
        // The next instance is read before the Destroy event runs, so the walk does not depend on
        // the destroyed instance afterwards.
        next = inst->m_pNext;
        // Instances whose destruction has begun are passed over, so none gets a second Destroy
        // event.
        if (inst->m_DestroyBegun || !Instance_CollisionPoint(inst, x, y, true)) continue;
        Command_InstanceDestroy(inst);
    }
}

void Command_PositionChange(float x, float y, int32_t object, bool perform)
{
    if (!Object_Exists(object)) {
        NonFatalError("Asking to change into non-existing object: ", object);
        return;
    }
    if (g_CurrentRoom == nullptr) return;
    CInstance* next = nullptr;
    for (CInstance* inst = g_CurrentRoom->m_Active.m_pFirst; inst != nullptr; inst = next) {
        next = inst->m_pNext;
        // Each instance under the point is changed on its own, with the same object check repeated
        // inside.
        if (Instance_CollisionPoint(inst, x, y, true)) Command_InstanceChange(inst, object, perform);
    }
}

int32_t Command_InstanceNumber(int32_t object)
{
    int32_t n = 0;
    Search(object, [&](CInstance*) {
        ++n;
        return false;
    });
    // For a valid object index the instances Command_ChangedOfObject visits are added as well; ids
    // and negative targets count only the search.
    if (object >= 0 && object < INSTANCE_ID_BASE && Object_Exists(object))
        Command_ChangedOfObject(object, [&](CInstance*) {
            ++n;
            return false;
        });
    return n;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object)
{
    if (self == nullptr) return nullptr;
    float sx = self->x, sy = self->y;
    // Self is moved to the probed spot for the test and moved back before the result is returned.
    Instance_SetPosition(self, x, y);
    CInstance* found =
        Search(object, [&](CInstance* inst) { return inst != self && Instance_CollisionInstance(inst, self, true); });
    Instance_SetPosition(self, sx, sy);
    return found;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) { return PlaceTest(self, x, y, false); }
bool Command_PlaceFree(CInstance* self, float x, float y) { return PlaceTest(self, x, y, true); }

bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y)
{
    return Command_InstancePlace(self, x, y, object) != nullptr;
}

void Command_MoveSnap(CInstance* self, float hsnap, float vsnap)
{
    // Rounded to the nearest multiple, halves to even.
    float x = hsnap > 0 ? (float)(std::nearbyint(self->x / hsnap) * hsnap) : self->x;
    // With hsnap 10: x 15 gives 1.5, which rounds to 2 and becomes 20; x 25 gives 2.5, which also
    // rounds to 2 and becomes 20. A snap of 0 or less leaves that axis as it is.
    float y = vsnap > 0 ? (float)(std::nearbyint(self->y / vsnap) * vsnap) : self->y;
    Instance_SetPosition(self, x, y);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    // The offset to the point becomes hspeed and vspeed, which points the motion at (x, y); the
    // speed is set last.
    Instance_SetHSpeed(self, x - self->x);
    Instance_SetVSpeed(self, y - self->y);
    Instance_SetSpeed(self, speed);
}

void Command_RoomGoto(int32_t room)
{
    // The room is stored before the check, and a missing room replaces it with the error code that
    // ends the game.
    g_PendingRoom = room;
    g_TransitionKind = 0;
    if (!Room_Exists(room)) {
        ReportError("Unexisting room number: ", room, true);
        g_PendingRoom = PENDING_ROOM_END_AFTER_ERROR;
    }
}

void Command_RoomGotoPrevious()
{
    // There is no room before the first one, so this is a fatal error that ends the game after the
    // frame.
    if (g_CurrentRoomIndex == Room_First()) {
        Code_Error_Runtime("Moving to previous room before the first room.", true);
        g_PendingRoom = PENDING_ROOM_END_AFTER_ERROR;
        return;
    }
    Command_RoomGoto(Room_Previous(g_CurrentRoomIndex));
}

void Command_RoomGotoNext()
{
    if (g_CurrentRoomIndex == Room_Last()) {
        Code_Error_Runtime("Moving to next room after the last room.", true);
        g_PendingRoom = PENDING_ROOM_END_AFTER_ERROR;
        return;
    }
    Command_RoomGoto(Room_Next(g_CurrentRoomIndex));
}

// The current index goes through the same existence check as any other room.
void Command_RoomRestart() { Command_RoomGoto(g_CurrentRoomIndex); }
// Only a request: the frame ends the game after the current step.
void Command_GameEnd() { g_PendingRoom = PENDING_ROOM_END_GAME; }
void Command_GameRestart() { g_PendingRoom = PENDING_ROOM_RESTART; }

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all)
{
    if (self == nullptr) return;
    // A maximum of 0 or less allows 1000 steps; 3.4 allows 3.
    int32_t n = StepLimit(maximum);
    // An instance that already collides does not move at all.
    if (!FreeAt(self, self->x, self->y, all)) return;
    double r = Radians(direction);
    // The y step is negated because screen y grows downward: direction 90 gives dx 0 and dy -1, a
    // move up.
    float dx = (float)std::cos(r), dy = (float)-std::sin(r);
    // One pixel per step; self stops at the last free spot before the first blocked one.
    for (int32_t i = 0; i < n; i++) {
        float nx = self->x + dx, ny = self->y + dy;
        if (!FreeAt(self, nx, ny, all)) break;
        Instance_SetPosition(self, nx, ny);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all)
{
    if (self == nullptr) return false;
    int32_t n = StepLimit(maximum);
    double r = Radians(direction);
    float dx = (float)std::cos(r), dy = (float)-std::sin(r);
    bool free = FreeAt(self, self->x, self->y, all);
    // Self keeps stepping while it collides; after n steps it stays where it ended, and false is
    // returned.
    for (int32_t i = 0; !free && i < n; i++) {
        Instance_SetPosition(self, self->x + dx, self->y + dy);
        free = FreeAt(self, self->x, self->y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (self == nullptr) return;
    bool collided = false;
    // A self that is stuck goes back to its previous position, and that counts as a collision.
    if (!FreeAt(self, self->x, self->y, all)) {
        Instance_SetPosition(self, self->xprevious, self->yprevious);
        collided = true;
    }
    float x = self->x, y = self->y;
    // The simple bounce reverses each axis that is blocked on its own; at a corner, where both
    // axes are free but the diagonal is not, both are reversed.
    if (!advanced) {
        bool h = FreeAt(self, x + self->hspeed, y, all);
        bool v = FreeAt(self, x, y + self->vspeed, all);
        bool d = FreeAt(self, x + self->hspeed, y + self->vspeed, all);
        if (!h) Instance_SetHSpeed(self, -self->hspeed);
        if (!v) Instance_SetVSpeed(self, -self->vspeed);
        if (h && v && !d) {
            Instance_SetHSpeed(self, -self->hspeed);
            Instance_SetVSpeed(self, -self->vspeed);
        }
        return;
    }
    double s = self->speed;
    // A direction that is no angle rounds to the indefinite value, whose
    // tenfold wraps to 0.
    int32_t t = (int32_t)((uint32_t)Real_RoundToInt32((double)self->direction / 10) * 10u);
    // Tests the spot one full speed away from (x, y) in direction a.
    auto freeAtAngle = [&](int32_t a) {
        double r = Radians((float)a);
        return FreeAt(self, (float)(x + std::cos(r) * s), (float)(y - std::sin(r) * s), all);
    };
    // a1 turns clockwise from t in steps of 10 up to 35 times until a free direction is found; b1
    // below does the same anticlockwise.
    int32_t a1 = t;
    for (int32_t i = 1; i <= 35; i++) {
        a1 = t - 10 * i;
        if (freeAtAngle(a1)) break;
        collided = true;
    }
    int32_t b1 = t;
    for (int32_t i = 1; i <= 35; i++) {
        b1 = t + 10 * i;
        if (freeAtAngle(b1)) {
            // When the first direction anticlockwise of t is free and nothing has collided, no
            // bounce happens.
            if (i == 1 && !collided) return;
            break;
        }
        collided = true;
    }
    // The new direction mirrors t about the middle of the free gap: with t 0, a1 -90 and b1 90 it
    // becomes 180.
    Instance_SetDirection(self, (float)(a1 + b1 + 180 - t));
}

void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical)
{
    if (self == nullptr || g_CurrentRoom == nullptr) return;
    float w = 0, h = 0;
    // Without a sprite the size is 0, so the instance wraps exactly at the room edge.
    if (Sprite_Exists(self->sprite_index)) {
        w = (float)Sprite_GetWidth(self->sprite_index) * self->image_xscale;
        h = (float)Sprite_GetHeight(self->sprite_index) * self->image_yscale;
    }
    float roomW = (float)g_CurrentRoom->room_width, roomH = (float)g_CurrentRoom->room_height;
    if (horizontal) {
        // With a room 640 wide, w 32 and x -5, self lands at 667, just past the right edge.
        if (self->hspeed < 0 && self->x < 0) Instance_SetPosition(self, roomW + self->x + w, self->y);
        else if (self->hspeed > 0 && self->x >= roomW) Instance_SetPosition(self, self->x - roomW - w, self->y);
    }
    if (vertical) {
        if (self->vspeed < 0 && self->y < 0) Instance_SetPosition(self, self->x, roomH + self->y + h);
        else if (self->vspeed > 0 && self->y >= roomH) Instance_SetPosition(self, self->x, self->y - roomH - h);
    }
}

void Command_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap)
{
    if (self == nullptr || g_CurrentRoom == nullptr) return;
    int32_t lowX = 0, highX = g_CurrentRoom->room_width;
    int32_t lowY = 0, highY = g_CurrentRoom->room_height;
    if (Sprite_Exists(self->sprite_index) || Sprite_Exists(self->mask_index)) {
        Instance_ComputeBoundingBox(self);
        // The range keeps the bounding box inside the room, measured from the instance's origin.
        lowX = Real_RoundToInt32((double)self->x - self->m_BBoxLeft);
        highX = Real_RoundToInt32((double)g_CurrentRoom->room_width + self->x - self->m_BBoxRight);
        lowY = Real_RoundToInt32((double)self->y - self->m_BBoxTop);
        highY = Real_RoundToInt32((double)g_CurrentRoom->room_height + self->y - self->m_BBoxBottom);
    }
    // An empty range (high equal to low, a room no larger than the box)
    // draws nothing and keeps the low end.
    auto pick = [](int32_t low, int32_t high, int32_t snap) {
        int64_t span = (int64_t)high - low;
        double v = (double)low;
        // A span of 0, or one that does not fit in 32 bits, adds nothing, so the low end is kept.
        if (span != 0 && span > INT32_MIN && span <= INT32_MAX) v += Common_RandomInt((int32_t)span);
        // The snap takes the multiple at or below the value, worked out in single precision.
        if (snap > 0) v = (double)snap * std::floor((float)v / (float)snap);
        return (float)v;
    };
    // After 100 spots that are not free, self stays where it was.
    for (int32_t i = 0; i < 100; i++) {
        float x = pick(lowX, highX, hsnap);
        float y = pick(lowY, highY, vsnap);
        if (Command_PlaceFree(self, x, y)) {
            Instance_SetPosition(self, x, y);
            return;
        }
    }
}

void Command_ScreenSave(const char* name)
{
    // An empty name is reported as a non-fatal error and nothing is captured.
    if (name == nullptr || name[0] == '\0') {
        Code_Error_Runtime("Trying to save screen to empty image file name.", false);
        return;
    }
    // The picture may only land in the save area: a name the save mapping
    // refuses (it logs why) takes no capture at all. The PNG writer maps the
    // same name again when it opens its file.
    char mapped[2048];
    LoadSave_MapSavePath(mapped, sizeof mapped, name);
    // An empty mapped name means the save mapping refused it.
    if (mapped[0] == '\0') return;
    // The whole client area: the reader cuts the size it is given to what there is.
    int w = g_ClientWidth, h = g_ClientHeight;
    // The reader may cut the size, and w and h return what was actually read.
    uint32_t* pixels = Graphics_ReadScreenPixels(g_ClientWidth, g_ClientHeight, 0, 0, &w, &h);
    if (pixels == nullptr) return;
    if (w > 0 && h > 0) {
        // Blue-green-red-alpha becomes red-green-blue-alpha.
        size_t count = (size_t)w * (size_t)h;
        for (size_t i = 0; i < count; i++) {
            uint32_t c = pixels[i];
            // Bytes 0 and 2 swap places: 0xAA112233 becomes 0xAA332211.
            pixels[i] = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
        }
        // The name as given is passed on, and the writer maps it again when it opens the file.
        write_png_file(name, pixels, w, h);
    }
    // The pixels are freed even when the size read was empty.
    MemoryManager_Free(pixels);
}
