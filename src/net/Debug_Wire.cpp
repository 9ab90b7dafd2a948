// The debugger link's encodings (see Debug_Wire.h).
#include "net/Debug_Wire.h"

#include <cstring>

#include "base/Buffer.h"
#include "base/MemoryManager.h"
#include "base/Value.h"
#include "net/zzSocket.h"

namespace {

// Every typed write goes through here: the value is held as a real and the buffer's typed Write
// converts it, so a u32 passes through a double, which holds any 32-bit value exactly.
void Put(IBuffer* b, int type, double value)
{
    SValue v = SValue_Real(value);
    b->Write(type, &v);
}

} // namespace

bool Debug_ReadRaw(IBuffer* request, void* out, int32_t n)
{
    int32_t at = request->GetPosition();
    // The sum is taken in 64 bits so that a position near INT32_MAX plus n cannot wrap and pass
    // the check.
    if (at < 0 || n < 0 || (int64_t)at + n > request->GetSize()) {
        // Moving to the end makes every later read on this request fail too, so the reads after a
        // short one give zeros.
        request->SetPosition(request->GetSize());
        std::memset(out, 0, (size_t)(n > 0 ? n : 0));
        return false;
    }
    std::memcpy(out, request->GetData() + at, (size_t)n);
    request->SetPosition(at + n);
    return true;
}

uint32_t Debug_ReadU32(IBuffer* request)
{
    uint8_t b[4];
    Debug_ReadRaw(request, b, 4);
    return Net_ReadU32(b);
}

int32_t Debug_ReadS32(IBuffer* request) { return (int32_t)Debug_ReadU32(request); }

uint64_t Debug_ReadU64(IBuffer* request)
{
    // Low word first, then high, the order Debug_WriteU64 writes them.
    uint64_t low = Debug_ReadU32(request);
    uint64_t high = Debug_ReadU32(request);
    return low | (high << 32);
}

double Debug_ReadF64(IBuffer* request)
{
    uint64_t bits = Debug_ReadU64(request);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

char* Debug_ReadBytes(IBuffer* request)
{
    uint32_t length = Debug_ReadU32(request);
    int32_t left = request->GetSize() - request->GetPosition();
    if (left < 0) left = 0;
    // Clamping makes the read below always succeed: a length of 1000 with 10 bytes left allocates
    // 11, reads 10 and ends the text with a NUL.
    if (length > (uint32_t)left) length = (uint32_t)left; // never past the request
    char* text = (char*)MemoryManager_Alloc(length + 1);
    Debug_ReadRaw(request, text, (int32_t)length);
    text[length] = '\0';
    return text;
}

void Debug_WriteU32(IBuffer* reply, uint32_t value) { Put(reply, eBuffer_U32, value); }
void Debug_WriteS32(IBuffer* reply, int32_t value) { Put(reply, eBuffer_S32, value); }
void Debug_WriteF32(IBuffer* reply, double value) { Put(reply, eBuffer_F32, value); }
void Debug_WriteF64(IBuffer* reply, double value) { Put(reply, eBuffer_F64, value); }
void Debug_WriteU64(IBuffer* reply, uint64_t value)
{
    Debug_WriteU32(reply, (uint32_t)value);
    Debug_WriteU32(reply, (uint32_t)(value >> 32));
}

void Debug_WriteString(IBuffer* reply, const char* text)
{
    if (text == nullptr) text = "<null>";
    uint32_t length = (uint32_t)std::strlen(text);
    // The length sent counts the NUL: "abc" goes out as 4, then a, b, c, NUL.
    Debug_WriteU32(reply, length + 1);
    reply->WriteBytes(text, 1, (int)length + 1);
}

void Debug_WriteBytesPadded(IBuffer* reply, const uint8_t* bytes, int32_t length)
{
    if (length < 0) length = 0;
    Debug_WriteU32(reply, (uint32_t)length);
    if (length > 0) reply->WriteBytes(bytes, 1, length);
    static const uint8_t zeros[4] = {};
    // For length 5, 5&3 is 1 and (4-1)&3 is 3 zeros; for length 8, (4-0)&3 is 0, so no padding.
    int32_t pad = (4 - (length & 3)) & 3;
    if (pad) reply->WriteBytes(zeros, 1, pad);
}
