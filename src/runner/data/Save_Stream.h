// The typed stream of a game save: little-endian values written into and
// read from a buffer, that the run globals, rooms, tiles and instances write
// their records with (Game_Save.h puts the sections together).
#pragma once

#include <cstdint>

#include "base/ValueStream.h"

class IBuffer;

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
