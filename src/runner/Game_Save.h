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

#include "base/ValueStream.h"

class IBuffer;
class CRoom;

// The version that opens a saved game; any other is refused.
constexpr int32_t GAME_SAVE_VERSION = 851;
// The size a save buffer starts at (it grows as needed).
constexpr int32_t GAME_SAVE_INITIAL_SIZE = 131072;

// The score-caption flag of the header: set by the show_score setter,
// cleared when the run globals are reset, carried through saves.
extern uint8_t g_ScoreCaptionFlag;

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

// Typed writes of the stream into a buffer. A write the buffer refuses
// makes Ok() false; later writes are skipped.
class CSaveWriter {
public:
    explicit CSaveWriter(IBuffer* buffer) : m_Buffer(buffer), m_Values(buffer) {}
    void S32(int32_t v);
    void U32(uint32_t v);
    void F32(float v);
    void F64(double v);
    void Flag(bool v) { S32(v ? 1 : 0); }
    void String(const char* text); // null: the missing-string marker
    // The value writer of script values and variable lists.
    IValueStream* Values() { return &m_Values; }
    bool Ok() const { return m_Ok; }
    void Fail() { m_Ok = false; }

private:
    void Typed(int type, double v);
    IBuffer* m_Buffer;
    BufferValueStream m_Values;
    bool m_Ok = true;
};

// Typed reads of the stream from a buffer. A read past the end of the data
// makes Ok() false and gives 0 (a null text); so do later reads, so a record
// can be read whole and checked once.
class CSaveReader {
public:
    explicit CSaveReader(IBuffer* buffer) : m_Buffer(buffer), m_Values(buffer) {}
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Flag() { return S32() != 0; }
    // A new memory-manager text, or null for the marker (and on failure).
    char* String();
    // An s32 count of records of at least minBytes each: negative counts and
    // counts the bytes left cannot hold fail.
    int32_t Count(int32_t minBytes);
    int64_t Remaining() const { return m_Values.Remaining(); }
    IValueStream* Values() { return &m_Values; }
    bool Ok() const { return m_Ok; }
    void Fail() { m_Ok = false; }

private:
    double Typed(int type, int size);
    IBuffer* m_Buffer;
    BufferValueStream m_Values;
    bool m_Ok = true;
};

// Least bytes of one saved tile and one saved instance (with an empty
// variable list); counts are checked against them before records are read.
constexpr int32_t GAME_SAVE_TILE_BYTES = 14 * 4;
constexpr int32_t GAME_SAVE_INSTANCE_BYTES = 64 * 4;

// Puts the instances of a room read from a save where a room in play keeps
// them: the current room's active and deactivated instances into the id
// table and its active ones into their objects' lists; for a room that is
// not current, its deactivated instances into the id table (as when a
// persistent room is left).
void GameSave_JoinRoom(CRoom* room, bool current);
