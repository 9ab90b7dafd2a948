// Game save and load: the whole running game (run globals, global
// variables, every room in play with its tiles and instances, the virtual
// keys) as one stream of typed little-endian values, written to a file in
// the save area or into a script's buffer, and read back at the start of the
// step after the load was asked for.
//
// Stream sections, in order: header (version 851 and the run globals), the
// global variables, the rooms in play, the virtual keys.
#pragma once

#include <cstdint>

class IBuffer;

// The version that opens a saved game; any other is refused.
constexpr int32_t GAME_SAVE_VERSION = 851;
// The size a save buffer starts at (it grows as needed).
constexpr int32_t GAME_SAVE_INITIAL_SIZE = 131072;

// game_save: writes the stream to the named file in the save area. False
// when nothing could be written.
bool Room_SaveGame(const char* name);
// game_save_buffer: writes the stream into the buffer of that index at its
// position; false when the index names no buffer.
bool Room_SaveGameToBuffer(int32_t index);
// game_load: reads the named file (save area first, then the game's files)
// and queues it; false with a warning when there is no name, no file, or a
// game_load is already pending.
bool Room_LoadGame(const char* name);
// game_load_buffer: queues the buffer of that index (read from its position
// at the next step); false with a warning when a game_load is pending or
// the index names no buffer.
bool Room_LoadGameFromBuffer(int32_t index);
// First thing of a step: applies the queued stream. False when nothing was
// queued or a section failed. A stream whose header, globals or rooms are
// malformed changes nothing; a refused virtual-key section leaves the
// sections before it applied.
bool Room_DoQueuedLoad();
// True while a load is queued (tests and the frame read it).
bool Room_LoadQueued();
// Drops whatever is queued (game end).
void Room_ClearQueuedLoad();

// The sections. The readers apply what they read as they go; the queued
// load checks the whole stream before it calls them.
bool Room_SaveHeader(IBuffer* buffer);
bool Room_LoadHeader(IBuffer* buffer);
bool Room_SaveRooms(IBuffer* buffer);
bool Room_LoadRooms(IBuffer* buffer);
// All four sections, in order, at the buffer's position.
bool Room_SaveGameToStream(IBuffer* buffer);
bool Room_LoadGameFromStream(IBuffer* buffer);
