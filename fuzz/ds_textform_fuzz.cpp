// Feeds arbitrary texts to the container text-form readers (stack, queue,
// list, priority queue, grid and map). Every count in a text is checked
// before anything is allocated, so no input may read outside its bytes,
// allocate more than the text could describe, or recurse without end. A
// text that reads is written again, read back and written once more: the
// two writes must agree.
//
// First byte: bits 0-2 the container, bit 3 the legacy record form, bit 4
// "the rest is the raw record" (turned into hex here, which lets the fuzzer
// work on the record's bytes); otherwise the rest is the text itself.
#include "base/Console.h"
#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Map.h"
#include "base/DS_Priority.h"
#include "base/DS_Queue.h"
#include "base/DS_Stack.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string WrittenText(const SValue& v) { return v.kind == VALUE_STRING && v.str ? v.str : ""; }

template <typename C, typename Read>
void RoundTrip(C& first, C& second, Read read)
{
    if (!read(first)) return;
    SValue a = SValue_Real(0), b = SValue_Real(0);
    first.WriteToString(&a);
    std::string text = WrittenText(a);
    if (!read(second, text.c_str())) abort(); // what we wrote must read
    second.WriteToString(&b);
    if (WrittenText(b) != text) abort();
    SValue_Free(&a);
    SValue_Free(&b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    if (size < 1 || size > (1u << 18)) return 0;
    uint8_t selector = data[0];
    bool legacy = (selector & 8) != 0;
    std::string text;
    if (selector & 16) {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 1; i < size; ++i) {
            text += digits[data[i] >> 4];
            text += digits[data[i] & 15];
        }
    } else {
        text.assign((const char*)data + 1, size - 1);
        text = text.c_str(); // up to the first NUL, as a script string is
    }
    const char* t = text.c_str();

    // The re-read of a written text always uses the current record form.
    auto reader = [&](auto& c, const char* other = nullptr) {
        return other ? c.ReadFromString(other, false) : c.ReadFromString(t, legacy);
    };
    switch (selector & 7) {
    case 0: {
        CDS_Stack a, b;
        RoundTrip(a, b, reader);
        break;
    }
    case 1: {
        CDS_Queue a, b;
        RoundTrip(a, b, reader);
        break;
    }
    case 2: {
        CDS_List a, b;
        RoundTrip(a, b, reader);
        break;
    }
    case 3: {
        CDS_Priority a, b;
        RoundTrip(a, b, reader);
        break;
    }
    case 4: {
        CDS_Grid a(0, 0), b(0, 0);
        RoundTrip(a, b, reader);
        break;
    }
    default: {
        CDS_Map a(16), b(16);
        auto mapReader = [&](CDS_Map& m, const char* other = nullptr) { return m.ReadFromString(other ? other : t); };
        RoundTrip(a, b, mapReader);
        break;
    }
    }
    return 0;
}
