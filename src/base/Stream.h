// A growable byte stream over memory: a block with one position for reading
// and writing, little-endian integers and reals, length-prefixed strings, an
// upper-case hexadecimal text form, whole-file loading and zlib inflation.
//
// Every read is checked against the stream's size: a read that does not fit
// yields nothing (0 bytes, 0, or a null string) and leaves the position where
// it was, whatever position a caller has set.
#pragma once

#include <cstdint>

class CStream {
public:
    uint8_t m_Borrowed;   // 1: the block belongs to someone else; never freed or grown
    int64_t m_Size;       // bytes in the block that reads may reach
    int64_t m_Position;   // next byte to read or write
    uint8_t* m_pData;

    // A cleared block of that many bytes (none for 0), position 0.
    explicit CStream(int32_t initialSize = 0);
    ~CStream();

    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    uint8_t* GetData() const { return m_pData; }
    int64_t GetSize() const { return m_Size; }
    int64_t GetPosition() const { return m_Position; }
    void SetPosition(int64_t position) { m_Position = position; }

    // origin 0: from the start, 1: from the position, 2: from the size;
    // another origin leaves the position. Returns the position.
    int64_t Seek(int64_t offset, int origin);

    // Copies up to n bytes from the position; returns the bytes copied.
    int64_t Read(void* dest, int64_t n);
    int64_t ReadBuffer(void* dest, int64_t n) { return Read(dest, n); }
    // 0 and no move when fewer than 4 (8) bytes remain.
    int32_t ReadInteger();
    double ReadReal();
    // A u32 length L, then L bytes: *out becomes a new cleared block of up to
    // L + 1 bytes holding the bytes that were there (fewer when the stream
    // ends first). L = 0, or no room for the length: *out = null.
    void ReadString(char** out);

    // Copies n bytes at the position, growing the block as needed. Returns n,
    // or 0 when nothing was written (no bytes, a borrowed block that would
    // have to grow, a negative position or a size past 2 GB).
    int64_t Write(const void* src, int64_t n);
    void WriteInteger(int32_t value);
    void WriteReal(double value);
    // u32 length (0 for null), then the bytes without terminator.
    void WriteString(const char* text);

    // The bytes before the position as upper-case hex pairs in a new text
    // (null when the position is 0 or less). Returns the bytes converted.
    int64_t ToHexString(char** out);
    // Replaces the contents by the bytes spelled by the text's valid hex
    // pairs; pairs with a character that is not a hex digit are skipped.
    void FromHexString(const char* text);

    // See the source for the three forms (borrow a view, copy a count, copy
    // the whole source). Returns the bytes taken.
    int64_t CopyFrom(CStream* source, int64_t n, bool borrow);

    // Loads a whole file (save area first, then the game's folder), dropping
    // its first skip bytes. False when neither has it or it cannot be read.
    bool LoadFile(const char* name, int32_t skip);

    // Replaces each byte of the block from start, for count bytes (count <= 0:
    // to the end of the block), by its entry in the seed's substitution
    // table. Bytes outside the block are never touched.
    void Descramble(uint32_t seed, int64_t start, int64_t count);

private:
    // Makes room for n bytes at the position; false when it cannot.
    bool Reserve(int64_t n);
    void ReleaseBlock();
};

void Stream_Delete(CStream* stream);

// Old-format script text is stored scrambled by a byte substitution; this
// seed's table undoes it.
constexpr uint32_t STREAM_SCRIPT_SEED = 0x6D2B79F5u;

// Fills table with a permutation of the 256 byte values chosen by the seed
// (every seed, 0 included, gives a full permutation, so the substitution
// can always be undone).
void Stream_BuildDescrambleTable(uint32_t seed, uint8_t table[256]);

// Inflates the zlib stream that starts at the source's position into the
// destination. 0 when the compressed stream reached its end; -1 when the
// destination could not take the bytes; -3 for damaged, truncated or
// dictionary-needing data; another negative zlib status as zlib gave it.
int Stream_Inflate(CStream* source, CStream* dest);

// Reads a u32 length from the source and inflates that many bytes that
// follow it. A new stream at position 0, or null on any failure.
CStream* ZDecompressStream(CStream* source);

// zlib's allocation hooks, served by the memory manager.
void* Stream_ZAlloc(void* opaque, unsigned int count, unsigned int size);
void Stream_ZFree(void* opaque, void* p);
