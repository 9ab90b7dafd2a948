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
    uint32_t spare;    // 0
};
static_assert(sizeof(SMemBlockHeader) == 16, "the header is four words");

constexpr uint32_t MEM_GUARD1 = 0xDEADC0DEu;
constexpr uint32_t MEM_GUARD2 = 0xBAADB00Bu;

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
void* MemoryManager_ResizeByRef(void** pp, uint32_t newSize, const char* file, int32_t line);
int32_t MemoryManager_BlockSize(const void* p);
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
#define MemoryManager_Free(p) MemoryManager_FreeBlock(p)

// Copies a terminated text into a new managed block (null for null).
char* MemoryManager_StrDup(const char* s, const char* file, int32_t line);
#define MemStrDup(s) MemoryManager_StrDup((s), __FILE__, __LINE__)
