// The debugger link's dumps and the game structure (see Debug_GameData.h).
#include "net/Debug_GameData.h"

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
#include "builtins/BufferTable.h"
#include "builtins/Function_Data_Structures.h"
#include "net/DebugLink.h"
#include "net/zzSocket.h"
#include "runner/Instance_Class.h"
#include "runner/Instance_Motion.h"
#include "runner/Object_Class.h"
#include "runner/Event_Class.h"
#include "runner/Room_Class.h"
#include "runner/Room_Main.h"
#include "runner/Run_Room.h"
#include "runner/TimeLine.h"
#include "runner/VM_RunnerSeams.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VariableList.h"
#include "script/VM_Break.h"

extern uint8_t g_Paused;

namespace {

// Each entry is a copy of an array value that a dump handed to the debugger. The entry at index i
// is known on the wire as handle i + 1, so handle 0 can mean no array. The copies keep the arrays
// alive until Debug_ForgetArrays releases them all.
std::vector<SValue> g_DebugArrays; // copies that keep the shown arrays alive

// Every integer and float writer below goes through here, so each value travels as a double before
// the buffer converts it to the requested type. Doubles hold every 32-bit integer exactly, which
// is why 64-bit values are split by Debug_WriteU64 instead.
void Put(IBuffer* b, int type, double value)
{
    SValue v = SValue_Real(value);
    b->Write(type, &v);
}

// Reads n bytes at the request's position; false (position at the end) when
// fewer are left.
bool Take(IBuffer* request, void* out, int32_t n)
{
    // The sum is formed in 64 bits so a large n cannot wrap past the size check. For example, with
    // a 10-byte request at position 8, asking for 4 bytes fails because 12 > 10.
    int32_t at = request->GetPosition();
    if (at < 0 || n < 0 || (int64_t)at + n > request->GetSize()) {
        // On a short read the position jumps to the end and the output is zeroed. Every later read
        // of the same request then fails too and yields zeros, so a truncated packet decodes as
        // zeros instead of stale bytes.
        request->SetPosition(request->GetSize());
        std::memset(out, 0, (size_t)(n > 0 ? n : 0));
        return false;
    }
    std::memcpy(out, request->GetData() + at, (size_t)n);
    request->SetPosition(at + n);
    return true;
}

// Chooses the slice of a container to send. A negative start means the whole container, but only
// when it fits in one page of DEBUG_PAGE_ITEMS, and otherwise nothing. A start of zero or more
// sends up to one page from start and nothing past the end. With size = DEBUG_PAGE_ITEMS + 3 and
// start = DEBUG_PAGE_ITEMS, 3 items are sent.
int32_t Page(int32_t size, int32_t start, int32_t* first)
{
    if (start < 0) {
        *first = 0;
        return size <= DEBUG_PAGE_ITEMS ? size : 0;
    }
    *first = start;
    if (start >= size) return 0;
    return size - start < DEBUG_PAGE_ITEMS ? size - start : DEBUG_PAGE_ITEMS;
}

// Index i counts from the queue's head, so 0 is the front item. The dump and the setter both use
// this, so positions agree between them.
SValue* QueueItem(CDS_Queue* q, int32_t i) { return &q->m_pValues[q->m_Head + i]; }

// Type 1 is a length-prefixed string that is copied into the value and then freed, because
// Debug_ReadBytes allocates it. Any other type word is followed by an 8-byte double.
void ReadValue(IBuffer* request, SValue* out)
{
    uint32_t type = Debug_ReadU32(request);
    if (type == 1) {
        char* text = Debug_ReadBytes(request);
        SValue_SetString(out, text);
        MemoryManager_Free(text);
    } else {
        *out = SValue_Real(Debug_ReadF64(request));
    }
}

// The cell's old contents are released first and the cell is left as a plain 0 before
// SValue_Assign copies the new value in. The assignment therefore never writes over the released
// contents.
void Replace(SValue* cell, const SValue* value)
{
    SValue_Free(cell);
    *cell = SValue_Real(0);
    SValue_Assign(cell, value);
}

} // namespace

// ---- encodings ----------------------------------------------------------------------------

uint32_t Debug_ReadU32(IBuffer* request)
{
    uint8_t b[4];
    // A short request makes Take zero the bytes, so the value decodes as 0.
    Take(request, b, 4);
    return Net_ReadU32(b);
}

int32_t Debug_ReadS32(IBuffer* request) { return (int32_t)Debug_ReadU32(request); }

uint64_t Debug_ReadU64(IBuffer* request)
{
    // The low word comes first on the wire and the high word second, the same order Debug_WriteU64
    // uses.
    uint64_t low = Debug_ReadU32(request);
    uint64_t high = Debug_ReadU32(request);
    return low | (high << 32);
}

double Debug_ReadF64(IBuffer* request)
{
    uint64_t bits = Debug_ReadU64(request);
    // Copying the bits with memcpy reinterprets the 64-bit pattern as a double without pointer
    // casts.
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

char* Debug_ReadBytes(IBuffer* request)
{
    uint32_t length = Debug_ReadU32(request);
    // The length word is clamped to the bytes actually left, so a bogus length never allocates or
    // reads past the request. For example, a length of 100 with 6 bytes left yields a 6-byte
    // string.
    int32_t left = request->GetSize() - request->GetPosition();
    if (left < 0) left = 0;
    if (length > (uint32_t)left) length = (uint32_t)left; // never past the request
    // The caller owns the result and frees it with MemoryManager_Free. The extra byte holds the
    // terminating NUL, so the result is a C string even when the length is 0.
    char* text = (char*)MemoryManager_Alloc(length + 1);
    Take(request, text, (int32_t)length);
    text[length] = '\0';
    return text;
}

void Debug_WriteU32(IBuffer* reply, uint32_t value) { Put(reply, eBuffer_U32, value); }
void Debug_WriteS32(IBuffer* reply, int32_t value) { Put(reply, eBuffer_S32, value); }
void Debug_WriteF32(IBuffer* reply, double value) { Put(reply, eBuffer_F32, value); }
void Debug_WriteF64(IBuffer* reply, double value) { Put(reply, eBuffer_F64, value); }
// The value is sent as two 32-bit words, low first, because a single double through Put would lose
// integers above 2^53.
void Debug_WriteU64(IBuffer* reply, uint64_t value)
{
    Debug_WriteU32(reply, (uint32_t)value);
    Debug_WriteU32(reply, (uint32_t)(value >> 32));
}

// A null pointer is sent as the text "<null>". The length word counts the NUL that follows the
// text, so "abc" goes out as 4, then a, b, c, 0.
void Debug_WriteString(IBuffer* reply, const char* text)
{
    if (text == nullptr) text = "<null>";
    uint32_t length = (uint32_t)std::strlen(text);
    Debug_WriteU32(reply, length + 1);
    reply->WriteBytes(text, 1, (int)length + 1);
}

// The bytes are padded with zeros to a multiple of 4 so the words that follow stay 4-aligned. A
// length of 5 gets 3 pad bytes, and a length of 8 gets none. A negative length is sent as an empty
// block.
void Debug_WriteBytesPadded(IBuffer* reply, const uint8_t* bytes, int32_t length)
{
    if (length < 0) length = 0;
    Debug_WriteU32(reply, (uint32_t)length);
    if (length > 0) reply->WriteBytes(bytes, 1, length);
    static const uint8_t zeros[4] = {};
    int32_t pad = (4 - (length & 3)) & 3;
    if (pad) reply->WriteBytes(zeros, 1, pad);
}

// The kind word is sent whole, flags in the top bits included, while the switch looks only at its
// low 28 bits. Arrays go out as handles from Debug_ArrayHandle. Kinds not listed send the kind
// word alone.
void VM_DebugWriteValue(IBuffer* reply, const SValue* value)
{
    Debug_WriteU32(reply, value->kind);
    switch (value->kind & 0x0FFFFFFFu) {
    case VALUE_REAL: Debug_WriteF64(reply, value->val); break;
    // A null string is sent as an empty string here, unlike the "<null>" that Debug_WriteString
    // substitutes.
    case VALUE_STRING: Debug_WriteString(reply, value->str ? value->str : ""); break;
    case VALUE_ARRAY: Debug_WriteU64(reply, Debug_ArrayHandle(value)); break;
    case VALUE_PTR: Debug_WriteU64(reply, (uint64_t)value->ptr); break;
    case VALUE_INT64: Debug_WriteU64(reply, (uint64_t)value->v64); break;
    case VALUE_INT32: Debug_WriteS32(reply, value->v32); break;
    default: break;
    }
}

// Writes a count and then one slot and value pair per variable, in the list's m_pAll order. A null
// or excluded list writes only a count of 0, so the reader always finds a count.
void VM_DebugWriteVariableList(IBuffer* reply, CVariableList* list, bool include)
{
    if (list == nullptr || !include) {
        Debug_WriteU32(reply, 0);
        return;
    }
    Debug_WriteU32(reply, (uint32_t)list->Count());
    for (SVariableNode* n = list->m_pAll; n; n = n->pAllNext) {
        Debug_WriteU32(reply, (uint32_t)n->slot);
        VM_DebugWriteValue(reply, &n->value);
    }
}

// Writes the container's total size and the number of items about to follow. The first index goes
// back to the caller through first, and the caller must then write exactly count items.
void VM_DebugWritePageHeader(IBuffer* reply, int32_t size, int32_t start, int32_t* first, int32_t* count)
{
    *count = Page(size, start, first);
    Debug_WriteU32(reply, (uint32_t)size);
    Debug_WriteU32(reply, (uint32_t)*count);
}

// ---- handles ------------------------------------------------------------------------------

uint64_t Debug_CodeHandle(const uint8_t* code) { return (uint64_t)(uintptr_t)code; }

// Handles are raw byte-code addresses. This finds the code unit whose byte code contains the
// handle and accepts it only if it lands on the start of an instruction. An address inside an
// operand, or outside all loaded code, gives null.
uint8_t* Debug_InstructionAt(uint64_t handle)
{
    for (int32_t i = 0; i < g_CodeTable.count; i++) {
        CCode* c = g_CodeTable.items[i];
        if (!c || !c->m_pByteCode || !c->m_pByteCode->m_pBuffer) continue;
        uint8_t* base = c->m_pByteCode->m_pBuffer;
        int32_t length = c->m_pByteCode->m_Length;
        uint64_t start = Debug_CodeHandle(base);
        // A handle outside this unit's byte range moves the search to the next unit.
        if (handle < start || handle >= start + (uint64_t)length) continue;
        int32_t offset = (int32_t)(handle - start);
        // Walk the instructions: only the start of one is a breakpoint place.
        for (int32_t o = 0; o + 4 <= length;) {
            if (o == offset) return base + o;
            if (o > offset) return nullptr;
            uint32_t word = VM_ReadWord(base + o);
            // A breakpoint already planted at this place hides the real instruction. The word
            // saved in g_Breakpoints is used instead so the operand size, and with it the next
            // instruction's offset, comes out right.
            if (word == VM_WORD_BREAKPOINT)
                for (const SBreakpoint& b : g_Breakpoints)
                    if (b.address == base + o) word = b.savedWord;
            o += 4 + (VM_HasOperand(word) ? VM_InterpOperandSize(VM_Type1(word)) : 0);
        }
        // The handle fell inside this unit but between instructions. Units do not overlap, so no
        // other unit is tried.
        return nullptr;
    }
    return nullptr;
}

// Looks for the same array storage among the kept copies, so asking twice gives one handle. The
// first distinct array gets 1, a second gets 2, and the first again gets 1. A value with no array
// storage gets 0.
uint64_t Debug_ArrayHandle(const SValue* arrayValue)
{
    if (!arrayValue->arr) return 0;
    for (size_t i = 0; i < g_DebugArrays.size(); i++)
        if (g_DebugArrays[i].arr == arrayValue->arr) return i + 1;
    SValue copy = SValue_Real(0);
    SValue_Assign(&copy, arrayValue);
    g_DebugArrays.push_back(copy);
    return g_DebugArrays.size();
}

// After this, every handle already handed out is larger than the list's size, so Debug_CmdArray
// answers those handles as absent.
void Debug_ForgetArrays()
{
    for (SValue& v : g_DebugArrays) SValue_Free(&v);
    g_DebugArrays.clear();
}

// ---- instances and globals ----------------------------------------------------------------

void VM_DebugWriteInstance(IBuffer* reply, CInstance* inst)
{
    // The record is a fixed sequence of fields with no tags, so the client must read it in exactly
    // this order. Adding, removing or reordering a write breaks every reader.
    Debug_WriteU32(reply, (uint32_t)inst->id);
    Debug_WriteU32(reply, (uint32_t)inst->object_index);
    // The eleven motion values are x, y, direction, friction, gravity, gravity direction, hspeed,
    // vspeed, speed, xprevious and yprevious, in that order.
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
    // All 12 alarms are sent, whatever their state.
    for (int i = 0; i < 12; i++) Debug_WriteU32(reply, (uint32_t)inst->alarm[i]);
    Debug_WriteU32(reply, (uint32_t)inst->path_index);
    Debug_WriteF32(reply, inst->path_position);
    Debug_WriteF32(reply, inst->path_positionprevious);
    Debug_WriteU32(reply, (uint32_t)inst->path_endaction);
    Debug_WriteF32(reply, inst->path_scale);
    Debug_WriteF32(reply, inst->path_speed);
    Debug_WriteF32(reply, inst->path_orientation);
    Debug_WriteF32(reply, inst->xstart);
    Debug_WriteF32(reply, inst->ystart);
    Debug_WriteU32(reply, inst->persistent);
    Debug_WriteF32(reply, inst->depth);
    Debug_WriteU32(reply, inst->visible);
    Debug_WriteS32(reply, inst->mask_index);
    Debug_WriteU32(reply, inst->solid);
    // A stale bounding box is recomputed first, so the four edges sent match the instance's
    // current position and sprite.
    if (inst->m_BBoxDirty) Instance_ComputeBoundingBox(inst);
    Debug_WriteS32(reply, inst->m_BBoxTop);
    Debug_WriteS32(reply, inst->m_BBoxBottom);
    Debug_WriteS32(reply, inst->m_BBoxLeft);
    Debug_WriteS32(reply, inst->m_BBoxRight);
    // These are the sprite's width, height and origin scaled by the instance's scales. For
    // example, a width of 32 with an xscale of 2 gives 64. Without a sprite all four are 0.
    float size[4] = {};
    if (CSprite* sprite = Sprite_Get(inst->sprite_index)) {
        size[0] = (float)sprite->m_Width * inst->image_xscale;
        size[1] = (float)sprite->m_Height * inst->image_yscale;
        size[2] = (float)sprite->m_XOrigin * inst->image_xscale;
        size[3] = (float)sprite->m_YOrigin * inst->image_yscale;
    }
    for (float f : size) Debug_WriteF32(reply, f);
    // The physics block: this dump carries no physics body's state (zeros).
    for (int i = 0; i < 2; i++) Debug_WriteU32(reply, 0);
    for (int i = 0; i < 8; i++) Debug_WriteF32(reply, 0);
    Debug_WriteU32(reply, 0);
    Debug_WriteF32(reply, 0);
    Debug_WriteF32(reply, 0);
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, 0);
    Debug_WriteF32(reply, 0);
    Debug_WriteF32(reply, 0);
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, (uint32_t)inst->timeline_index);
    Debug_WriteU32(reply, inst->timeline_running);
    Debug_WriteF32(reply, inst->timeline_speed);
    Debug_WriteF32(reply, inst->timeline_position);
    Debug_WriteU32(reply, inst->timeline_loop);
    // The instance's own variables are always included here, unlike the flag-controlled lists.
    VM_DebugWriteVariableList(reply, inst->m_pVariables, true);
}

// Sends the six table counts in the order lists, stacks, maps, queues, priority queues, grids.
// This is not the order of the kind numbers used by Debug_CmdDataStructure, where a map is 1 and a
// stack is 2.
void VM_DebugWriteDSCounts(IBuffer* reply)
{
    Debug_WriteU32(reply, (uint32_t)g_DSLists.count);
    Debug_WriteU32(reply, (uint32_t)g_DSStacks.count);
    Debug_WriteU32(reply, (uint32_t)g_DSMaps.count);
    Debug_WriteU32(reply, (uint32_t)g_DSQueues.count);
    Debug_WriteU32(reply, (uint32_t)g_DSPriorities.count);
    Debug_WriteU32(reply, (uint32_t)g_DSGrids.count);
}

void VM_DebugWriteInstanceList(IBuffer* reply, bool include)
{
    if (!include || g_CurrentRoom == nullptr) {
        Debug_WriteU32(reply, 0);
        return;
    }
    // A 0 count is written first and overwritten after the walk, because the instances are counted
    // only while they are written.
    int32_t at = reply->GetPosition();
    Debug_WriteU32(reply, 0);
    uint32_t count = 0;
    // Only instances in the current room's active list are sent, each as an id and object index
    // pair.
    for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext) {
        Debug_WriteU32(reply, (uint32_t)i->id);
        Debug_WriteU32(reply, (uint32_t)i->object_index);
        count++;
    }
    SValue v = SValue_Real(count);
    reply->Poke(at, eBuffer_U32, &v);
}

// Flag bit 8 asks for global variables and bit 1 for the room's instance list. A cleared bit still
// writes a count of 0.
void VM_DebugWriteGlobals(IBuffer* reply, int32_t flags)
{
    VM_DebugWriteVariableList(reply, g_GlobalVariables, (flags & 8) != 0);
    VM_DebugWriteDSCounts(reply);
    VM_DebugWriteInstanceList(reply, (flags & 1) != 0);
}

// With code running, this sends the code handle, the instruction, the self and other ids (0 when
// absent), and then the optional parts. Bit 16 asks for locals, bit 32 for a full dump of self,
// and bit 64 for the script's arguments. Without running code, the handle is all ones and none of
// those fields follow.
void VM_DebugWriteState(IBuffer* reply, int32_t flags)
{
    SVMContext* ctx = g_VMContext;
    if (ctx && ctx->code) {
        Debug_WriteU64(reply, Debug_CodeHandle(ctx->code));
        Debug_WriteU32(reply, (uint32_t)ctx->currentInstruction);
        Debug_WriteU32(reply, ctx->self ? (uint32_t)ctx->self->id : 0);
        Debug_WriteU32(reply, ctx->other ? (uint32_t)ctx->other->id : 0);
        VM_DebugWriteVariableList(reply, ctx->locals, (flags & 16) != 0);
        if ((flags & 32) && ctx->self) {
            Debug_WriteU32(reply, 1);
            VM_DebugWriteInstance(reply, ctx->self);
        } else {
            Debug_WriteU32(reply, 0);
        }
        if (flags & 64) {
            // The running script's arguments; the frames above it are not dumped.
            Debug_WriteU32(reply, (uint32_t)g_ArgumentCount);
            // At most VM_ARGUMENT_SLOTS values are read out of g_Arguments.
            for (int32_t i = 0; i < g_ArgumentCount && i < VM_ARGUMENT_SLOTS; i++)
                VM_DebugWriteValue(reply, &g_Arguments[i]);
            Debug_WriteU32(reply, 0);
        } else {
            // DEBUG_ABSENT in place of the argument count tells the reader that no argument block
            // follows.
            Debug_WriteU32(reply, DEBUG_ABSENT);
        }
    } else {
        Debug_WriteU64(reply, ~0ull);
    }
    // From here on the layout is the same whether or not code is running.
    VM_DebugWriteVariableList(reply, g_GlobalVariables, (flags & 8) != 0);
    // Writing the log also empties it, so each state reply carries only the lines captured since
    // the previous one.
    Debug_WriteLog(reply);
    VM_DebugWriteDSCounts(reply);
    VM_DebugWriteInstanceList(reply, (flags & 1) != 0);
    Debug_WriteU32(reply, 0); // draw state: not dumped
    Debug_WriteU32(reply, 0); // surfaces: not dumped
    // The status text is forgotten once written, so an error report appears in one reply only.
    Debug_WriteStatusText(reply);
}

// ---- setters ------------------------------------------------------------------------------

bool VM_DebugSetListValue(int32_t index, int32_t position, const SValue* value)
{
    // Positions outside 0 to Size() - 1, or a missing list, change nothing and return false, which
    // the set command answers with 0.
    CDS_List* l = DS_TableGet(g_DSLists, index);
    if (!l || position < 0 || position >= l->Size()) return false;
    Replace(l->GetItem(position), value);
    return true;
}

bool VM_DebugSetMapValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Map* m = DS_TableGet(g_DSMaps, index);
    if (!m || position < 0) return false;
    // Position n is the nth entry of the FindFirst and FindNext walk, the same walk the map dump
    // uses, so a position refers to the entry the debugger was shown at that place.
    SMapEntry* e = m->FindFirst();
    // If the map has fewer entries than position, the walk ends at null and nothing is set.
    for (int32_t i = 0; e && i < position; i++) e = m->FindNext(&e->m_Key);
    if (!e) return false;
    Replace(&e->m_Value, value);
    return true;
}

bool VM_DebugSetStackValue(int32_t index, int32_t position, const SValue* value)
{
    CDS_Stack* s = DS_TableGet(g_DSStacks, index);
    if (!s || position < 0 || position >= s->Size()) return false;
    // Position 0 is the top of the stack, the last stored slot. With m_Count 5, position 0 is slot
    // 4 and position 4 is slot 0, matching the stack dump.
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
    // Positions follow the order of the stored values, as the priority dump sends them.
    Replace(&p->m_pValues[position], value);
    return true;
}

bool VM_DebugSetGridValue(int32_t index, int32_t x, int32_t y, const SValue* value)
{
    CDS_Grid* g = DS_TableGet(g_DSGrids, index);
    // x is the column and y is the row, and both must lie inside the grid.
    if (!g || x < 0 || y < 0 || x >= g->m_Width || y >= g->m_Height) return false;
    Replace(g->GetCell(x, y), value);
    return true;
}

// ---- commands -------------------------------------------------------------------------------

void Debug_CmdInstances(IBuffer* reply, IBuffer* request)
{
    // The requested count is echoed before the ids are read. The loop also stops when fewer than 4
    // request bytes remain, so a short request yields fewer entries than the count announces.
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count && request->GetPosition() + 4 <= request->GetSize(); i++) {
        uint32_t id = Debug_ReadU32(request);
        Debug_WriteU32(reply, id);
        CInstance* inst = Instance_FindById((int32_t)id);
        // A deleted instance is answered with 0 just like a missing one, so the debugger never
        // dumps an instance that is being removed.
        if (inst && !inst->m_Deleted) {
            Debug_WriteU32(reply, 1);
            VM_DebugWriteInstance(reply, inst);
        } else {
            Debug_WriteU32(reply, 0);
        }
    }
}

void Debug_CmdWatches(IBuffer* reply, IBuffer* request)
{
    // Watches are not evaluated by this runner: each is read whole and
    // answered with the text a failed evaluation gives.
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    // Each watch is laid out as an id, a name, a block of code bytes, two lists of names with
    // 4-byte offsets, a list of strings, and a final list of 4-byte offsets. Everything after the
    // id is skipped so the next watch starts at the right place.
    for (uint32_t w = 0; w < count && request->GetPosition() + 4 <= request->GetSize(); w++) {
        uint32_t id = Debug_ReadU32(request);
        MemoryManager_Free(Debug_ReadBytes(request));
        uint32_t codeLength = Debug_ReadU32(request);
        // Each skip is clamped to the end of the request, so an oversized length ends the parsing
        // instead of seeking past the data.
        request->SetPosition(std::min<int64_t>((int64_t)request->GetPosition() + codeLength, request->GetSize()));
        for (int refs = 0; refs < 2; refs++) {
            uint32_t n = Debug_ReadU32(request);
            for (uint32_t r = 0; r < n && request->GetPosition() < request->GetSize(); r++) {
                MemoryManager_Free(Debug_ReadBytes(request));
                uint32_t offsets = Debug_ReadU32(request);
                request->SetPosition(
                    std::min<int64_t>((int64_t)request->GetPosition() + 4ll * offsets, request->GetSize()));
            }
        }
        uint32_t strings = Debug_ReadU32(request);
        for (uint32_t s = 0; s < strings && request->GetPosition() < request->GetSize(); s++)
            MemoryManager_Free(Debug_ReadBytes(request));
        uint32_t offsets = Debug_ReadU32(request);
        request->SetPosition(std::min<int64_t>((int64_t)request->GetPosition() + 4ll * offsets, request->GetSize()));
        // Each watch is answered with its id and a string value.
        Debug_WriteU32(reply, id);
        SValue text = SValue_Real(0);
        SValue_SetString(&text, "Unable to evaluate");
        VM_DebugWriteValue(reply, &text);
        SValue_Free(&text);
    }
}

void Debug_CmdGlobals(IBuffer* reply, IBuffer* request)
{
    // The first word of the reply tells the reader which layout follows. When the game is not
    // paused, only globals, table counts and instances are sent. When it is paused, the heap
    // usage, a 64-bit zero and the full state are sent.
    int32_t flags = Debug_ReadS32(request);
    Debug_WriteU32(reply, g_Paused);
    if (!g_Paused) {
        VM_DebugWriteGlobals(reply, flags);
        return;
    }
    Debug_WriteU32(reply, Debug_GetHeapUsage());
    Debug_WriteU64(reply, 0);
    VM_DebugWriteState(reply, flags);
}

// Arrays are paged here by a fixed 10 rows rather than by Page. With 25 rows, a start of 20 sends
// rows 20 to 24, a start of -1 sends none (25 is more than 10), and a start of 30 sends none.
void Debug_CmdArray(IBuffer* reply, IBuffer* request)
{
    uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count && request->GetPosition() + 4 <= request->GetSize(); i++) {
        uint64_t handle = Debug_ReadU64(request);
        int32_t start = Debug_ReadS32(request);
        Debug_WriteU64(reply, handle);
        // Handle 0, a handle from before the last Debug_ForgetArrays, or a copy without storage is
        // answered with DEBUG_ABSENT and no row data.
        if (handle == 0 || handle > g_DebugArrays.size() || !g_DebugArrays[handle - 1].arr) {
            Debug_WriteU32(reply, DEBUG_ABSENT);
            continue;
        }
        const SValueArray* a = g_DebugArrays[handle - 1].arr;
        int32_t rows = a->rowCount;
        int32_t first = start < 0 ? 0 : start;
        int32_t sent = start < 0 ? (rows <= 10 ? rows : 0) : (first >= rows ? 0 : std::min(10, rows - first));
        Debug_WriteU32(reply, (uint32_t)rows);
        Debug_WriteU32(reply, (uint32_t)first);
        Debug_WriteU32(reply, (uint32_t)sent);
        // Each row goes out whole, its length and then every value; only rows are paged.
        for (int32_t r = first; r < first + sent; r++) {
            Debug_WriteU32(reply, (uint32_t)a->rows[r].length);
            for (int32_t c = 0; c < a->rows[r].length; c++) VM_DebugWriteValue(reply, &a->rows[r].values[c]);
        }
    }
}

// The kind numbers are 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid. An unknown kind writes
// only the three echo words, with no size or absent marker after them.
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
        // A negative start is echoed as 0, even though for lists and the other paged kinds it
        // means the whole container when it fits in a page.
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
                // Maps are walked from the first entry up to the first page item, because entries
                // have no index.
                for (int32_t i = 0; e && i < first; i++) e = m->FindNext(&e->m_Key);
                for (int32_t i = 0; i < n; i++) {
                    // If the walk runs out before count entries, a line is logged and two zero
                    // reals fill the slot, so the reply still holds the number of pairs its header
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
                // Stack items go out from the top down, the same order VM_DebugSetStackValue uses.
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
                    // Each value is followed by its priority, converted to a double.
                    Debug_WriteF64(reply, SValue_ToReal(&p->m_pPriorities[i]));
                }
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        case 5:
            if (CDS_Grid* g = DS_TableGet(g_DSGrids, index)) {
                Debug_WriteU32(reply, (uint32_t)g->m_Width);
                Debug_WriteU32(reply, (uint32_t)g->m_Height);
                int32_t columns = 0;
                // A negative start asks for the whole grid, sent only when it has at most 400
                // cells. Otherwise a start names one column. A 10 by 30 grid (300 cells) sends all
                // 10 columns, a 30 by 20 grid (600 cells) sends none, and a start of 3 on a width
                // of 5 sends column 3 only.
                if (start < 0) columns = (int64_t)g->m_Width * g->m_Height > 400 ? 0 : g->m_Width;
                else if (start < g->m_Width) columns = 1;
                int32_t x0 = start < 0 ? 0 : start;
                Debug_WriteU32(reply, (uint32_t)columns);
                for (int32_t x = x0; x < x0 + columns; x++)
                    for (int32_t y = 0; y < g->m_Height; y++) VM_DebugWriteValue(reply, g->GetCell(x, y));
            } else Debug_WriteU32(reply, DEBUG_ABSENT);
            break;
        default: break;
        }
    }
}

// Buffers go out in pages of 1024 bytes. A page past the end is moved to the last page: size 3000
// with page 5 gives an offset of 5120, which is moved to 2048, and 952 bytes are sent. An empty
// buffer sends offset 0 and no bytes.
void Debug_CmdBuffer(IBuffer* reply, IBuffer* request)
{
    int32_t count = Debug_ReadS32(request);
    Debug_WriteU32(reply, (uint32_t)count);
    for (int32_t r = 0; r < count && request->GetPosition() + 4 <= request->GetSize(); r++) {
        int32_t id = Debug_ReadS32(request);
        uint32_t page = Debug_ReadU32(request);
        Debug_WriteU32(reply, (uint32_t)id);
        IBuffer* b = BufferTable_Get(id);
        // The request and reply buffers themselves are refused as well as missing ids, since
        // dumping either would read or write the buffer being built.
        if (!b || b == request || b == reply) {
            Debug_WriteU32(reply, DEBUG_ABSENT);
            continue;
        }
        int32_t size = b->GetSize();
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

// The fields are kind, table index, position and a second coordinate that only grids use, as y,
// followed by the new value. The reply is 1 if a cell changed and 0 otherwise.
void Debug_CmdSetValue(IBuffer* reply, IBuffer* request)
{
    uint32_t kind = Debug_ReadU32(request);
    int32_t index = Debug_ReadS32(request);
    int32_t position = Debug_ReadS32(request);
    int32_t second = Debug_ReadS32(request);
    SValue value = SValue_Real(0);
    ReadValue(request, &value);
    bool set = false;
    switch (kind) {
    case 0: set = VM_DebugSetListValue(index, position, &value); break;
    case 1: set = VM_DebugSetMapValue(index, position, &value); break;
    case 2: set = VM_DebugSetStackValue(index, position, &value); break;
    case 3: set = VM_DebugSetQueueValue(index, position, &value); break;
    case 4: set = VM_DebugSetPriorityValue(index, position, &value); break;
    case 5: set = VM_DebugSetGridValue(index, position, second, &value); break;
    default: break;
    }
    // The setters copy the value into the cell, so the value read here is freed in every case.
    SValue_Free(&value);
    Debug_WriteU32(reply, set ? 1 : 0);
}

void Debug_CmdTexture(IBuffer* reply, IBuffer* request)
{
    // Pixels of device textures are not read back for the debugger: every
    // request is answered as not found.
    int32_t count = Debug_ReadS32(request);
    Debug_WriteU32(reply, (uint32_t)count);
    for (int32_t r = 0; r < count && request->GetPosition() + 4 <= request->GetSize(); r++) {
        // Each entry carries two words, which are read so the next entry lines up, and each is
        // answered with -1.
        Debug_ReadU32(request);
        Debug_ReadU32(request);
        Debug_WriteS32(reply, -1);
    }
}

// ---- the game structure ---------------------------------------------------------------------

void Debug_SendGameStructure(CNetSocket* client, IBuffer* reply)
{
    // A null reply buffer means nothing is built or sent. The buffer is rewound so the packet
    // starts at offset 0, where the size word is poked at the end.
    if (reply == nullptr) return;
    reply->Seek(0, 0);
    Debug_WriteU32(reply, DEBUG_PACKET_MAGIC);
    // This size placeholder at offset 4 is filled in once the whole structure is written.
    Debug_WriteU32(reply, 0);
    Debug_WriteU32(reply, 2);
    Debug_WriteU32(reply, DEBUG_TAG_VERSION);
    Debug_WriteU32(reply, 4);
    Debug_WriteU32(reply, 0); // the system type code os_type gives

    Debug_WriteU32(reply, DEBUG_TAG_CODE);
    // Only code units with byte code and a non-negative index are listed. The count is written
    // before the units, so they are collected first.
    std::vector<CCode*> units;
    for (int32_t i = 0; i < g_CodeTable.count; i++)
        if (CCode* c = g_CodeTable.items[i]; c && c->m_pByteCode && c->m_CodeIndex >= 0) units.push_back(c);
    Debug_WriteU32(reply, (uint32_t)units.size());
    for (CCode* c : units) {
        Debug_WriteU32(reply, (uint32_t)c->m_CodeIndex);
        Debug_WriteString(reply, c->m_pName);
        Debug_WriteBytesPadded(reply, c->m_pByteCode->m_pBuffer, c->m_pByteCode->m_Length);
    }

    Debug_WriteU32(reply, DEBUG_TAG_OBJECTS);
    // The object count is unknown until the objects are walked, so a 0 is written and overwritten
    // afterwards. The same pattern is used for scripts and for each room's instance code.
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
        // Each of the 11 event types sends the number of its events that have code, then each such
        // event's slot number, code index, byte-code handle and name. Empty slots are counted out
        // first so the count matches the entries.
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
                // The handle is 0 when the event's code has no byte code loaded.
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
        // Scripts without a code index are left out and not counted.
        if (!script || script->m_CodeIndex < 0) continue;
        CCode* c = script->m_pCode;
        Debug_WriteU32(reply, (uint32_t)script->m_CodeIndex);
        Debug_WriteU64(reply, c && c->m_pByteCode ? Debug_CodeHandle(c->m_pByteCode->m_pBuffer) : 0);
        // The name comes from the names table when one exists, and otherwise from the script
        // itself.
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
        // User variables are sent with their slot number, USER_SLOT_BASE plus their position,
        // ahead of each name.
        Debug_WriteU32(reply, (uint32_t)(USER_SLOT_BASE + i));
        Debug_WriteString(reply, g_UserVariableNames[i]);
    }
    // The address of the string table is sent, followed by every string. Null or empty strings are
    // sent as "<null>".
    Debug_WriteU64(reply, (uint64_t)(uintptr_t)g_VMStrings);
    Debug_WriteU32(reply, (uint32_t)g_VMStringCount);
    for (int32_t i = 0; i < g_VMStringCount; i++)
        Debug_WriteString(reply, g_VMStrings[i] && g_VMStrings[i][0] ? g_VMStrings[i] : "<null>");

    Debug_WriteU32(reply, DEBUG_TAG_ROOM_CODE);
    Debug_WriteU32(reply, (uint32_t)g_RoomCount);
    // Each room sends its name, then its creation code's index and handle or DEBUG_ABSENT, then a
    // counted list of instance creation codes. Entries with a negative id or code, or code without
    // byte code, are skipped.
    for (int32_t index = 0; index < g_RoomCount; index++) {
        CRoom* room = Room_Get(index);
        Debug_WriteString(reply, room ? room->m_pName : nullptr);
        CCode* creation = room ? room->m_pCreationCode : nullptr;
        if (creation && creation->m_pByteCode) {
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
        Debug_WriteString(reply, line ? TimeLine_GetName(t) : nullptr);
        int32_t moments = line ? line->GetMomentCount() : 0;
        Debug_WriteU32(reply, (uint32_t)moments);
        for (int32_t m = 0; m < moments; m++) {
            uintptr_t action = line->GetMomentEvent(m);
            CCode* c = nullptr;
            // A moment's action with the low bit set holds a script index in the remaining bits;
            // for example, 7 names script 3. Any other non-zero value is an event pointer, and 0
            // means no code.
            if (action & 1) {
                CScript* script = Script_Get((int32_t)(action >> 1));
                c = script ? script->m_pCode : nullptr;
            } else if (action) {
                c = reinterpret_cast<CEvent*>(action)->m_pCode;
            }
            Debug_WriteU32(reply, (uint32_t)line->GetMomentTime(m));
            // DEBUG_ABSENT stands for a moment that has no code, and its handle is then 0.
            Debug_WriteU32(reply, c ? (uint32_t)c->m_CodeIndex : DEBUG_ABSENT);
            Debug_WriteU64(reply, c && c->m_pByteCode ? Debug_CodeHandle(c->m_pByteCode->m_pBuffer) : 0);
        }
    }

    // The final length, header included, replaces the placeholder at offset 4, and then the whole
    // buffer is sent in one call.
    int32_t length = reply->GetPosition();
    SValue size = SValue_Real(length);
    reply->Poke(4, eBuffer_U32, &size);
    g_DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", length);
    Debug_SendBytes(client, reply->GetData(), length);
}

// ---- the mouse ------------------------------------------------------------------------------

bool Debug_MouseLeftDown() { return false; }

// This always reports no instance under the mouse, the -1 that the host table's instanceUnderMouse
// uses for none.
int32_t Debug_InstanceUnderMouse() { return -1; }
