// The debugger link's dumps and the game structure (see Debug_GameData.h).
#include "runner/debug/Debug_GameData.h"

#include <cstring>
#include <vector>

#include <algorithm>

#include "assets/Sprite_Class.h"
#include "assets/Sprite_Main.h"
#include "base/Buffer.h"
#include "base/Console.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Grid.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "base/DS_Tables.h"
#include "base/Hash.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/TexturesM.h"
#include "net/DebugLink.h"
#include "net/Debug_Wire.h"
#include "physics/PhysicsObject_Class.h"
#include "physics/PhysicsWorld_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/world/TimeLine.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VariableList.h"
#include "script/VM_Break.h"
#include "script/VM_Error.h"
#include "script/VM_Verify.h"

namespace {

// Handles given to the debugger are an index here plus one, so handle 0 never names an array.
// Entries stay until Debug_ForgetArrays frees them all.
std::vector<SValue> s_DebugArrays; // copies that keep the shown arrays alive

// Works out which items of a container of `size` one reply carries. A negative start asks for the
// whole container: all of it when it fits in DEBUG_PAGE_ITEMS, otherwise no items, so only the
// size goes out. Otherwise the page begins at start and is cut at the end or at DEBUG_PAGE_ITEMS.
// For example, size 25 and start 20 give first 20 and 5 items whenever DEBUG_PAGE_ITEMS is at
// least 5.
int32_t Page(int32_t size, int32_t start, int32_t* first)
{
    if (start < 0) {
        *first = 0;
        return size <= DEBUG_PAGE_ITEMS ? size : 0;
    }
    *first = start;
    // A start at or past the end still sets *first to start but sends no items.
    if (start >= size) return 0;
    return size - start < DEBUG_PAGE_ITEMS ? size - start : DEBUG_PAGE_ITEMS;
}

// Counts i from m_Head straight into m_pValues, so it relies on the live items lying one after
// another from the head. The dump and the setter both use it, so a position means the same item in
// each.
SValue* QueueItem(CDS_Queue* q, int32_t i) { return &q->m_pValues[q->m_Head + i]; }

void ReadValue(IBuffer* request, SValue* out)
{
    // Type 1 carries a text. Any other type carries an f64.
    uint32_t type = Debug_ReadU32(request);
    if (type == 1) {
        char* text = Debug_ReadBytes(request);
        // The read text is freed right after it is stored, so the value must keep its own text and
        // not this buffer.
        SValue_SetString(out, text);
        MemoryManager_Free(text);
    } else {
        *out = SValue_Real(Debug_ReadF64(request));
    }
}

void Replace(SValue* cell, const SValue* value)
{
    // The cell's old contents are freed first. It is then reset to a plain real before
    // SValue_Assign, so the assign never sees freed data.
    SValue_Free(cell);
    *cell = SValue_Real(0);
    SValue_Assign(cell, value);
}

} // namespace

void VM_DebugWriteValue(IBuffer* reply, const SValue* value)
{
    // The whole kind word goes out, flag bits included, but the payload is chosen by the kind with
    // its top four bits masked. A kind not listed sends no payload, so the reader decides from the
    // kind whether bytes follow.
    Debug_WriteU32(reply, value->kind);
    switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL: Debug_WriteF64(reply, value->val); break;
    // A null text goes as an empty one, so the reader always finds a string after a text kind.
    case VALUE_STRING: Debug_WriteString(reply, value->str ? value->str : ""); break;
    // Arrays are not sent inline. They become a handle from Debug_ArrayHandle, which registers the
    // array on first sight, and Debug_CmdArray later pages it by that handle.
    case VALUE_ARRAY: Debug_WriteU64(reply, Debug_ArrayHandle(value)); break;
    case VALUE_PTR: Debug_WriteU64(reply, (uint64_t)value->ptr); break;
    case VALUE_INT64: Debug_WriteU64(reply, (uint64_t)value->v64); break;
    case VALUE_INT32: Debug_WriteS32(reply, value->v32); break;
    default: break;
    }
}

void VM_DebugWriteVariableList(IBuffer* reply, CVariableList* list, bool include)
{
    // A missing list and an unwanted list both read as an empty list: count 0 and no pairs.
    if (list == nullptr || !include) {
        Debug_WriteU32(reply, 0);
        return;
    }
    // Count first, then one slot and value pair per variable, newest first.
    Debug_WriteU32(reply, (uint32_t)list->Count());
    list->ForEachNewestFirst([&](int32_t slot, const SVariableNode* n) {
        Debug_WriteU32(reply, (uint32_t)slot);
        VM_DebugWriteValue(reply, &n->value);
    });
}

// The full size always goes out, so the debugger knows how many pages exist. The count is what
// this reply carries, and *first is left for the caller's loop.
void VM_DebugWritePageHeader(IBuffer* reply, int32_t size, int32_t start, int32_t* first, int32_t* count)
{
    *count = Page(size, start, first);
    Debug_WriteU32(reply, (uint32_t)size);
    Debug_WriteU32(reply, (uint32_t)*count);
}

// ---- handles ------------------------------------------------------------------------------

uint64_t Debug_CodeHandle(const uint8_t* code) { return (uint64_t)(uintptr_t)code; }

namespace {

// Whether the handle lies in the code's bytes: false when not; else true,
// with *out the instruction it names, or null when it falls inside one.
bool InstructionIn(const CCode* c, uint64_t handle, uint8_t** out)
{
    // A unit without byte code holds no instructions, so the search moves on to the next unit.
    if (!c || !c->m_pByteCode || !c->m_pByteCode->m_pBuffer) return false;
    uint8_t* base = c->m_pByteCode->m_pBuffer;
    int32_t length = c->m_pByteCode->m_Length;
    uint64_t start = Debug_CodeHandle(base);
    // Handles outside [start, start + length) belong to another unit.
    if (handle < start || handle >= start + (uint64_t)length) return false;
    int32_t offset = (int32_t)(handle - start);
    *out = nullptr;
    // Walk the instructions: only the start of one is a breakpoint place.
    for (int32_t o = 0; o + 4 <= length;) {
        // *out is set only when an instruction begins exactly at the handle.
        if (o == offset) *out = base + o;
        // Once the walk reaches or passes the offset, the handle lies in this unit. For example,
        // an instruction at 0 with a 4-byte operand is followed by one at 8: handle start + 4
        // makes o jump from 0 to 8 and gives true with *out null.
        if (o >= offset) return true;
        uint32_t word = VM_ReadWord(base + o);
        // A set breakpoint has overwritten the instruction's word. The size must come from the
        // saved original word, or the operand size would be wrong and the walk would fall out of
        // step.
        if (word == VM_WORD_BREAKPOINT)
            for (const SBreakpoint& b : g_Breakpoints)
                if (b.address == base + o) word = b.savedWord;
        // Each instruction is a 4-byte word plus an operand whose size comes from the type in that
        // word.
        o += 4 + (VM_HasOperand(word) ? VM_InterpOperandSize(VM_Type1(word)) : 0);
    }
    // An offset in a tail too short for a whole word still counts as this unit's, with *out null.
    return true;
}

} // namespace

// The first unit holding the handle decides the answer, even when the handle falls inside an
// instruction and the result is null. Later lists are then not searched.
uint8_t* Debug_InstructionAt(uint64_t handle)
{
    // Every code unit the game has loaded: those made from the byte-code
    // chunk, the table of room and instance creation codes, and the code
    // that scripts, objects' events and timelines' moments own themselves
    // (compiled from source text).
    uint8_t* at = nullptr;
    for (CCode* c = g_ChunkCodes; c; c = c->m_pNext)
        if (InstructionIn(c, handle, &at)) return at;
    for (int32_t i = 0; i < g_CodeTable.count; i++)
        if (InstructionIn(g_CodeTable.items[i], handle, &at)) return at;
    for (int32_t i = 0; i < g_Scripts.count; i++)
        if (g_Scripts.scripts[i] && InstructionIn(g_Scripts.scripts[i]->m_pCode, handle, &at)) return at;
    // Object indices with no object are skipped by the null check in the inner loop.
    for (int32_t index = 0; index < g_ObjectCount; index++) {
        CObjectFW* o = Object_FindByIndex(index);
        for (int32_t type = 0; o && type < OBJECT_EVENT_TYPES; type++) {
            const SObjectEventList& list = o->m_Events[type];
            for (int32_t s = 0; s < list.m_Count; s++)
                if (list.m_pEvents[s] && InstructionIn(list.m_pEvents[s]->m_pCode, handle, &at)) return at;
        }
    }
    for (int32_t t = 0; t < TimeLine_GetCount(); t++) {
        CTimeLine* line = TimeLine_Get(t);
        for (int32_t m = 0; line && m < line->GetMomentCount(); m++) {
            // A moment's action word with its low bit set names a script by index, not an event.
            // Only a non-zero even word is read as an event pointer here; a script's code is found
            // by the scripts loop above.
            uintptr_t action = line->GetMomentEvent(m);
            if (action && !(action & 1) && InstructionIn(reinterpret_cast<CEvent*>(action)->m_pCode, handle, &at))
                return at;
        }
    }
    // Null: no loaded unit holds the handle.
    return nullptr;
}

uint64_t Debug_ArrayHandle(const SValue* arrayValue)
{
    // A value with no array gets handle 0, which Debug_CmdArray answers as absent.
    if (!arrayValue->arr) return 0;
    // A linear search by array pointer gives the same array the same handle on every dump. For
    // example, the first array gets 1, a second gets 2, and the first shown again gets 1.
    for (size_t i = 0; i < s_DebugArrays.size(); i++)
        if (s_DebugArrays[i].arr == arrayValue->arr) return i + 1;
    SValue copy = SValue_Real(0);
    SValue_Assign(&copy, arrayValue);
    // New arrays are appended, so the new handle is the vector's new size.
    s_DebugArrays.push_back(copy);
    return s_DebugArrays.size();
}

void Debug_ForgetArrays()
{
    // After this every handle given so far is past the vector's end, and Debug_CmdArray answers it
    // as absent.
    for (SValue& v : s_DebugArrays) SValue_Free(&v);
    s_DebugArrays.clear();
}

// ---- instances and globals ----------------------------------------------------------------

namespace {

// The physics block of an instance dump: its body's state as the phy_*
// variables read it (room pixels, degrees, steps); all zeros without a
// body, and zeros for the values that need the room's world or speed when
// there is none.
void WritePhysics(IBuffer* reply, CInstance* inst)
{
    // Reaches the Box2D body through the instance's physics object. Either being missing means no
    // body.
    auto* object = static_cast<CPhysicsObject*>(inst->Extra().m_pPhysicsBody);
    const b2Body* body = object ? object->m_pBody : nullptr;
    if (body == nullptr) {
        // Writes zeros in the same layout as a live body: 2 u32, 8 f32, a u32, 2 f32, 2 u32, 2 f32
        // and a u32. The debugger can then read a fixed block either way.
        for (int i = 0; i < 2; i++) Debug_WriteU32(reply, 0);
        for (int i = 0; i < 8; i++) Debug_WriteF32(reply, 0);
        Debug_WriteU32(reply, 0);
        for (int i = 0; i < 2; i++) Debug_WriteF32(reply, 0);
        for (int i = 0; i < 2; i++) Debug_WriteU32(reply, 0);
        for (int i = 0; i < 2; i++) Debug_WriteF32(reply, 0);
        Debug_WriteU32(reply, 0);
        return;
    }
    // Box2D angles are in radians; the block gives degrees.
    constexpr float kDegrees = 180.0f / 3.14159265358979323846f;
    const CPhysicsWorld* world = Physics_CurrentWorld();
    // Box2D lengths divided by the world's scale give room pixels. With no world the scale is 0
    // and every converted length becomes 0 instead of a division by zero.
    const float scale = world ? world->m_Scale : 0.0f;
    const float speed = g_CurrentRoom ? (float)g_CurrentRoom->room_speed : 0.0f;
    auto toRoom = [&](float v) { return scale != 0.0f ? v / scale : 0.0f; };
    // Box2D velocity is per second. Pixels per second divided by the room speed gives pixels per
    // step: velocity 3 at scale 0.1 is 30 px/s, which at room speed 60 is 0.5 per step.
    auto perStep = [&](float v) { return speed > 0.0f ? toRoom(v) / speed : 0.0f; };
    const b2Vec2 velocity = body->GetLinearVelocity(), position = body->GetPosition(), centre = body->GetWorldCenter();
    Debug_WriteU32(reply, body->IsEnabled() ? 1 : 0);
    Debug_WriteU32(reply, body->IsFixedRotation() ? 1 : 0);
    Debug_WriteF32(reply, body->GetAngularVelocity() * kDegrees);
    for (float v : {toRoom(velocity.x), toRoom(velocity.y), perStep(velocity.x), perStep(velocity.y),
                    toRoom(position.x), toRoom(position.y), body->GetAngle() * kDegrees})
        Debug_WriteF32(reply, v);
    Debug_WriteU32(reply, body->IsBullet() ? 1 : 0);
    Debug_WriteF32(reply, toRoom(centre.x));
    Debug_WriteF32(reply, toRoom(centre.y));
    Debug_WriteU32(reply, body->GetType() == b2_dynamicBody ? 1 : 0);
    Debug_WriteU32(reply, body->GetType() == b2_kinematicBody ? 1 : 0);
    // Box2D keeps the rotational inertia about the body's origin already:
    // about the centre of mass plus mass x squared distance of the centre.
    Debug_WriteF32(reply, body->GetInertia());
    Debug_WriteF32(reply, body->GetMass());
    // The flag is inverted: 1 when the body sleeps.
    Debug_WriteU32(reply, body->IsAwake() ? 0 : 1);
}

} // namespace

void VM_DebugWriteInstance(IBuffer* reply, CInstance* inst)
{
    // Fields go in a fixed order that the debugger reads by position. Every real is narrowed to
    // f32.
    Debug_WriteU32(reply, (uint32_t)inst->id);
    Debug_WriteU32(reply, (uint32_t)inst->object_index);
    for (float f : {inst->x, inst->y, inst->direction, inst->friction, inst->gravity, inst->gravity_direction,
                    inst->hspeed, inst->vspeed, inst->speed, inst->xprevious, inst->yprevious})
        Debug_WriteF32(reply, f);
    Debug_WriteU32(reply, (uint32_t)inst->sprite_index);
    Debug_WriteF32(reply, inst->image_alpha);
    Debug_WriteF32(reply, inst->image_angle);
    Debug_WriteU32(reply, inst->image_blend);
    Debug_WriteF32(reply, inst->image_index);
    Debug_WriteU32(reply, (uint32_t)inst->GetImageNumber());
    Debug_WriteF32(reply, inst->image_speed);
    Debug_WriteF32(reply, inst->image_xscale);
    Debug_WriteF32(reply, inst->image_yscale);
    // Exactly twelve alarms are sent.
    for (int i = 0; i < 12; i++) Debug_WriteU32(reply, (uint32_t)inst->Extra().alarm[i]);
    Debug_WriteU32(reply, (uint32_t)inst->path_index);
    Debug_WriteF32(reply, inst->Extra().path_position);
    Debug_WriteF32(reply, inst->Extra().path_positionprevious);
    Debug_WriteU32(reply, (uint32_t)inst->Extra().path_endaction);
    Debug_WriteF32(reply, inst->Extra().path_scale);
    Debug_WriteF32(reply, inst->Extra().path_speed);
    Debug_WriteF32(reply, inst->Extra().path_orientation);
    Debug_WriteF32(reply, inst->xstart);
    Debug_WriteF32(reply, inst->ystart);
    Debug_WriteU32(reply, inst->persistent);
    Debug_WriteF32(reply, inst->depth);
    Debug_WriteU32(reply, inst->visible);
    Debug_WriteS32(reply, inst->mask_index);
    Debug_WriteU32(reply, inst->solid);
    // A box marked dirty is recomputed first, so the dump shows the box for the current position
    // and image. This does change the instance's bounding-box state.
    if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
    Debug_WriteS32(reply, inst->m_BBoxTop);
    Debug_WriteS32(reply, inst->m_BBoxBottom);
    Debug_WriteS32(reply, inst->m_BBoxLeft);
    Debug_WriteS32(reply, inst->m_BBoxRight);
    // Sprite width, height and origin are scaled by the image scale, so a flipped sprite gives
    // negative numbers (width 32, xscale -2 gives -64). All four stay 0 when sprite_index names no
    // sprite.
    float size[4] = {};
    if (CSprite* sprite = Sprite_Get(inst->sprite_index)) {
        size[0] = (float)sprite->m_Width * inst->image_xscale;
        size[1] = (float)sprite->m_Height * inst->image_yscale;
        size[2] = (float)sprite->m_XOrigin * inst->image_xscale;
        size[3] = (float)sprite->m_YOrigin * inst->image_yscale;
    }
    for (float f : size) Debug_WriteF32(reply, f);
    WritePhysics(reply, inst);
    Debug_WriteU32(reply, (uint32_t)inst->Extra().timeline_index);
    Debug_WriteU32(reply, inst->Extra().timeline_running);
    Debug_WriteF32(reply, inst->Extra().timeline_speed);
    Debug_WriteF32(reply, inst->Extra().timeline_position);
    Debug_WriteU32(reply, inst->Extra().timeline_loop);
    // The instance's own variables are always included, unlike globals and locals, which depend on
    // flags.
    VM_DebugWriteVariableList(reply, inst->m_pVariables, true);
}

void VM_DebugWriteDSCounts(IBuffer* reply)
{
    // The order here is list, stack, map, queue, priority, grid. This differs from the kind
    // numbers of Debug_CmdDataStructure and Debug_CmdSetValue (0 list, 1 map, 2 stack, 3 queue, 4
    // priority, 5 grid).
    Debug_WriteU32(reply, (uint32_t)g_DSLists.count);
    Debug_WriteU32(reply, (uint32_t)g_DSStacks.count);
    Debug_WriteU32(reply, (uint32_t)g_DSMaps.count);
    Debug_WriteU32(reply, (uint32_t)g_DSQueues.count);
    Debug_WriteU32(reply, (uint32_t)g_DSPriorities.count);
    Debug_WriteU32(reply, (uint32_t)g_DSGrids.count);
}

void VM_DebugWriteInstanceList(IBuffer* reply, bool include)
{
    // Count 0 when the list is not wanted or there is no room.
    if (!include || g_CurrentRoom == nullptr) {
        Debug_WriteU32(reply, 0);
        return;
    }
    // The count is known only after the walk, so a 0 is written and later overwritten in place
    // through Poke at this position.
    int32_t at = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t count = 0;
    // Only instances on the room's active list are listed.
    for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext) {
        Debug_WriteU32(reply, (uint32_t)i->id);
        Debug_WriteU32(reply, (uint32_t)i->object_index);
        count++;
    }
    SValue v = SValue_Real(count);
    reply->Poke(at, eBuffer_U32, &v);
}

void VM_DebugWriteGlobals(IBuffer* reply, int32_t flags)
{
    // Flag bit 8 asks for the global variables, bit 1 for the instance list. The data-structure
    // counts are always sent.
    VM_DebugWriteVariableList(reply, g_GlobalVariables, (flags & 8) != 0);
    VM_DebugWriteDSCounts(reply);
    VM_DebugWriteInstanceList(reply, (flags & 1) != 0);
}

void VM_DebugWriteCallStack(IBuffer* reply, const SVMContext* ctx, int32_t flags)
{
    // Bit 64 asks for the call stack. Without it, or with no context, the absent mark alone stands
    // in its place.
    if (!(flags & 64) || ctx == nullptr) {
        Debug_WriteU32(reply, DEBUG_ABSENT);
        return;
    }
    // The running script's own arguments.
    int32_t running = std::clamp(g_ArgumentCount, 0, VM_ARGUMENT_SLOTS);
    Debug_WriteU32(reply, (uint32_t)running);
    for (int32_t i = 0; i < running; i++) VM_DebugWriteValue(reply, VM_ArgumentSlot(i));
    // Each script call left a frame on the value stack holding what its
    // caller had: the innermost frame is the context's, each frame names the
    // one below it by its distance from the stack's end.
    int32_t at = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t frames = 0;
    const uint8_t* stackEnd = ctx->stackBase + ctx->stackSize;
    const uint8_t* frame = ctx->framePointer;
    // Walks ctx->depth frames from the innermost outward.
    for (int32_t d = 0; d < ctx->depth; d++) {
        const SVMCallFrame* f = reinterpret_cast<const SVMCallFrame*>(frame);
        Debug_WriteU64(reply, f->byteCode ? Debug_CodeHandle(f->byteCode->m_pBuffer) : 0);
        Debug_WriteU32(reply, (uint32_t)f->returnPc);
        CInstance* self = nullptr;
        CInstance* other = nullptr;
        // The frame's self and other are resolved by the VM. A missing instance is sent as id 0.
        VM_FrameInstances(ctx, f, &self, &other);
        Debug_WriteU32(reply, self ? (uint32_t)self->id : 0);
        Debug_WriteU32(reply, other ? (uint32_t)other->id : 0);
        int32_t count = std::clamp(f->argumentCount, 0, VM_ARGUMENT_SLOTS);
        Debug_WriteU32(reply, (uint32_t)count);
        for (int32_t i = 0; i < count; i++) VM_DebugWriteValue(reply, VM_FrameArgument(f, i));
        // A fresh list per frame receives that frame's locals.
        CVariableList locals;
        VM_CollectLocals(ctx, f, &locals);
        VM_DebugWriteVariableList(reply, &locals, true);
        frames++;
        // The next frame lies frameDistance bytes before the stack's end. For example, with the
        // end at 0x1000 and distance 0x40, the next frame is at 0xFC0.
        frame = stackEnd - f->frameDistance;
    }
    SValue v = SValue_Real(frames);
    reply->Poke(at, eBuffer_U32, &v);
}

void VM_DebugWriteDrawState(IBuffer* reply, bool include)
{
    if (!include) {
        Debug_WriteU32(reply, 0);
        return;
    }
    // Announces the render-state values plus the three written after them (colour, alpha and the
    // D3D flag). It must be kept in step with what WriteToBuffer writes.
    Debug_WriteU32(reply, RS_COUNT - 1 + 3);
    g_RenderStates.WriteToBuffer(reply);
    Debug_WriteU32(reply, g_DrawColour);
    Debug_WriteU32(reply, (uint32_t)g_DrawAlpha);
    Debug_WriteU32(reply, g_D3DEnabled);
}

void Debug_WriteSurfaceIds(IBuffer* reply, bool include)
{
    if (!include) {
        Debug_WriteU32(reply, 0);
        return;
    }
    // With no textures only this count goes out, and the reader must stop after it.
    Debug_WriteS32(reply, g_Textures.count);
    if (g_Textures.count < 1) return;
    Debug_WriteS32(reply, g_ApplicationSurface);
    int32_t at = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t count = 0;
    if (g_Surfaces) {
        // The iterator is set up by hand to start at bucket 0, so every bucket of the surface hash
        // is visited.
        HashIterator<SSurface> it;
        it.m_pHash = g_Surfaces;
        it.m_Bucket = 0;
        for (SSurface* surface = it.SeekBucket(); surface; surface = it.Next()) {
            Debug_WriteU32(reply, (uint32_t)surface->id);
            count++;
        }
    }
    SValue v = SValue_Real(count);
    reply->Poke(at, eBuffer_U32, &v);
}

void VM_DebugWriteState(IBuffer* reply, int32_t flags)
{
    SVMContext* ctx = g_VMContext;
    // The context part goes out only while code runs: handle, current instruction, self and other
    // ids, locals (bit 16), the self dump (bit 32) and the call stack (bit 64).
    if (ctx && ctx->code) {
        Debug_WriteU64(reply, Debug_CodeHandle(ctx->code));
        Debug_WriteU32(reply, (uint32_t)ctx->currentInstruction);
        Debug_WriteU32(reply, ctx->self ? (uint32_t)ctx->self->id : 0);
        Debug_WriteU32(reply, ctx->other ? (uint32_t)ctx->other->id : 0);
        CVariableList locals;
        VM_CollectLocals(ctx, nullptr, &locals);
        VM_DebugWriteVariableList(reply, &locals, (flags & 16) != 0);
        if ((flags & 32) && ctx->self) {
            // 1 and a full instance dump, or 0 alone when not wanted or there is no self.
            Debug_WriteU32(reply, 1);
            VM_DebugWriteInstance(reply, ctx->self);
        } else {
            Debug_WriteU32(reply, 0);
        }
        VM_DebugWriteCallStack(reply, ctx, flags);
    } else {
        // An all-ones handle tells the reader that none of the context part follows.
        Debug_WriteU64(reply, ~0ull);
    }
    // From here on the order is the same whether code runs or not: globals (bit 8), log,
    // data-structure counts, instances (bit 1), draw state (bit 2), surfaces (bit 4) and status
    // text.
    VM_DebugWriteVariableList(reply, g_GlobalVariables, (flags & 8) != 0);
    Debug_WriteLog(reply);
    VM_DebugWriteDSCounts(reply);
    VM_DebugWriteInstanceList(reply, (flags & 1) != 0);
    VM_DebugWriteDrawState(reply, (flags & 2) != 0);
    Debug_WriteSurfaceIds(reply, (flags & 4) != 0);
    Debug_WriteStatusText(reply);
}

// ---- setters ------------------------------------------------------------------------------

bool VM_DebugSetListValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_List* l = DS_TableGet(g_DSLists, index);
    // A missing list or a position out of range changes nothing and answers false.
    if (!l || position < 0 || position >= l->Size()) return false;
    Replace(l->GetItem(position), value);
    return true;
}

bool VM_DebugSetMapValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Map* m = DS_TableGet(g_DSMaps, index);
    if (!m || position < 0) return false;
    SMapEntry* e = m->FindFirst();
    // Positions count entries in FindFirst and FindNext order. This is the order the map dump
    // uses, so a position taken from a dump names the same entry while the map is unchanged.
    for (int32_t i = 0; e && i < position; i++) e = m->FindNext(&e->m_Key);
    if (!e) return false;
    Replace(&e->m_Value, value);
    return true;
}

bool VM_DebugSetStackValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Stack* s = DS_TableGet(g_DSStacks, index);
    if (!s || position < 0 || position >= s->Size()) return false;
    // Position 0 is m_pValues[m_Count - 1], the same order the stack dump uses.
    Replace(&s->m_pValues[s->m_Count - 1 - position], value);
    return true;
}

bool VM_DebugSetQueueValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Queue* q = DS_TableGet(g_DSQueues, index);
    if (!q || position < 0 || position >= q->Size()) return false;
    Replace(QueueItem(q, position), value);
    return true;
}

bool VM_DebugSetPriorityValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Priority* p = DS_TableGet(g_DSPriorities, index);
    if (!p || position < 0 || position >= p->Size()) return false;
    // Only the value is replaced; the item's priority stays.
    Replace(&p->m_pValues[position], value);
    return true;
}

bool VM_DebugSetGridValue(int32_t index, int32_t x, int32_t y, const SValue* value)
{
    CDS_Grid* g = DS_TableGet(g_DSGrids, index);
    // Both coordinates are checked against the grid's size before any cell is touched.
    if (!g || x < 0 || y < 0 || x >= g->m_Width || y >= g->m_Height) return false;
    Replace(g->GetCell(x, y), value);
    return true;
}

// ---- commands -------------------------------------------------------------------------------

void Debug_CmdInstances(IBuffer* reply, IBuffer* request)
{
    // The asked count is echoed as it stands. The loop also stops once fewer than 4 request bytes
    // remain, so the reply can carry fewer records than that count.
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count && request->GetPosition() + 4 <= request->GetSize(); i++) {
        uint32_t id = Debug_ReadU32(request);
        Debug_WriteU32(reply, id);
        CInstance* inst = Instance_FindById((int32_t)id);
        // A deleted instance is answered with 0, the same as an unknown id.
        if (inst && !inst->m_Deleted) {
            Debug_WriteU32(reply, 1);
            VM_DebugWriteInstance(reply, inst);
        } else {
            Debug_WriteU32(reply, 0);
        }
    }
}

namespace {

// Made on the first watch evaluated with no code running, and kept until Debug_FreeWatchInstance.
CInstance* s_WatchInstance = nullptr; // self and other of watches run while no code runs

// The word at `offset` of the watch's code, when the whole word lies inside it.
uint32_t* WatchWord(std::vector<uint8_t>& code, int64_t offset)
{
    // The whole 4-byte word must lie inside the code. With 12 bytes of code, offset 8 is accepted
    // and offset 9 gives null.
    if (offset < 0 || offset + 4 > (int64_t)code.size()) return nullptr;
    return reinterpret_cast<uint32_t*>(code.data() + offset);
}

// Reads `count` u32 offsets and applies `patch` to each (offsets outside the
// code are skipped).
template <typename Patch> void ReadOffsets(IBuffer* request, Patch patch)
{
    // Each patch offset is a u32 read from the request, widened so WatchWord can test negative
    // results of offset arithmetic.
    uint32_t count = Debug_ReadU32(request);
    for (uint32_t i = 0; i < count && request->GetPosition() + 4 <= request->GetSize(); i++)
        patch((int64_t)Debug_ReadU32(request));
}

} // namespace

bool Debug_EvaluateWatch(const char* text, const VMBuffer* code, SValue* out)
{
    (void)text;
    // The failure text is in *out before anything runs, so every false return leaves it there.
    SValue_Free(out);
    SValue_SetString(out, "Unable to evaluate");
    // The code came over the link: like any byte code, it runs only once it
    // has passed the load-time check.
    char why[256];
    // Empty code and code that fails the check are refused before anything runs.
    if (code == nullptr || code->m_Length <= 0 || !VM_VerifyCode(code->m_pBuffer, code->m_Length, why, sizeof why))
        return false;
    if (s_WatchInstance == nullptr) s_WatchInstance = new CInstance(0, 0, 0, -1, false);
    CInstance *self = s_WatchInstance, *other = s_WatchInstance;
    // The paused code's locals, its frame slots included, as one list.
    CVariableList pausedLocals;
    CVariableList* locals = nullptr;
    // While code is paused, the watch runs as that code's self and other and sees its locals.
    // Otherwise the watch instance serves as both, with no locals.
    if (SVMContext* running = g_VMContext; running && running->code) {
        self = running->self;
        other = running->other;
        VM_CollectLocals(running, nullptr, &pausedLocals);
        locals = &pausedLocals;
    }
    // Watch mode goes on, error dialogs go off, and the error flag is cleared. An error the watch
    // raises then shows no dialog and is told apart from an earlier one.
    bool savedWatch = g_VMWatchEvaluation, savedDialogs = g_ErrorDialogSwitch;
    bool savedCodeError = g_CodeErrorFlag, savedRaised = g_RuntimeErrorRaised;
    g_VMWatchEvaluation = true;
    g_ErrorDialogSwitch = false;
    g_CodeErrorFlag = false;
    SValue result = SValue_Real(0);
    VM_ExecWatch(self, other, code, locals, &result);
    // Failure is judged only by the code error flag the run left behind.
    bool failed = g_CodeErrorFlag;
    // All four globals are restored before returning, including g_RuntimeErrorRaised, which the
    // watch may have set.
    g_VMWatchEvaluation = savedWatch;
    g_ErrorDialogSwitch = savedDialogs;
    g_CodeErrorFlag = savedCodeError;
    g_RuntimeErrorRaised = savedRaised;
    if (failed) {
        // On failure the partial result is dropped and *out keeps the failure text.
        SValue_Free(&result);
        return false;
    }
    SValue_Free(out);
    *out = result;
    return true;
}

void Debug_FreeWatchInstance()
{
    delete s_WatchInstance;
    s_WatchInstance = nullptr;
}

void Debug_CmdWatches(IBuffer* reply, IBuffer* request)
{
    // Per watch the request holds an id, the source text, the code's length and bytes, variable
    // references, function references, the string table, and the offsets of text pushes.
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t w = 0; w < count && request->GetPosition() + 4 <= request->GetSize(); w++) {
        uint32_t id = Debug_ReadU32(request);
        char* text = Debug_ReadBytes(request);
        uint32_t length = Debug_ReadU32(request);
        int64_t left = std::max<int64_t>(0, (int64_t)request->GetSize() - request->GetPosition());
        // The code length is cut to the bytes left in the request. A length of 100 with 40 bytes
        // left reads 40 bytes.
        std::vector<uint8_t> code((size_t)std::min<int64_t>(length, left));
        if (!code.empty()) Debug_ReadRaw(request, code.data(), (int32_t)code.size());
        // Variable references: the slot the name has in this game goes into
        // the low 29 bits of the operand word; its top 3 bits stay.
        uint32_t references = Debug_ReadU32(request);
        for (uint32_t r = 0; r < references && request->GetPosition() + 4 <= request->GetSize(); r++) {
            char* name = Debug_ReadBytes(request);
            // The name is looked up in this game's variable table and masked to the slot bits.
            uint32_t slot = (uint32_t)Code_Variable_Id(name) & VAR_SLOT_MASK;
            MemoryManager_Free(name);
            ReadOffsets(request, [&](int64_t offset) {
                // Each offset names an instruction, and its operand word is the 4 bytes after it.
                if (uint32_t* word = WatchWord(code, offset + 4)) *word = (*word & ~VAR_SLOT_MASK) | slot;
            });
        }
        // Function references: the operand word becomes the function's id
        // (-1, which no call accepts, for a name this game does not know).
        uint32_t functions = Debug_ReadU32(request);
        for (uint32_t r = 0; r < functions && request->GetPosition() + 4 <= request->GetSize(); r++) {
            char* name = Debug_ReadBytes(request);
            int32_t function = -1;
            // An unresolved name stays -1.
            if (!Code_Function_Resolve(name, &function)) function = -1;
            MemoryManager_Free(name);
            ReadOffsets(request, [&](int64_t offset) {
                if (uint32_t* word = WatchWord(code, offset + 4)) *word = (uint32_t)function;
            });
        }
        std::vector<char*> strings;
        uint32_t stringCount = Debug_ReadU32(request);
        for (uint32_t i = 0; i < stringCount && request->GetPosition() + 4 <= request->GetSize(); i++)
            strings.push_back(Debug_ReadBytes(request));
        // Text pushes: the instruction before each operand reads the watch's
        // own string table.
        ReadOffsets(request, [&](int64_t offset) {
            // Overwrites the instruction word before each text operand with a fixed word.
            if (uint32_t* word = WatchWord(code, offset - 4)) *word = 0xC0070000u;
        });

        const char** savedStrings = g_VMWatchStrings;
        int32_t savedCount = g_VMWatchStringCount;
        // The watch's strings are made visible to the VM only for this evaluation and restored
        // afterwards. The vector is not touched in between, so its data pointer stays valid.
        g_VMWatchStrings = const_cast<const char**>(strings.data());
        g_VMWatchStringCount = (int32_t)strings.size();
        VMBuffer buffer(code.data(), (int32_t)code.size(), false);
        SValue result = SValue_Real(0);
        // The return value is not needed: on failure the result already holds the failure text,
        // which is sent like any value.
        Debug_EvaluateWatch(text, &buffer, &result);
        g_VMWatchStrings = savedStrings;
        g_VMWatchStringCount = savedCount;

        Debug_WriteU32(reply, id);
        VM_DebugWriteValue(reply, &result);
        SValue_Free(&result);
        // The strings can be freed only now, after the globals stopped pointing at them.
        for (char* t : strings) MemoryManager_Free(t);
        MemoryManager_Free(text);
    }
}

void Debug_CmdGlobals(IBuffer* reply, IBuffer* request)
{
    int32_t flags = Debug_ReadS32(request);
    // The paused flag comes first and decides what follows.
    Debug_WriteU32(reply, g_Paused);
    if (!g_Paused) {
        // While running, only globals, data-structure counts and the instance list go out.
        VM_DebugWriteGlobals(reply, flags);
        return;
    }
    // While paused: heap usage, a u64 zero, then the full state dump.
    Debug_WriteU32(reply, Debug_GetHeapUsage());
    Debug_WriteU64(reply, 0);
    VM_DebugWriteState(reply, flags);
}

void Debug_CmdArray(IBuffer* reply, IBuffer* request)
{
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count && request->GetPosition() + 4 <= request->GetSize(); i++) {
        uint64_t handle = Debug_ReadU64(request);
        int32_t start = Debug_ReadS32(request);
        Debug_WriteU64(reply, handle);
        // Handle 0, a handle past the registered arrays, and a registered value that holds no
        // array are all answered as absent.
        if (handle == 0 || handle > s_DebugArrays.size() || !s_DebugArrays[handle - 1].arr) {
            Debug_WriteU32(reply, DEBUG_ABSENT);
            continue;
        }
        const SValueArray* a = s_DebugArrays[handle - 1].arr;
        int32_t rows = a->rowCount;
        int32_t first = start < 0 ? 0 : start;
        // Same rule as Page but with a fixed 10 rows. Rows 25 and start 20 send 5 rows from row
        // 20; start -1 with 25 rows sends none, only the size.
        int32_t sent = start < 0 ? (rows <= 10 ? rows : 0) : (first >= rows ? 0 : std::min(10, rows - first));
        Debug_WriteU32(reply, (uint32_t)rows);
        Debug_WriteU32(reply, (uint32_t)first);
        Debug_WriteU32(reply, (uint32_t)sent);
        for (int32_t r = first; r < first + sent; r++) {
            // Each row sends its length and then all its values; paging applies only to rows.
            Debug_WriteU32(reply, (uint32_t)a->rows[r].length);
            for (int32_t c = 0; c < a->rows[r].length; c++) VM_DebugWriteValue(reply, &a->rows[r].values[c]);
        }
    }
}

void Debug_CmdDataStructure(IBuffer* reply, IBuffer* request)
{
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t r = 0; r < count && request->GetPosition() + 4 <= request->GetSize(); r++) {
        uint32_t kind = Debug_ReadU32(request);
        int32_t index = Debug_ReadS32(request);
        int32_t start = Debug_ReadS32(request);
        Debug_WriteU32(reply, kind);
        Debug_WriteU32(reply, (uint32_t)index);
        // The echoed start is clamped to 0, while the paging below uses the raw start, so a
        // negative start still means the whole container.
        Debug_WriteU32(reply, (uint32_t)(start < 0 ? 0 : start));
        int32_t first = 0, n = 0;
        switch (kind) {
        case 0:
            if (CDS_List* l = DS_TableGet(g_DSLists, index)) {
                VM_DebugWritePageHeader(reply, l->Size(), start, &first, &n);
                for (int32_t i = first; i < first + n; i++) VM_DebugWriteValue(reply, l->GetItem(i));
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 1:
            if (CDS_Map* m = DS_TableGet(g_DSMaps, index)) {
                VM_DebugWritePageHeader(reply, m->Size(), start, &first, &n);
                SMapEntry* e = m->FindFirst();
                // The entries before the page are skipped by walking from the first entry.
                for (int32_t i = 0; e && i < first; i++) e = m->FindNext(&e->m_Key);
                for (int32_t i = 0; i < n; i++) {
                    // If the walk runs out before n entries, the gap is logged and filled with two
                    // real 0 values per entry. The reply then keeps the n pairs its header
                    // promised.
                    if (!e) {
                        g_DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", m->Size(), first,
                                               n);
                        SValue none = SValue_Real(0);
                        VM_DebugWriteValue(reply, &none);
                        VM_DebugWriteValue(reply, &none);
                        continue;
                    }
                    VM_DebugWriteValue(reply, &e->m_Key);
                    VM_DebugWriteValue(reply, &e->m_Value);
                    e = m->FindNext(&e->m_Key);
                }
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 2:
            if (CDS_Stack* s = DS_TableGet(g_DSStacks, index)) {
                VM_DebugWritePageHeader(reply, s->Size(), start, &first, &n);
                // Stack items are sent from m_Count - 1 downward, the order the setter uses.
                for (int32_t i = first; i < first + n; i++) VM_DebugWriteValue(reply, &s->m_pValues[s->m_Count - 1 - i]);
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 3:
            if (CDS_Queue* q = DS_TableGet(g_DSQueues, index)) {
                VM_DebugWritePageHeader(reply, q->Size(), start, &first, &n);
                for (int32_t i = first; i < first + n; i++) VM_DebugWriteValue(reply, QueueItem(q, i));
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 4:
            if (CDS_Priority* p = DS_TableGet(g_DSPriorities, index)) {
                VM_DebugWritePageHeader(reply, p->Size(), start, &first, &n);
                for (int32_t i = first; i < first + n; i++) {
                    VM_DebugWriteValue(reply, &p->m_pValues[i]);
                    // Each value is followed by its priority as an f64.
                    Debug_WriteF64(reply, SValue_ToReal(&p->m_pPriorities[i]));
                }
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 5:
            if (CDS_Grid* g = DS_TableGet(g_DSGrids, index)) {
                Debug_WriteU32(reply, (uint32_t)g->m_Width);
                Debug_WriteU32(reply, (uint32_t)g->m_Height);
                int32_t columns = 0;
                // A negative start sends every column when the grid has at most 400 cells, else
                // none. A start inside the width sends only that column. A 20 x 20 grid (400
                // cells) sends all 20 columns; 21 x 20 sends none. The product is taken in 64 bits
                // so large sizes cannot overflow.
                if (start < 0) columns = (int64_t)g->m_Width * g->m_Height > 400 ? 0 : g->m_Width;
                else if (start < g->m_Width) columns = 1;
                int32_t x0 = start < 0 ? 0 : start;
                Debug_WriteU32(reply, (uint32_t)columns);
                for (int32_t x = x0; x < x0 + columns; x++)
                    for (int32_t y = 0; y < g->m_Height; y++) VM_DebugWriteValue(reply, g->GetCell(x, y));
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        // An unknown kind gets only the three echoed words.
        default: break;
        }
    }
}

void Debug_CmdBuffer(IBuffer* reply, IBuffer* request)
{
    int32_t count = Debug_ReadS32(request);
    Debug_WriteU32(reply, (uint32_t)count);
    for (int32_t r = 0; r < count && request->GetPosition() + 4 <= request->GetSize(); r++) {
        int32_t id = Debug_ReadS32(request);
        uint32_t page = Debug_ReadU32(request);
        Debug_WriteU32(reply, (uint32_t)id);
        IBuffer* b = BufferTable_Get(id);
        // Asking for the request or reply buffer itself is answered as absent.
        if (!b || b == request || b == reply) {
            Debug_WriteU32(reply, DEBUG_ABSENT);
            continue;
        }
        int32_t size = b->GetSize();
        // Pages are 1024 bytes, and a page past the end falls back to the last one. Size 2500 and
        // page 5 give offset 5120, then 2048, with 452 bytes. Size 0 gives offset 0 and length 0.
        int64_t offset = (int64_t)page * 1024;
        if (offset >= size) offset = size > 0 ? ((int64_t)(size - 1) / 1024) * 1024 : 0;
        int32_t length = (int32_t)std::min<int64_t>(1024, size - offset);
        if (length < 0) length = 0;
        Debug_WriteU32(reply, (uint32_t)size);
        Debug_WriteU32(reply, (uint32_t)b->GetKind());
        Debug_WriteU32(reply, (uint32_t)b->GetAlignment());
        Debug_WriteU32(reply, (uint32_t)b->GetPosition());
        Debug_WriteU32(reply, (uint32_t)offset);
        Debug_WriteU32(reply, (uint32_t)length);
        if (length > 0) reply->WriteBytes(b->GetData() + offset, 1, length);
    }
}

void Debug_CmdSetValue(IBuffer* reply, IBuffer* request)
{
    uint32_t kind = Debug_ReadU32(request);
    int32_t index = Debug_ReadS32(request);
    int32_t position = Debug_ReadS32(request);
    int32_t second = Debug_ReadS32(request);
    SValue value = SValue_Real(0);
    // The value is read before the kind is checked, so the request is consumed the same way for
    // every kind.
    ReadValue(request, &value);
    bool set = false;
    switch (kind) {
    case 0: set = VM_DebugSetListValue(index, position, &value); break;
    case 1: set = VM_DebugSetMapValue(index, position, &value); break;
    case 2: set = VM_DebugSetStackValue(index, position, &value); break;
    case 3: set = VM_DebugSetQueueValue(index, position, &value); break;
    case 4: set = VM_DebugSetPriorityValue(index, position, &value); break;
    // Only grids use the second coordinate.
    case 5: set = VM_DebugSetGridValue(index, position, second, &value); break;
    default: break;
    }
    // The request's value is freed whether or not it was set. The cell keeps what SValue_Assign
    // gave it.
    SValue_Free(&value);
    Debug_WriteU32(reply, set ? 1 : 0);
}

void Debug_CmdTexture(IBuffer* reply, IBuffer* request)
{
    int32_t count = Debug_ReadS32(request);
    Debug_WriteU32(reply, (uint32_t)count);
    for (int32_t r = 0; r < count && request->GetPosition() + 4 <= request->GetSize(); r++) {
        int32_t id = Debug_ReadS32(request);
        bool isTexture = Debug_ReadU32(request) != 0;
        int32_t textureId = id, surfaceId = -1;
        // For a surface, the texture behind it is read and the surface's id is sent back. For a
        // texture the surface id is -1.
        if (!isTexture) {
            SSurface* surface = Surface_Get(id);
            textureId = surface ? surface->texture : -1;
            surfaceId = id;
        }
        SDeviceTexture* texture = textureId >= 0 ? Texture_GetDeviceTexture(textureId) : nullptr;
        int32_t width = texture ? TexturesM_Width(texture) : 0, height = texture ? TexturesM_Height(texture) : 0;
        uint32_t* pixels = texture ? Graphics_ReadTextureRect(texture, 0, 0, width, height) : nullptr;
        // -1 alone answers a missing texture or a read that gave no pixels.
        if (pixels == nullptr) {
            Debug_WriteS32(reply, -1);
            continue;
        }
        // Four bytes per pixel. For example, 64 x 32 gives 8192 bytes.
        uint32_t bytes = (uint32_t)width * (uint32_t)height * 4;
        Debug_WriteS32(reply, textureId);
        Debug_WriteS32(reply, surfaceId);
        Debug_WriteU32(reply, (uint32_t)width);
        Debug_WriteU32(reply, (uint32_t)height);
        Debug_WriteU32(reply, bytes);
        reply->WriteBytes(pixels, 1, (int)bytes);
        // The pixels were copied into the reply, so the read-back block is freed here.
        MemoryManager_Free(pixels);
    }
}

// ---- the game structure ---------------------------------------------------------------------

void Debug_SendGameStructure(CNetSocket* client, IBuffer* reply)
{
    if (reply == nullptr) return;
    // The packet is built from the start of the reply buffer. The word at offset 4 is patched with
    // the total length at the end.
    reply->Seek(0, 0);
    Debug_WriteU32(reply, DEBUG_PACKET_MAGIC);
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, 2);
    Debug_WriteU32(reply, DEBUG_TAG_VERSION);
    Debug_WriteU32(reply, 4);
    Debug_WriteU32(reply, 0); // the system type code os_type gives

    Debug_WriteU32(reply, DEBUG_TAG_CODE);
    // The interpreter's list of the units made from the byte-code chunk.
    std::vector<CCode*> units;
    // Only units with byte code are listed.
    for (CCode* c = g_ChunkCodes; c; c = c->m_pNext)
        if (c->m_pByteCode) units.push_back(c);
    Debug_WriteU32(reply, (uint32_t)units.size());
    for (CCode* c : units) {
        Debug_WriteU32(reply, (uint32_t)c->m_CodeIndex);
        Debug_WriteString(reply, c->m_pName);
        Debug_WriteBytesPadded(reply, c->m_pByteCode->m_pBuffer, c->m_pByteCode->m_Length);
    }

    Debug_WriteU32(reply, DEBUG_TAG_OBJECTS);
    // The object count is patched after the walk, since indices with no object are skipped.
    int32_t countAt = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t objects = 0;
    for (int32_t index = 0; index < g_ObjectCount; index++) {
        CObjectFW* o = Object_FindByIndex(index);
        if (!o) continue;
        objects++;
        Debug_WriteU32(reply, (uint32_t)o->m_Index);
        Debug_WriteU32(reply, o->m_Flags);
        Debug_WriteU32(reply, (uint32_t)o->m_SpriteIndex);
        Debug_WriteU32(reply, (uint32_t)o->m_Depth);
        Debug_WriteU32(reply, (uint32_t)o->m_ParentIndex);
        Debug_WriteU32(reply, (uint32_t)o->m_MaskIndex);
        Debug_WriteString(reply, o->m_pName);
        // For each of the first 11 event lists, the count of events that have code comes first,
        // then one record per such event with its slot number. Events without code are skipped in
        // both loops, so the count matches.
        for (int32_t type = 0; type < 11; type++) {
            const SObjectEventList& list = o->m_Events[type];
            uint32_t present = 0;
            for (int32_t s = 0; s < list.m_Count; s++)
                if (list.m_pEvents[s] && list.m_pEvents[s]->m_pCode) present++;
            Debug_WriteU32(reply, present);
            for (int32_t s = 0; s < list.m_Count; s++) {
                CEvent* e = list.m_pEvents[s];
                if (!e || !e->m_pCode) continue;
                CCode* c = e->m_pCode;
                Debug_WriteU32(reply, (uint32_t)s);
                Debug_WriteU32(reply, (uint32_t)c->m_CodeIndex);
                Debug_WriteU64(reply, c->m_pByteCode ? Debug_CodeHandle(c->m_pByteCode->m_pBuffer) : 0);
                Debug_WriteString(reply, c->m_pName);
            }
        }
    }
    SValue v = SValue_Real(objects);
    reply->Poke(countAt, eBuffer_U32, &v);

    Debug_WriteU32(reply, DEBUG_TAG_SCRIPTS);
    countAt = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t scripts = 0;
    for (int32_t i = 0; i < g_Scripts.count; i++) {
        CScript* script = g_Scripts.scripts[i];
        // Scripts with a negative code index are left out.
        if (!script || script->m_CodeIndex < 0) continue;
        CCode* c = script->m_pCode;
        Debug_WriteU32(reply, (uint32_t)script->m_CodeIndex);
        Debug_WriteU64(reply, c && c->m_pByteCode ? Debug_CodeHandle(c->m_pByteCode->m_pBuffer) : 0);
        // Names come from the scripts' name table when there is one, else from the script itself.
        Debug_WriteString(reply, g_Scripts.names ? g_Scripts.names[i] : script->m_pName);
        scripts++;
    }
    v = SValue_Real(scripts);
    reply->Poke(countAt, eBuffer_U32, &v);

    Debug_WriteU32(reply, DEBUG_TAG_FUNCTIONS);
    Debug_WriteU32(reply, (uint32_t)g_BuiltinFunctions.count);
    for (int32_t i = 0; i < g_BuiltinFunctions.count; i++) Debug_WriteString(reply, g_BuiltinFunctions.records[i].name);
    Debug_WriteU32(reply, (uint32_t)g_BuiltinVariableCount);
    for (int32_t i = 0; i < g_BuiltinVariableCount; i++) Debug_WriteString(reply, g_BuiltinVariables[i].name);
    Debug_WriteU32(reply, (uint32_t)g_UserVariableCount);
    for (int32_t i = 0; i < g_UserVariableCount; i++) {
        // User variables are listed with their slot, USER_SLOT_BASE plus their index.
        Debug_WriteU32(reply, (uint32_t)(USER_SLOT_BASE + i));
        Debug_WriteString(reply, g_UserVariableNames[i]);
    }
    Debug_WriteU64(reply, (uint64_t)(uintptr_t)g_VMStrings);
    Debug_WriteU32(reply, (uint32_t)g_VMStringCount);
    for (int32_t i = 0; i < g_VMStringCount; i++)
        Debug_WriteString(reply, g_VMStrings[i] && g_VMStrings[i][0] ? g_VMStrings[i] : "<null>");

    Debug_WriteU32(reply, DEBUG_TAG_ROOM_CODE);
    Debug_WriteU32(reply, (uint32_t)g_RoomCount);
    for (int32_t index = 0; index < g_RoomCount; index++) {
        CRoom* room = Room_Get(index);
        // A missing room sends a null name and still gets the absent mark and an empty code list.
        Debug_WriteString(reply, room ? room->m_pName : nullptr);
        // The absent mark is what an index of -1 would read as, so creation
        // code compiled from source text (it has no index in the byte-code
        // chunk) is given as absent too: its address would be read as the
        // count that follows.
        CCode* creation = room ? room->m_pCreationCode : nullptr;
        if (creation && creation->m_pByteCode && creation->m_CodeIndex >= 0) {
            Debug_WriteU32(reply, (uint32_t)creation->m_CodeIndex);
            Debug_WriteU64(reply, Debug_CodeHandle(creation->m_pByteCode->m_pBuffer));
        } else {
            Debug_WriteU32(reply, DEBUG_ABSENT);
        }
        countAt = reply->GetPosition();
        Debug_WriteU32(reply, 0);
        uint32_t codes = 0;
        SRoomEntryLists* lists = room ? room->m_pEntries : nullptr;
        for (int32_t i = 0; lists && i < lists->instanceCount; i++) {
            const SRoomInstanceEntry& entry = lists->instances[i];
            // Instance entries with a negative id or code, or whose code has no byte code, are
            // skipped. The count is patched after the loop.
            CCode* c = entry.id >= 0 && entry.code >= 0 ? Code_Get(entry.code) : nullptr;
            if (!c || !c->m_pByteCode) continue;
            Debug_WriteU32(reply, (uint32_t)c->m_CodeIndex);
            Debug_WriteU64(reply, Debug_CodeHandle(c->m_pByteCode->m_pBuffer));
            Debug_WriteString(reply, c->m_pName);
            Debug_WriteU32(reply, (uint32_t)entry.id);
            codes++;
        }
        v = SValue_Real(codes);
        reply->Poke(countAt, eBuffer_U32, &v);
    }
    Debug_WriteU32(reply, DEBUG_TAG_TIMELINES);
    int32_t timelines = TimeLine_GetCount();
    Debug_WriteU32(reply, (uint32_t)timelines);
    for (int32_t t = 0; t < timelines; t++) {
        CTimeLine* line = TimeLine_Get(t);
        // A missing timeline sends a null name and zero moments.
        Debug_WriteString(reply, line ? TimeLine_GetName(t) : nullptr);
        int32_t moments = line ? line->GetMomentCount() : 0;
        Debug_WriteU32(reply, (uint32_t)moments);
        for (int32_t m = 0; m < moments; m++) {
            uintptr_t action = line->GetMomentEvent(m);
            CCode* c = nullptr;
            // An odd action word names a script by index, the word shifted right once: 7 names
            // script 3. A non-zero even word is an event pointer, and 0 has no code.
            if (action & 1) {
                CScript* script = Script_Get((int32_t)(action >> 1));
                c = script ? script->m_pCode : nullptr;
            } else if (action) {
                c = reinterpret_cast<CEvent*>(action)->m_pCode;
            }
            Debug_WriteU32(reply, (uint32_t)line->GetMomentTime(m));
            // Moments without code send the absent mark and handle 0.
            Debug_WriteU32(reply, c ? (uint32_t)c->m_CodeIndex : DEBUG_ABSENT);
            Debug_WriteU64(reply, c && c->m_pByteCode ? Debug_CodeHandle(c->m_pByteCode->m_pBuffer) : 0);
        }
    }

    int32_t length = reply->GetPosition();
    SValue size = SValue_Real(length);
    // The final length is written right after the magic word, then the bytes up to that length are
    // sent.
    reply->Poke(4, eBuffer_U32, &size);
    g_DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
    Debug_SendBytes(client, reply->GetData(), length);
}
