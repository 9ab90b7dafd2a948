// Bounds-checked reading of bytes that come from outside the process: the
// game's data file and its chunks, the debug-information file. Every read
// names an offset from the start of the bytes and is refused (false, or a
// null text) when it would reach past the end, so a truncated or malformed
// file can never make a reader touch memory that is not part of it.
// All integers are little-endian, as the data file stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct CDataReader {
    const uint8_t* base = nullptr;
    size_t size = 0;

    CDataReader() = default;
    CDataReader(const uint8_t* bytes, size_t count) : base(bytes), size(count) {}

    // True when [offset, offset + length) lies inside the bytes.
    bool Has(size_t offset, size_t length) const
    {
        return offset <= size && length <= size - offset;
    }

    bool U32(size_t offset, uint32_t* out) const
    {
        if (!Has(offset, 4)) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }
    bool I32(size_t offset, int32_t* out) const
    {
        if (!Has(offset, 4)) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }
    bool U64(size_t offset, uint64_t* out) const
    {
        if (!Has(offset, 8)) return false;
        std::memcpy(out, base + offset, 8);
        return true;
    }
    bool I16(size_t offset, int16_t* out) const
    {
        if (!Has(offset, 2)) return false;
        std::memcpy(out, base + offset, 2);
        return true;
    }

    // A string field: the offset of the first character of a string stored
    // as u32 byte length, the bytes, one 0 byte. The text is valid when its
    // length word, its bytes and its terminator all lie inside and the
    // terminator is really 0. Offset 0 means "no text": *out becomes null
    // and the field is valid. False for an invalid field.
    bool StringField(uint32_t offset, const char** out) const
    {
        *out = nullptr;
        if (offset == 0) return true;
        uint32_t length;
        if (offset < 4 || !U32(offset - 4, &length)) return false;
        if (!Has(offset, (size_t)length + 1) || base[(size_t)offset + length] != 0) return false;
        *out = reinterpret_cast<const char*>(base + offset);
        return true;
    }

    // A count-and-offsets list at offset: u32 count, then count u32 offsets.
    // Valid when the whole list lies inside the bytes; the offsets
    // themselves are not checked here.
    bool List(size_t offset, uint32_t* count, size_t* firstOffsetAt) const
    {
        if (!U32(offset, count)) return false;
        if (!Has(offset + 4, (size_t)*count * 4)) return false;
        *firstOffsetAt = offset + 4;
        return true;
    }
};
