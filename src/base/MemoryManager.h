// The runner's memory manager: every block carries a 16-byte header in front
// of the caller's bytes so that it can be recognised, sized and counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>

struct SMemBlockHeader {
    int32_t size;      // low 31 bits: the size the caller asked for
    uint32_t guard1;   // 0xDEADC0DE
    uint32_t guard2;   // 0xBAADB00B
    uint32_t spare;    // 0, or for a script value's text: MEM_TEXT_* bits and its holders
};
static_assert(sizeof(SMemBlockHeader) == 16, "the header is four words");

constexpr uint32_t MEM_GUARD1 = 0xDEADC0DEu;
constexpr uint32_t MEM_GUARD2 = 0xBAADB00Bu;

// A block holding the text of script values is shared by every value that
// holds that text: the header's spare word marks it and counts the holders
// beyond the first. A free by one holder only drops the count; the last
// holder's free releases the block. A resize of a shared block gives the
// caller a copy of its own (the other holders keep the text they had).
constexpr uint32_t MEM_TEXT_SHARED = 0x80000000u;   // may be shared
constexpr uint32_t MEM_TEXT_LENGTH = 0x40000000u;   // its length is kept in its last 4 bytes
constexpr uint32_t MEM_TEXT_HOLDERS = 0x3FFFFFFFu;  // holders beyond the first

// A process-wide count of live managed memory. Every thread keeps its own
// share, changed without a locked instruction on the allocation path; reading
// sums the shares (and what exited threads left behind), so a read while other
// threads allocate is a snapshot, as a report needs.
class SMemCounter {
public:
    enum Kind { BYTES, BLOCKS };
    constexpr explicit SMemCounter(Kind kind) : m_Kind(kind) {}
    SMemCounter(const SMemCounter&) = delete;
    SMemCounter& operator=(const SMemCounter&) = delete;

    int32_t load(std::memory_order = std::memory_order_relaxed) const;
    operator int32_t() const { return load(); }

private:
    Kind m_Kind;
};

// The sum of the sizes of all live managed blocks, and their number.
extern SMemCounter g_MemLiveBytes;
extern SMemCounter g_MemLiveBlocks;

void* MemoryManager_AllocBlock(int32_t size, const char* file, int32_t line, uint8_t clear);
void MemoryManager_FreeBlock(void* p);
void* MemoryManager_ResizeBlock(void* p, uint32_t newSize, const char* file, int32_t line);
// The same without clearing the grown part (nor a fresh block): for callers
// that write every byte they later read, such as a text appended to. The
// grown part of a large block then stays untouched until written, so its
// pages are not faulted in twice.
void* MemoryManager_ResizeBlockNoClear(void* p, uint32_t newSize, const char* file, int32_t line);
void* MemoryManager_ResizeByRef(void** pp, uint32_t newSize, const char* file, int32_t line);
int32_t MemoryManager_BlockSize(const void* p);
// Marks a managed block as a text that values may share (nothing for null or
// a pointer that does not start a managed block).
void MemoryManager_MarkText(void* p);
// One more holder of a text block marked by MemoryManager_MarkText: true, and
// the caller now holds the same block. False for anything else (a text in
// some other memory, an unmarked block): the caller copies the text.
bool MemoryManager_ShareText(void* p);
// The spare word of the managed block starting at p: MEM_TEXT_* bits and
// the holders beyond the first (0 for anything else).
uint32_t MemoryManager_TextState(const void* p);
// The spare word of a managed block's header, for the text functions of the
// value type (which keep a text's length with it).
inline uint32_t* MemoryManager_SpareWord(void* p)
{
    return &((SMemBlockHeader*)((uint8_t*)p - sizeof(SMemBlockHeader)))->spare;
}
bool MemoryManager_IsOwnBlock(const void* p);
void MemoryManager_LogTotal();

void Memory_InstallNewHandler();
[[noreturn]] void Memory_OnOutOfMemory();

// The largest block a header can record.
constexpr uint32_t MEM_MAX_BLOCK = 0x7FFFFFFFu;

// A request as the caller computed it (any integer width) narrowed to the
// manager's 32-bit size. A negative request or one larger than a block can
// hold ends like an exhausted heap: cutting it to 32 bits would hand out a
// block smaller than the caller goes on to fill.
template <typename T>
inline uint32_t MemoryManager_RequestSize(T size)
{
    static_assert(sizeof(T) <= sizeof(uint64_t), "an integer size");
    if constexpr (static_cast<T>(-1) < static_cast<T>(0)) {
        if (size < 0) Memory_OnOutOfMemory();
    }
    if ((uint64_t)size > MEM_MAX_BLOCK) Memory_OnOutOfMemory();
    return (uint32_t)size;
}

// Call-site helpers: every allocation names its source file and line.
#define MemoryManager_Alloc(size) \
    MemoryManager_AllocBlock((int32_t)MemoryManager_RequestSize(size), __FILE__, __LINE__, 1)
#define MemoryManager_AllocNoClear(size) \
    MemoryManager_AllocBlock((int32_t)MemoryManager_RequestSize(size), __FILE__, __LINE__, 0)
#define MemoryManager_Realloc(p, size) \
    MemoryManager_ResizeBlock((p), MemoryManager_RequestSize(size), __FILE__, __LINE__)
#define MemoryManager_ReallocNoClear(p, size) \
    MemoryManager_ResizeBlockNoClear((p), MemoryManager_RequestSize(size), __FILE__, __LINE__)
#define MemoryManager_Free(p) MemoryManager_FreeBlock(p)

// Copies a terminated text into a new managed block (null for null).
char* MemoryManager_StrDup(const char* s, const char* file, int32_t line);
#define MemStrDup(s) MemoryManager_StrDup((s), __FILE__, __LINE__)
