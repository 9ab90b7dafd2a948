// The buffer table: the one list that maps buffer ids to byte buffers.
//
// Scripts, game saves, sockets and networking, HTTP, the debugger link,
// audio buffer sounds and play queues, physics particle data and uploads all
// name buffers by their index in this table, so a buffer made by any of them
// is visible to scripts under its id and the other way round. An id is a slot
// index; an emptied slot is reused by the next buffer. The table never
// shrinks. Main thread only.
//
// Each buffer's use count (IBuffer::m_Spare) is raised by those that read a
// buffer over time (a playing buffer sound); while it is above 0, scripts
// cannot delete the buffer. BufferTable_Delete itself does not look at it.
#pragma once

#include <cstdint>

class IBuffer;

struct SBufferTable {
    int32_t count;    // number of slots
    IBuffer** slots;  // count owning pointers, null for an empty slot
};
extern SBufferTable g_Buffers;

// The first slot count, and the largest the table grows to.
constexpr int32_t BUFFER_TABLE_FIRST_COUNT = 32;
constexpr int32_t BUFFER_TABLE_MAX_COUNT = 1 << 24;

// The buffer of that id, or null when the id is negative, past the table or
// names an empty slot.
IBuffer* BufferTable_Get(int index);
// The first empty slot; when every slot is used the table doubles (32 slots
// the first time) and the first new slot is returned. -1 only when the table
// cannot grow any further.
int BufferTable_AllocSlot();
// A new buffer of that kind (0 fixed, 1 grow, 2 wrap, 3 fast, 4 vertex) in a
// free slot; returns the slot. Any other kind is a fatal run-time error
// ("Unknown buffer type, ..."); the slot is still returned and stays empty,
// so the id names no buffer. -1 when no slot could be had.
int BufferTable_Create(int size, int kind, int alignment);
// A new fixed buffer (alignment 1) laid over `bytes`; the buffer frees them
// (MemoryManager_Free) when it is deleted only when `owns` is set. Returns
// the slot, or -1 (owned bytes are freed then).
int BufferTable_CreateFromData(void* bytes, int size, bool owns);
// Stores a buffer made by the caller in a free slot and returns the slot; the
// table owns it from then on. -1 (and the buffer deleted) when no slot could
// be had.
int BufferTable_Add(IBuffer* buffer);
// Deletes the buffer of that id and empties its slot; an id that names no
// buffer does nothing. The use count is not checked.
void BufferTable_Delete(int index);
// Deletes every buffer and frees the table (the end of the program, tests).
void BufferTable_FreeAll();

// A buffer the runner made and deletes itself later, after game code has had
// it (a network packet, recorded sound): its id and the serial of the buffer
// it named. The game may delete that buffer and make one of its own, which
// takes the same id; that buffer is the game's and is never touched through
// the held one.
struct SHeldBuffer {
    int32_t index = -1;
    uint64_t serial = 0;
};
// Holds the buffer the id names now; index -1 when it names none.
SHeldBuffer BufferTable_Hold(int index);
// The held buffer while its id still names it, else null.
IBuffer* BufferTable_Held(const SHeldBuffer& held);
// Deletes the held buffer when its id still names it, and empties `held`. A
// buffer in use (its use count above 0: a buffer sound made from it, a
// response on its way into it) is left to the game, which may delete it once
// the use has ended.
void BufferTable_DeleteHeld(SHeldBuffer* held);
