// Byte buffers: a block of bytes with a read/write position, typed access
// and five behaviours at the end of the block (fixed, growing, wrapping,
// fast, vertex). Scripts, saves, the file API, sockets and vertex data all
// move bytes through them.
#pragma once

#include <cstdint>

#include "base/Value.h"

enum eBufferKind : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_Vertex = 4,
};

enum eBufferType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

// Results of typed access as the buffer built-ins pass them on.
// The largest buffer size: its block, with up to 512 bytes of alignment
// slack, must stay within what the memory manager gives out.
constexpr int BUFFER_MAX_SIZE = INT32_MAX - 512;

constexpr int BUFFER_OK = 0;
constexpr int BUFFER_BAD_TYPE = -1;
constexpr int BUFFER_NO_ROOM = -2;
constexpr int BUFFER_END_OF_DATA = -3; // value read when nothing is left
constexpr int BUFFER_FAST_WRONG_TYPE = -4;

// Byte count of a type code; 0 for the text codes and unknown codes.
int IBuffer_TypeSize(int type);

// The surfaces a buffer exchanges pixels with (buffer_get_surface,
// buffer_set_surface) belong to the graphics engine, which fills this table
// at start-up; while it is empty no surface exists for a buffer.
struct SBufferSurfaceHost {
    // The size of a live surface; false when there is none.
    bool (*size)(int surface, int* width, int* height);
    // Its width x height 32-bit pixels in the texture's byte order, as a
    // memory-manager block the caller frees; null when they cannot be read.
    uint32_t* (*read)(int surface);
    // Writes width x height pixels into it at (0, 0).
    void (*write)(int surface, const uint32_t* pixels);
};
extern SBufferSurfaceHost g_BufferSurfaceHost;

class IBuffer {
public:
    IBuffer();
    IBuffer(int size, int kind, int alignment);
    IBuffer(void* data, int size, int kind, int alignment, bool owns);
    virtual ~IBuffer();

    virtual int Write(int type, const SValue* value);
    virtual int Read(int type, SValue* result);
    virtual int Seek(int base, int offset);
    virtual void Peek(int offset, int type, SValue* result);
    virtual void Poke(int offset, int type, const SValue* value);
    virtual bool Save(const char* fileName, int offset, int size);
    virtual int Load(const char* fileName, int srcOffset, int size, int dstOffset);
    virtual void Base64Encode(SValue* result, int offset, int size);
    virtual int Base64Decode(const char* text, int offset, int size);
    virtual void MD5(SValue* result, int offset, int size);
    virtual void SHA1(SValue* result, int offset, int size);
    virtual int Resize(int newSize);
    virtual void Copy(int srcOffset, int size, IBuffer* target, int dstOffset);
    virtual void Fill(int offset, int size, int type, const SValue* value, int stride, bool zeroGaps);
    virtual void GetSurface(int surfaceId, int mode, int offset, int rowGap);
    virtual void SetSurface(int surfaceId, int offset, int rowGap);

    int WriteString(const char* text);
    char* ReadString();
    int WriteBytes(const void* bytes, int elementSize, int count);
    int ReadBytes(void* dest, int elementSize, int count);
    int CopyRegionIn(const void* bytes, int length, int srcOffset, int size, int dstOffset);
    int CopyRegionOut(uint8_t** outBlock, int* outSize, int offset, int size, bool wrap);

    uint8_t* GetData() const { return m_Data; }
    int GetUsedSize() const { return m_UsedSize; }
    int GetSize() const { return m_Size; }
    int GetKind() const { return m_Kind; }
    int GetAlignment() const { return m_Alignment; }
    int GetPosition() const { return m_Position; }
    int GetWrapOffset() const { return m_WrapOffset; }
    void SetPosition(int position) { m_Position = position; }

    // Fields in the order the buffer keeps them.
    uint8_t* m_Allocation;
    int32_t m_AllocatedSize;
    uint8_t* m_Data;
    int32_t m_Size;
    int32_t m_Alignment;
    int32_t m_Kind;
    int32_t m_Position;
    int32_t m_UsedSize;
    int32_t m_WrapOffset;
    int32_t m_Spare; // use count raised and lowered by audio and HTTP
    SValue m_Scratch;
    bool m_OwnsMemory;
    // Unique to this buffer for the whole process: tells the buffer the
    // runner made from another that took its id after game code deleted it
    // (SHeldBuffer).
    const uint64_t m_Serial;

protected:
    void AlignPosition();
    bool WrapPosition();
    void StepWrapped();
    void TouchUsed(int64_t end);
    void StoreWrapped(int offset, const uint8_t* bytes, int n);
    void LoadWrapped(int offset, uint8_t* bytes, int n) const;
};

class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard(int size, int kind, int alignment) : IBuffer(size, kind, alignment) {}
    Buffer_Standard(void* data, int size, int kind, int alignment, bool owns)
        : IBuffer(data, size, kind, alignment, owns) {}
    ~Buffer_Standard() override;
};

// Single bytes only, without alignment or used-size bookkeeping.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int size, int kind, int alignment) : IBuffer(size, kind, alignment) {}
    ~Buffer_Fast() override;
    int Write(int type, const SValue* value) override;
    int Read(int type, SValue* result) override;
    void Peek(int offset, int type, SValue* result) override;
    void Poke(int offset, int type, const SValue* value) override;
};

// Encodes a value as a typed write stores it: numbers into `scratch`, text
// codes by pointing `bytes` at the text. The byte count, or -1.
int IBuffer_EncodeValue(int type, const SValue* value, uint8_t scratch[8], const uint8_t** bytes);

// Copies bytes from plain memory into a buffer; returns the end offset or -1.
int IBuffer_CopyFromMemory(IBuffer* buffer, const void* source, int sourceLength, int sourceOffset,
                           int size, int targetOffset, bool grow, bool targetWraps, bool sourceWraps);
// The same between two plain memory blocks (no growing, no used size).
int IBuffer_CopyMemoryWrapped(void* target, int targetLength, const void* source, int sourceLength,
                              int sourceOffset, int size, int targetOffset, bool targetWraps,
                              bool sourceWraps);
