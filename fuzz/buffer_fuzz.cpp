// Buffers made from outside bytes: the bytes as Base64 text decoded into a
// new buffer, and the bytes laid into a buffer of each kind that is then
// driven by the bytes themselves (typed reads, peeks, seeks, copies, fills,
// digests, encodes and resizes at offsets and sizes the input picks). Every
// access must stay inside the buffers whatever the offsets say.
#include "base/Buffer.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads a little-endian int32 from the input, or 0 past its end.
int32_t Take32(const uint8_t* data, size_t size, size_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = *at < size ? data[*at] : 0;
        ++*at;
        v |= (uint32_t)b << (8 * i);
    }
    return (int32_t)v;
}

// Offsets and sizes near the edges are the interesting ones: fold most of
// them into a small range around the buffer, keep a few wild.
int32_t Around(int32_t raw, int32_t size)
{
    if ((raw & 0xF) == 0) return raw;
    return (raw >> 4) % (size + 9) - 4;
}

// Sizes and seek distances the input may ask for: a few turns of the
// buffer, and never more than kReach. A growing buffer grows to whatever a
// seek past its end and a write (or a copy into it) ask, doubling, so
// without an absolute bound a few dozen steps of one input take it toward
// the largest buffer (2 GB, what a game may ask for too, but more than the
// fuzzer's memory); with it a buffer stays within some tens of megabytes.
constexpr int64_t kReach = 1 << 18;

int32_t Turns(int32_t n, int32_t size)
{
    int64_t limit = std::min<int64_t>(4 * (int64_t)size + 64, kReach);
    return n > limit ? (int32_t)(n % limit) : n;
}

void Drive(IBuffer* b, const uint8_t* data, size_t size)
{
    size_t at = 0;
    IBuffer other(16, eBuffer_Wrap, 1);
    for (int step = 0; step < 48 && at < size; ++step) {
        uint8_t op = data[at++];
        int32_t type = (int32_t)(data[at < size ? at : 0] % 14);
        ++at;
        int32_t a = Around(Take32(data, size, &at), b->GetSize());
        int32_t n = Around(Take32(data, size, &at), b->GetSize());
        SValue v{};
        switch (op % 12) {
        case 0: b->Read(type, &v); break;
        case 1: b->Peek(a, type, &v); break;
        case 2: b->Seek(type % 3, Turns(a, b->GetSize())); break;
        case 3: {
            SValue w{};
            SValue_SetReal(&w, (double)n);
            b->Poke(a, type, &w);
            b->Write(type, &w);
            SValue_Free(&w);
            break;
        }
        // A wrapping buffer digests, encodes, copies and fills as many bytes
        // as asked, turn after turn: a wild size would only make the input
        // slow (or its text larger than any block), so the sizes of these
        // stay within a few turns.
        case 4: b->MD5(&v, a, Turns(n, b->GetSize())); break;
        case 5: b->SHA1(&v, a, Turns(n, b->GetSize())); break;
        case 6: b->Base64Encode(&v, a, Turns(n, b->GetSize())); break;
        case 7: b->Copy(a, Turns(n, b->GetSize()), &other, type); break;
        case 8: other.Copy(a, Turns(n, b->GetSize()), b, type); break;
        case 9: {
            SValue w{};
            SValue_SetReal(&w, 7);
            b->Fill(a, Turns(n, b->GetSize()), type, &w, -1, true);
            break;
        }
        case 10: b->Resize(n & 0xFFF); break;
        case 11: {
            char* s = b->ReadString();
            MemoryManager_Free(s);
            break;
        }
        }
        SValue_Free(&v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size > (1u << 16)) return 0;

    // The bytes as Base64 text, into a new buffer of the table.
    {
        std::string text((const char*)data, size);
        IBuffer* b = new Buffer_Standard(0, eBuffer_Grow, 1);
        b->Base64Decode(text.c_str(), 0, -1);
        int id = BufferTable_Add(b);
        if (size > 0) Drive(BufferTable_Get(id), data + 1, size - 1);
        BufferTable_Delete(id);
    }
    // The bytes as a buffer of each kind and alignment the first byte picks.
    if (size > 0) {
        int alignment = 1 << (data[0] % 4);
        const int kinds[] = {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap, eBuffer_Fast};
        for (int kind : kinds) {
            int id = BufferTable_Create((int)size, kind, alignment);
            IBuffer* b = BufferTable_Get(id);
            std::memcpy(b->GetData(), data, size);
            Drive(b, data + 1, size - 1);
            BufferTable_Delete(id);
        }
        // Laid over the bytes themselves, not owned.
        std::string copy((const char*)data, size);
        int id = BufferTable_CreateFromData(copy.data(), (int)size, false);
        Drive(BufferTable_Get(id), data, size);
        BufferTable_Delete(id);
    }
    BufferTable_FreeAll();
    return 0;
}
