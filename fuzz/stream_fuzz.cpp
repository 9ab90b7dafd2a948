// Feeds arbitrary bytes to the byte stream: the typed readers, the hex text
// form and the inflate of a length-prefixed block. Every read must stay
// inside the stream, whatever the bytes and positions say.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Stream.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size > (1u << 20)) return 0;

    // Inflate: a u32 length, then the compressed bytes.
    {
        CStream src((int32_t)size);
        if (size) std::memcpy(src.GetData(), data, size);
        if (CStream* out = ZDecompressStream(&src)) Stream_Delete(out);
    }
    // The same bytes as a raw zlib stream.
    {
        CStream src((int32_t)size);
        if (size) std::memcpy(src.GetData(), data, size);
        CStream dest(0);
        Stream_Inflate(&src, &dest);
    }
    // Typed reads driven by the bytes themselves: each step's first byte
    // picks the operation, which may also move the position anywhere.
    {
        CStream s((int32_t)size);
        if (size) std::memcpy(s.GetData(), data, size);
        for (int step = 0; step < 64 && s.GetPosition() < s.GetSize(); ++step) {
            uint8_t op = 0;
            s.Read(&op, 1);
            switch (op % 8) {
            case 0: (void)s.ReadInteger(); break;
            case 1: (void)s.ReadReal(); break;
            case 2: {
                char* text = nullptr;
                s.ReadString(&text);
                MemoryManager_Free(text);
                break;
            }
            case 3: {
                char buf[256];
                s.Read(buf, op);
                break;
            }
            case 4: s.Seek((int64_t)(int8_t)op * 3, op % 3); break;
            case 5: {
                CStream view(0);
                view.CopyFrom(&s, op, true);
                view.SetPosition(0);
                (void)view.ReadInteger();
                break;
            }
            case 6: {
                char* hex = nullptr;
                s.ToHexString(&hex);
                CStream back(0);
                back.FromHexString(hex);
                MemoryManager_Free(hex);
                break;
            }
            default: s.WriteInteger(op); break;
            }
        }
    }
    // The input as hex text.
    {
        std::string text((const char*)data, size);
        CStream s(0);
        s.FromHexString(text.c_str());
        char* hex = nullptr;
        s.SetPosition(s.GetSize());
        s.ToHexString(&hex);
        MemoryManager_Free(hex);
    }
    return 0;
}
