#include "base/MemoryManager.h"

#include "base/Console.h"
#include "platform/MessageBox.h"

#include <cstdlib>
#include <cstring>
#include <new>

std::atomic<int32_t> g_MemLiveBytes{0};
std::atomic<int32_t> g_MemLiveBlocks{0};

namespace {

bool g_MemoryManagerStarted = false;

// The header check reads the 16 bytes in front of a pointer. For a managed
// block those are our header; for a block taken from the C heap directly they
// are the heap's own chunk header, which is always mapped. The sanitizer's
// red zone lies there too, so these reads are exempt from its checks.
__attribute__((no_sanitize("address")))
inline SMemBlockHeader* HeaderOf(const void* p)
{
    return (SMemBlockHeader*)((uint8_t*)p - sizeof(SMemBlockHeader));
}

__attribute__((no_sanitize("address")))
inline bool HasGuards(const SMemBlockHeader* h)
{
    return h->guard1 == MEM_GUARD1 && h->guard2 == MEM_GUARD2;
}

// A managed block always starts 16 bytes into a heap allocation, so the words
// in front of any pointer we are handed were written either by us or by the
// heap. Pointers too close to the bottom of the address space have no header.
inline bool CanHaveHeader(const void* p)
{
    return (uintptr_t)p >= sizeof(SMemBlockHeader) + 4096;
}

bool IsManagedBlock(const void* p)
{
    return CanHaveHeader(p) && HasGuards(HeaderOf(p));
}

// An inner pointer carries a marker word right in front of it: bit 31 set,
// and in the low 31 bits the distance back to the start of a managed block.
__attribute__((no_sanitize("address")))
bool IsInnerPointer(const void* p)
{
    if (!CanHaveHeader(p)) return false;
    uint32_t marker;
    std::memcpy(&marker, (const uint8_t*)p - 4, 4);
    if ((marker & 0x80000000u) == 0) return false;
    uint32_t distance = marker & 0x7FFFFFFFu;
    if (distance >= 0x2000) return false;
    const uint8_t* start = (const uint8_t*)p - distance;
    return CanHaveHeader(start) && HasGuards(HeaderOf(start));
}

// Runs before any static constructor of the runner, so that they can allocate.
struct MemoryInit {
    MemoryInit() { Memory_InstallNewHandler(); }
};
MemoryInit g_MemoryInit __attribute__((init_priority(101)));

} // namespace

void* MemoryManager_AllocBlock(int32_t size, const char* file, int32_t line, uint8_t clear)
{
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    size_t n = (size_t)(uint32_t)(size & 0x7FFFFFFF) + sizeof(SMemBlockHeader);
    void* raw = clear ? std::calloc(1, n) : std::malloc(n);
    if (!raw) Memory_OnOutOfMemory();
    SMemBlockHeader* h = (SMemBlockHeader*)raw;
    h->size = size;
    h->guard1 = MEM_GUARD1;
    h->guard2 = MEM_GUARD2;
    h->spare = 0;
    g_MemLiveBytes.fetch_add(size & 0x7FFFFFFF, std::memory_order_relaxed);
    g_MemLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

void MemoryManager_FreeBlock(void* p)
{
    if (!p) return;
    if (IsManagedBlock(p)) {
        SMemBlockHeader* h = HeaderOf(p);
        g_MemLiveBytes.fetch_sub(h->size & 0x7FFFFFFF, std::memory_order_relaxed);
        g_MemLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
        // Wipe the guards so that a second free of the same block is not
        // taken for a managed block again.
        h->guard1 = 0;
        h->guard2 = 0;
        std::free(h);
        return;
    }
    if (IsInnerPointer(p)) return;
    std::free(p);
}

void* MemoryManager_ResizeBlock(void* p, uint32_t newSize, const char* file, int32_t line)
{
    if (!p) {
        if (newSize == 0) return nullptr;
        return MemoryManager_AllocBlock((int32_t)newSize, file, line, 1);
    }
    if (IsManagedBlock(p)) {
        uint32_t old = (uint32_t)(HeaderOf(p)->size & 0x7FFFFFFF);
        if (old >= newSize) return p;
        void* q = MemoryManager_AllocBlock((int32_t)newSize, file, line, 1);
        std::memcpy(q, p, old);
        MemoryManager_FreeBlock(p);
        return q;
    }
    if (IsInnerPointer(p)) return p;
    // Resizing memory that is not ours is a programming error.
    std::abort();
}

void* MemoryManager_ResizeByRef(void** pp, uint32_t newSize, const char* file, int32_t line)
{
    *pp = MemoryManager_ResizeBlock(*pp, newSize, file, line);
    return *pp;
}

int32_t MemoryManager_BlockSize(const void* p)
{
    if (!p) return 0;
    return HeaderOf(p)->size & 0x7FFFFFFF;
}

bool MemoryManager_IsOwnBlock(const void* p)
{
    if (!p) return false;
    return IsManagedBlock(p) || IsInnerPointer(p);
}

void MemoryManager_LogTotal()
{
    int32_t live = g_MemLiveBytes.load(std::memory_order_relaxed);
    g_DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", live, (unsigned long)(uint32_t)live);
}

char* MemoryManager_StrDup(const char* s, const char* file, int32_t line)
{
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* d = (char*)MemoryManager_AllocBlock((int32_t)n, file, line, 0);
    std::memcpy(d, s, n);
    return d;
}

void Memory_InstallNewHandler()
{
    std::set_new_handler([] { Memory_OnOutOfMemory(); });
    g_MemoryManagerStarted = true;
}

void Memory_OnOutOfMemory()
{
    // Nothing here may allocate: the heap is exhausted.
    Platform_FatalMessageBox("Out of Memory!", "Fatal Memory Error");
    std::_Exit(-1);
}
