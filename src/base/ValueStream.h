// The byte form of script values and the byte sink/source it goes through.
//
// Values are saved into byte buffers (game saves, variable lists, buffer
// built-ins). The value code only needs a handful of typed operations, so it
// talks to IValueStream; a byte buffer provides them through a small adapter
// (the typed buffer codes: s32 = 6, f64 = 9, raw 64-bit = 12, string = 11),
// and MemoryValueStream below serves tests and in-memory copies.
//
// Layout, all little-endian:
//   kind word (s32), flags included, then by kind word:
//     0 (plain real)      f64
//     1 (string)          NUL-terminated text; a missing text is 0x04 0x00
//     2 (array)           row count (s32), per row: length (s32), values
//     kind | 0x20000000   raw 8-byte payload (int64, int32, pointer, flagged
//                          real); the marker bit is not part of the kind
//     anything else       nothing more (undefined, vector, matrix)
// Older streams wrote int64, int32, pointer and flagged reals as the kind
// word alone; those still read, with the payload left as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Value.h"

class IValueStream {
public:
    virtual ~IValueStream() = default;
    // Writes report false when the sink has no room.
    virtual bool WriteS32(int32_t v) = 0;
    virtual bool WriteF64(double v) = 0;
    virtual bool WriteRaw64(uint64_t bits) = 0;
    virtual bool WriteString(const char* text) = 0; // null: the 0x04 marker
    // Reads report false when not enough bytes are left.
    virtual bool ReadS32(int32_t* v) = 0;
    virtual bool ReadF64(double* v) = 0;
    virtual bool ReadRaw64(uint64_t* bits) = 0;
    // A new memory-manager text, or null for the marker; *ok is false when
    // no terminated text is left.
    virtual char* ReadString(bool* ok) = 0;
    // Bytes left to read: lets readers refuse counts the data cannot hold.
    virtual int64_t Remaining() const = 0;
};

// The marker bit of a kind word followed by its raw payload.
constexpr uint32_t VALUE_STREAM_PAYLOAD = 0x20000000u;

// Writes a value (arrays recursively). False when the sink refused bytes.
bool SValue_WriteToStream(const SValue* value, IValueStream* stream);
// Reads a value into `value`, which should be fresh (real 0); whatever it
// owns is released first. False on short or malformed data, leaving the
// value undefined.
bool SValue_ReadFromStream(SValue* value, IValueStream* stream);

class IBuffer;

// A byte buffer as a value stream: typed buffer writes and reads at the
// buffer's position (s32 = type 6, f64 = type 9, raw 64-bit = type 12,
// strings through WriteString / ReadString). Reads check the bytes left
// first, so the end of the data is a failure, never the value -3.
class BufferValueStream : public IValueStream {
public:
    explicit BufferValueStream(IBuffer* buffer) : m_Buffer(buffer) {}
    bool WriteS32(int32_t v) override;
    bool WriteF64(double v) override;
    bool WriteRaw64(uint64_t bits) override;
    bool WriteString(const char* text) override;
    bool ReadS32(int32_t* v) override;
    bool ReadF64(double* v) override;
    bool ReadRaw64(uint64_t* bits) override;
    char* ReadString(bool* ok) override;
    int64_t Remaining() const override;

private:
    bool Read(int type, int size, SValue* out);
    IBuffer* m_Buffer;
};

// The value's byte form written to / read from a byte buffer at its position.
bool SValue_WriteToBuffer(const SValue* value, IBuffer* buffer);
bool SValue_ReadFromBuffer(SValue* value, IBuffer* buffer);

// A growable byte vector with a read position.
class MemoryValueStream : public IValueStream {
public:
    MemoryValueStream() = default;
    MemoryValueStream(const uint8_t* bytes, size_t size) : m_Bytes(bytes, bytes + size) {}

    bool WriteS32(int32_t v) override { return Put(&v, 4); }
    bool WriteF64(double v) override { return Put(&v, 8); }
    bool WriteRaw64(uint64_t bits) override { return Put(&bits, 8); }
    bool WriteString(const char* text) override;
    bool ReadS32(int32_t* v) override { return Take(v, 4); }
    bool ReadF64(double* v) override { return Take(v, 8); }
    bool ReadRaw64(uint64_t* bits) override { return Take(bits, 8); }
    char* ReadString(bool* ok) override;
    int64_t Remaining() const override { return (int64_t)(m_Bytes.size() - m_Read); }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    void Rewind() { m_Read = 0; }

private:
    bool Put(const void* p, size_t n);
    bool Take(void* p, size_t n);
    std::vector<uint8_t> m_Bytes;
    size_t m_Read = 0;
};
