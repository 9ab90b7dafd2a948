#include "base/MemoryManager.h"

#include "base/BaseHost.h"
#include "base/Console.h"
#include "base/Sanitizer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

SMemCounter g_MemLiveBytes(SMemCounter::BYTES);
SMemCounter g_MemLiveBlocks(SMemCounter::BLOCKS);

namespace {

// ---- Small-block cache ------------------------------------------------------
// Small blocks freed on a thread wait in that thread's cache, one list per
// size class, and the next allocation of the class takes one back without a
// heap call: the heap's own per-thread cache ends below 1032 bytes, which a
// 1 KB block plus its header passes, and its entry and exit checks cost as
// much again as the manager's own work. A class holds payloads up to
// 16 k - 8 bytes in an allocation of 16 k + 8 bytes, which the heap rounds to
// the same chunk as the caller's size plus the header, so nothing is wasted
// and a block grows in place up to its class's capacity (or the room it took
// when a grow last moved it). A thread gives its cached blocks back to the
// heap when it ends.
//
// Under AddressSanitizer every block goes to the heap and back at its exact
// size, so that its quarantine and bounds see each block as the caller does.
#if FW_ADDRESS_SANITIZER
constexpr bool USE_CACHE = false;
#else
constexpr bool USE_CACHE = true;
#endif
constexpr uint32_t CACHE_MAX_SIZE = 4096; // largest cached payload
// Classes 1..257 (none without the cache, which keeps each thread's record small).
constexpr uint32_t CACHE_CLASSES = USE_CACHE ? (CACHE_MAX_SIZE + 23) / 16 + 1 : 1;
constexpr uint32_t CACHE_CLASS_BYTES = 16 * 1024;              // what one class may hold

inline uint32_t ClassOf(uint32_t size) { return (size + 23) >> 4; }
inline uint32_t ClassCapacity(uint32_t k) { return 16 * k - 8; }
// The number of freed blocks a class keeps: 16 KB worth, 4 to 64 blocks.
constexpr uint16_t ClassDepth(uint32_t k)
{
    uint32_t n = CACHE_CLASS_BYTES / (16 * k + 8);
    return (uint16_t)(n < 4 ? 4 : n > 64 ? 64 : n);
}

// ---- Live counters ---------------------------------------------------------
// A locked add on every allocation and free costs more than the heap's own
// fast path, so each thread counts into its own record: only that thread
// writes it (a plain load and store of an atomic word), and a reader sums all
// records. Arithmetic is unsigned, so the int32 totals wrap instead of
// overflowing.

struct alignas(64) SThreadMemCounts {
    std::atomic<uint32_t> bytes{0};
    std::atomic<uint32_t> blocks{0};
    SThreadMemCounts* prev = nullptr;
    SThreadMemCounts* next = nullptr;
    // Freed blocks by class, linked through their first word (which
    // overwrites the size and first guard, so a cached block is no managed
    // block), and how many more each class takes.
    void* cached[CACHE_CLASSES] = {};
    uint16_t room[CACHE_CLASSES];

    SThreadMemCounts()
    {
        for (uint32_t k = 0; k < CACHE_CLASSES; ++k) room[k] = USE_CACHE ? ClassDepth(k) : 0;
    }
    void ReleaseCached()
    {
        for (uint32_t k = 0; k < CACHE_CLASSES; ++k) {
            while (void* raw = cached[k]) {
                cached[k] = *(void**)raw;
                std::free(raw);
            }
            room[k] = 0; // frees from here on go to the heap
        }
    }
};

// What exited threads counted, and changes made once a thread's own record
// is gone (frees in the last thread-exit and process-exit destructors).
std::atomic<uint32_t> s_RetiredBytes{0};
std::atomic<uint32_t> s_RetiredBlocks{0};

std::mutex s_CountsLock; // guards the list of thread records
SThreadMemCounts* s_CountsList = nullptr;

thread_local SThreadMemCounts* t_Counts = nullptr; // fast path; no init guard
thread_local bool t_CountsGone = false;

struct SThreadCountsOwner {
    SThreadMemCounts counts;
    SThreadCountsOwner()
    {
        std::lock_guard<std::mutex> guard(s_CountsLock);
        counts.next = s_CountsList;
        if (s_CountsList) s_CountsList->prev = &counts;
        s_CountsList = &counts;
    }
    ~SThreadCountsOwner()
    {
        counts.ReleaseCached();
        std::lock_guard<std::mutex> guard(s_CountsLock);
        s_RetiredBytes.fetch_add(counts.bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
        s_RetiredBlocks.fetch_add(counts.blocks.load(std::memory_order_relaxed), std::memory_order_relaxed);
        if (counts.prev) counts.prev->next = counts.next;
        else s_CountsList = counts.next;
        if (counts.next) counts.next->prev = counts.prev;
        t_Counts = nullptr;
        t_CountsGone = true;
    }
};

__attribute__((noinline)) void CountChangeSlow(uint32_t bytes, uint32_t blocks)
{
    if (!t_CountsGone) {
        static thread_local SThreadCountsOwner owner;
        t_Counts = &owner.counts;
        SThreadMemCounts* c = t_Counts;
        c->bytes.store(c->bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
        c->blocks.store(c->blocks.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
        return;
    }
    s_RetiredBytes.fetch_add(bytes, std::memory_order_relaxed);
    s_RetiredBlocks.fetch_add(blocks, std::memory_order_relaxed);
}

// Adds to the live counters; a free passes the negated values.
inline void CountChange(uint32_t bytes, uint32_t blocks)
{
    SThreadMemCounts* c = t_Counts;
    if (__builtin_expect(c != nullptr, 1)) {
        c->bytes.store(c->bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
        c->blocks.store(c->blocks.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
        return;
    }
    CountChangeSlow(bytes, blocks);
}

bool s_MemoryManagerStarted = false;

constexpr uintptr_t PAGE_SIZE_MIN = 4096;

// From this size on calloc is used for cleared blocks: it skips clearing
// memory the heap knows to be fresh from the system (zero pages).
constexpr size_t CALLOC_FROM = 128 * 1024;

inline SMemBlockHeader* HeaderOf(const void* p)
{
    return (SMemBlockHeader*)((uint8_t*)p - sizeof(SMemBlockHeader));
}

// The header checks read the 16 bytes in front of a pointer. For a managed
// block those are our header; for a block taken from the C heap directly they
// are the heap's own chunk header, which is always mapped (the heap's free()
// reads it too). Under AddressSanitizer that chunk header is a poisoned red
// zone, so these reads are exempt from its checks; they go through an
// unaligned type because inner pointers need not be aligned.
typedef uint32_t __attribute__((aligned(1), may_alias)) UnalignedWord;

__attribute__((no_sanitize("address", "undefined")))
inline uint32_t ReadWord(const void* at)
{
    return *(const UnalignedWord*)at;
}

inline bool HasGuards(const void* p)
{
    const uint8_t* h = (const uint8_t*)p - sizeof(SMemBlockHeader);
    return ReadWord(h + 4) == MEM_GUARD1 && ReadWord(h + 8) == MEM_GUARD2;
}

// Pointers too close to the bottom of the address space have no header.
inline bool CanHaveHeader(const void* p)
{
    return (uintptr_t)p >= sizeof(SMemBlockHeader) + PAGE_SIZE_MIN;
}

inline bool IsManagedBlock(const void* p)
{
    return CanHaveHeader(p) && HasGuards(p);
}

// Whether the bytes [at, at + len) can be read. Bytes on the same page as a
// pointer the caller handed us are taken as readable; only a range that
// reaches onto another page is probed, through the kernel, which reports an
// unmapped or unreadable page instead of faulting.
bool CanReadNear(const void* at, size_t len, const void* known)
{
    uintptr_t page = (uintptr_t)known & ~(PAGE_SIZE_MIN - 1);
    uintptr_t a = (uintptr_t)at;
    if ((a & ~(PAGE_SIZE_MIN - 1)) == page && ((a + len - 1) & ~(PAGE_SIZE_MIN - 1)) == page)
        return true;
    uint8_t copy[32];
    if (len > sizeof copy) return false;
    struct iovec local = {copy, len};
    struct iovec remote = {(void*)at, len};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == (ssize_t)len) return true;
    // Without the call (a sandbox may refuse it) fall back to trusting the
    // mapping, as free() itself would.
    return n < 0 && (errno == ENOSYS || errno == EPERM);
}

// An inner pointer carries a marker word right in front of it: bit 31 set,
// and in the low 31 bits a distance below 0x2000 back to the start of a
// managed block. With `probe` set, every read that leaves the pointer's own
// page is checked first (for the ownership test, which may be given any
// address).
bool IsInnerPointer(const void* p, bool probe)
{
    if (!CanHaveHeader(p)) return false;
    const uint8_t* at = (const uint8_t*)p;
    if (probe && !CanReadNear(at - 4, 4, p)) return false;
    uint32_t marker = ReadWord(at - 4);
    if ((marker & 0x80000000u) == 0) return false;
    uint32_t distance = marker & 0x7FFFFFFFu;
    if (distance >= 0x2000) return false;
    const uint8_t* start = at - distance;
    if (!CanHaveHeader(start)) return false;
    if (probe && !CanReadNear(start - sizeof(SMemBlockHeader), sizeof(SMemBlockHeader), p)) return false;
    return HasGuards(start);
}

// Large blocks (big arrays, buffers, surfaces) are freed and taken again all
// the time: an array that one event builds and drops comes back in the next.
// By default the C heap gives blocks from 128 KB on their own fresh mapping
// and hands free memory at the top of the heap back to the system, so every
// new large block faults its pages in again (a 2 MB array costs about 500
// page faults, more than building it). Keeping them in the heap instead
// (blocks below 32 MB come from the heap; up to 64 MB of free memory at its
// top stays mapped) makes a freed block's pages reusable at once.
constexpr int HEAP_MMAP_FROM = 32 * 1024 * 1024;
constexpr int HEAP_KEEP_FREE = 64 * 1024 * 1024;

// Runs before any static constructor of the runner, so that they can allocate.
struct MemoryInit {
    MemoryInit()
    {
        mallopt(M_MMAP_THRESHOLD, HEAP_MMAP_FROM);
        mallopt(M_TRIM_THRESHOLD, HEAP_KEEP_FREE);
        Memory_InstallNewHandler();
    }
};
MemoryInit s_MemoryInit __attribute__((init_priority(101)));

// ---- Blocks with a mapping of their own ---------------------------------------
// The largest blocks live in a mapping of their own instead of the heap: a
// block of HEAP_MMAP_FROM bytes or more (as the heap itself would place it),
// and a block that grows without clearing (a text appended to, a list
// filled as it grows) past TEXT_MAP_FROM. Such a block grows by moving its
// pages (mremap), never by copying its bytes, and its memory goes back to
// the system when it is freed. From 2 MB on the mapping is aligned to 2 MB
// and asks for the processor's large pages, so that writing it faults its
// memory in 2 MB at a time instead of 4 KB (a 64 MB text took 16,384
// faults, now 32). A mapping's bytes past the block's size are never
// written (sizes only grow), so they are zero when the block grows over
// them, as a cleared grow needs. The header's size keeps MAPPED_BLOCK in
// its top bit; the mapping's length follows from the size. Under
// AddressSanitizer blocks stay on the heap, as for the cache above.
#if FW_ADDRESS_SANITIZER
constexpr bool USE_MAPS = false;
#else
constexpr bool USE_MAPS = true;
#endif
constexpr uint32_t MAPPED_BLOCK = 0x80000000u;
constexpr uint32_t TEXT_MAP_FROM = 1024 * 1024;
constexpr size_t LARGE_PAGE = 2 * 1024 * 1024;

inline size_t MapLength(uint32_t size)
{
    size_t n = (size_t)size + sizeof(SMemBlockHeader);
    size_t unit = n >= LARGE_PAGE ? LARGE_PAGE : PAGE_SIZE_MIN;
    return (n + unit - 1) & ~(unit - 1);
}

// A fresh zero mapping of `length` bytes (a MapLength), aligned to its unit.
void* MapBlock(size_t length)
{
    if (length < LARGE_PAGE) {
        void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) Memory_OnOutOfMemory();
        return raw;
    }
    // One large page more than needed, then the unaligned ends cut off.
    uint8_t* raw = (uint8_t*)mmap(nullptr, length + LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == (uint8_t*)MAP_FAILED) Memory_OnOutOfMemory();
    uint8_t* at = (uint8_t*)(((uintptr_t)raw + LARGE_PAGE - 1) & ~(uintptr_t)(LARGE_PAGE - 1));
    if (at > raw) munmap(raw, (size_t)(at - raw));
    if (at + length < raw + length + LARGE_PAGE) munmap(at + length, (size_t)(raw + length + LARGE_PAGE - (at + length)));
    madvise(at, length, MADV_HUGEPAGE); // a hint: without large pages the block works the same
    return at;
}

// A mapping of `have` bytes grown to `want` (both MapLengths), its pages
// moved, not copied: extended where it is when the addresses after it are
// free, else moved into a fresh aligned mapping of the new length.
void* GrowMapping(void* raw, size_t have, size_t want)
{
    void* at = mremap(raw, have, want, 0);
    if (at != MAP_FAILED) {
        if (want >= LARGE_PAGE) madvise(at, want, MADV_HUGEPAGE);
        return at;
    }
    uint8_t* fresh = (uint8_t*)MapBlock(want);
    // The old pages replace the start of the fresh mapping.
    at = mremap(raw, have, have, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
    if (at == MAP_FAILED) Memory_OnOutOfMemory();
    return fresh;
}

inline void WriteHeader(void* raw, int32_t size)
{
    SMemBlockHeader* h = (SMemBlockHeader*)raw;
    h->size = size;
    h->guard1 = MEM_GUARD1;
    h->guard2 = MEM_GUARD2;
    h->spare = 0;
}

// Zero-fills a block's bytes, kept apart from its callers on purpose (no
// inlining, no sizes carried over from them): where the compiler
// knows a clear is at most a few kilobytes it writes a string-store
// instruction in its place, which on many processors takes several times as
// long as the library's vector loop for blocks of this size.
__attribute__((noipa)) void ClearBytes(void* at, size_t n)
{
    std::memset(at, 0, n);
}

// A chunk of class k: a cached one, or a new one from the heap.
inline void* TakeClassChunk(uint32_t k)
{
    void* raw;
    SThreadMemCounts* c = t_Counts;
    if (__builtin_expect(c != nullptr && (raw = c->cached[k]) != nullptr, 1)) {
        c->cached[k] = *(void**)raw;
        c->room[k]++;
        return raw;
    }
    raw = std::malloc(16 * k + 8);
    if (!raw) Memory_OnOutOfMemory();
    return raw;
}

} // namespace

int32_t SMemCounter::load(std::memory_order) const
{
    std::lock_guard<std::mutex> guard(s_CountsLock);
    bool bytes = m_Kind == BYTES;
    uint32_t sum = (bytes ? s_RetiredBytes : s_RetiredBlocks).load(std::memory_order_relaxed);
    for (SThreadMemCounts* c = s_CountsList; c; c = c->next)
        sum += (bytes ? c->bytes : c->blocks).load(std::memory_order_relaxed);
    return (int32_t)sum;
}

void* MemoryManager_AllocBlock(int32_t size, const char* file, int32_t line, uint8_t clear)
{
    (void)file;
    (void)line;
    if (size == 0) return nullptr;
    // A negative size asks for more than a header can record; no caller can
    // get such a block, so it ends like an exhausted heap.
    if (size < 0) Memory_OnOutOfMemory();
    void* raw;
    if (USE_CACHE && (uint32_t)size <= CACHE_MAX_SIZE) {
        raw = TakeClassChunk(ClassOf((uint32_t)size));
        if (clear) ClearBytes((uint8_t*)raw + sizeof(SMemBlockHeader), (size_t)size);
    } else if (USE_MAPS && (size_t)size + sizeof(SMemBlockHeader) >= (size_t)HEAP_MMAP_FROM) {
        // A fresh mapping is zero: cleared or not, nothing to write.
        raw = MapBlock(MapLength((uint32_t)size));
        WriteHeader(raw, (int32_t)((uint32_t)size | MAPPED_BLOCK));
        CountChange((uint32_t)size, 1);
        return (uint8_t*)raw + sizeof(SMemBlockHeader);
    } else {
        size_t n = (size_t)size + sizeof(SMemBlockHeader);
        if (clear && n >= CALLOC_FROM) {
            // Large blocks come straight from the system already zero.
            raw = std::calloc(1, n);
            if (!raw) Memory_OnOutOfMemory();
        } else {
            // Others are cheaper from the heap's per-thread cache (which
            // calloc bypasses), cleared here.
            raw = std::malloc(n);
            if (!raw) Memory_OnOutOfMemory();
            if (clear) std::memset((uint8_t*)raw + sizeof(SMemBlockHeader), 0, (size_t)size);
        }
    }
    WriteHeader(raw, size);
    CountChange((uint32_t)size, 1);
    return (uint8_t*)raw + sizeof(SMemBlockHeader);
}

void MemoryManager_FreeBlock(void* p)
{
    if (!p) return;
    if (IsManagedBlock(p)) {
        SMemBlockHeader* h = HeaderOf(p);
        if (__builtin_expect((h->spare & MEM_TEXT_HOLDERS) != 0, 0)) {
            // A shared text: this holder lets go, the others keep it. Had
            // another holder's free taken the last count in the meantime,
            // this free is the last and releases the block.
            uint32_t before = __atomic_fetch_sub(&h->spare, 1u, __ATOMIC_ACQ_REL);
            if ((before & MEM_TEXT_HOLDERS) != 0) return;
        }
        uint32_t size = (uint32_t)(h->size & 0x7FFFFFFF);
        CountChange(0u - size, 0u - 1u);
        if (USE_CACHE && size <= CACHE_MAX_SIZE) {
            SThreadMemCounts* c = t_Counts;
            uint32_t k = ClassOf(size);
            if (__builtin_expect(c != nullptr && c->room[k] != 0, 1)) {
                // The link overwrites the size and the first guard, so a
                // second free of the block is not taken for a managed one.
                c->room[k]--;
                *(void**)h = c->cached[k];
                c->cached[k] = h;
                return;
            }
        }
        if (USE_MAPS && ((uint32_t)h->size & MAPPED_BLOCK)) {
            munmap(h, MapLength(size));
            return;
        }
        // Wipe the guards so that a second free of the same block is not
        // taken for a managed block again.
        h->guard1 = 0;
        h->guard2 = 0;
        std::free(h);
        return;
    }
    if (IsInnerPointer(p, false)) return;
    // A block taken from the C heap directly may be released through here.
    std::free(p);
}

namespace {

// A block in its own mapping grows by moving pages (the new ones are zero);
// a heap block that reaches the size for one moves into a fresh mapping
// (zero past the old bytes), after which it grows without copying; null
// for a heap block that stays on the heap. Kept out of line: the small
// blocks' paths stay as short as they were.
__attribute__((noinline)) void* GrowMapped(SMemBlockHeader* h, uint32_t old, uint32_t newSize, bool clear)
{
    void* raw;
    if ((uint32_t)h->size & MAPPED_BLOCK) {
        size_t have = MapLength(old), want = MapLength(newSize);
        raw = want > have ? GrowMapping(h, have, want) : (void*)h;
        ((SMemBlockHeader*)raw)->size = (int32_t)(newSize | MAPPED_BLOCK);
    } else if (newSize >= (clear ? (uint32_t)HEAP_MMAP_FROM : TEXT_MAP_FROM)) {
        raw = MapBlock(MapLength(newSize));
        WriteHeader(raw, (int32_t)(newSize | MAPPED_BLOCK));
        ((SMemBlockHeader*)raw)->spare = h->spare;
        std::memcpy((uint8_t*)raw + sizeof(SMemBlockHeader), h + 1, old);
        h->guard1 = 0;
        h->guard2 = 0;
        std::free(h);
    } else {
        return nullptr;
    }
    CountChange(newSize - old, 0);
    return (uint8_t*)raw + sizeof(SMemBlockHeader);
}

// A resize; `clear` zeroes the grown part (and a fresh block), else the
// caller overwrites what it uses of it.
void* ResizeBlock(void* p, uint32_t newSize, const char* file, int32_t line, bool clear)
{
    if (!p) {
        if (newSize == 0) return nullptr;
        if (newSize > MEM_MAX_BLOCK) Memory_OnOutOfMemory();
        if (USE_MAPS && !clear && newSize >= TEXT_MAP_FROM) {
            // A block made by a grow that leaves its room as it is (a list
            // that grows as it is filled) starts in a mapping of its own.
            void* raw = MapBlock(MapLength(newSize));
            WriteHeader(raw, (int32_t)(newSize | MAPPED_BLOCK));
            CountChange(newSize, 1);
            return (uint8_t*)raw + sizeof(SMemBlockHeader);
        }
        return MemoryManager_AllocBlock((int32_t)newSize, file, line, clear ? 1 : 0);
    }
    if (IsManagedBlock(p)) {
        SMemBlockHeader* h = HeaderOf(p);
        uint32_t old = (uint32_t)(h->size & 0x7FFFFFFF);
        if (__builtin_expect((h->spare & MEM_TEXT_HOLDERS) != 0, 0)) {
            // Other values hold this text: the caller, who is about to
            // write, gets a copy of its own and lets go of the shared one.
            uint32_t size = newSize > old ? newSize : old;
            if (size > MEM_MAX_BLOCK) Memory_OnOutOfMemory();
            uint8_t* q = (uint8_t*)MemoryManager_AllocBlock((int32_t)size, file, line, 0);
            std::memcpy(q, p, old);
            if (clear) std::memset(q + old, 0, size - old);
            HeaderOf(q)->spare = MEM_TEXT_SHARED;
            MemoryManager_FreeBlock(p);
            return q;
        }
        // The text's length kept at its end (see MEM_TEXT_LENGTH) does not
        // survive a resize: the caller may write anything from here on.
        h->spare &= ~MEM_TEXT_LENGTH;
        if (old >= newSize) return p;
        // A size the header cannot record would give the caller a block
        // smaller than it asked for.
        if (newSize > MEM_MAX_BLOCK) Memory_OnOutOfMemory();
        uint8_t* q = (uint8_t*)p;
        if (USE_CACHE && old <= CACHE_MAX_SIZE && newSize <= ClassCapacity(ClassOf(old))) {
            // The block's class has room: it grows where it is.
            h->size = (int32_t)newSize;
            if (clear) std::memset(q + old, 0, newSize - old);
            CountChange(newSize - old, 0);
            return q;
        }
        if (USE_CACHE && newSize <= CACHE_MAX_SIZE) {
            // A block that moved here with room to spare (below) may still
            // have it: its chunk is larger than its size's class.
            if (newSize <= malloc_usable_size(h) - sizeof(SMemBlockHeader)) {
                h->size = (int32_t)newSize;
                if (clear) std::memset(q + old, 0, newSize - old);
                CountChange(newSize - old, 0);
                return q;
            }
            // A small block that grows tends to grow again (a text or table
            // appended to), so it moves to a chunk twice its new size, up to
            // the largest class, and the next grows stay in place instead of
            // copying the block each time. A chunk kept for reuse is thus at
            // most about twice its class.
            uint32_t roomy = newSize * 2 < CACHE_MAX_SIZE ? newSize * 2 : CACHE_MAX_SIZE;
            void* raw = TakeClassChunk(ClassOf(roomy));
            WriteHeader(raw, (int32_t)newSize);
            q = (uint8_t*)raw + sizeof(SMemBlockHeader);
            std::memcpy(q, p, old);
            if (clear) std::memset(q + old, 0, newSize - old);
            CountChange(newSize, 1);
            MemoryManager_FreeBlock(p);
            return q;
        }
        // (A block in a mapping of its own is at least TEXT_MAP_FROM long.)
        if (USE_MAPS && newSize >= TEXT_MAP_FROM) {
            if (void* grown = GrowMapped(h, old, newSize, clear)) return grown;
        }
        // Growing through the heap's own resize keeps the old bytes and may
        // extend the block in place; the grown tail is cleared, so the caller
        // sees exactly a fresh cleared block holding the old bytes.
        h->guard1 = 0; // the old place must not pass for a block once moved
        h->guard2 = 0;
        void* raw = std::realloc(h, (size_t)newSize + sizeof(SMemBlockHeader));
        if (!raw) Memory_OnOutOfMemory();
        WriteHeader(raw, (int32_t)newSize);
        q = (uint8_t*)raw + sizeof(SMemBlockHeader);
        if (clear) std::memset(q + old, 0, newSize - old);
        CountChange(newSize - old, 0);
        return q;
    }
    if (IsInnerPointer(p, false)) return p;
    // Resizing memory that is not ours is a programming error.
    std::abort();
}

} // namespace

void* MemoryManager_ResizeBlock(void* p, uint32_t newSize, const char* file, int32_t line)
{
    return ResizeBlock(p, newSize, file, line, true);
}

void* MemoryManager_ResizeBlockNoClear(void* p, uint32_t newSize, const char* file, int32_t line)
{
    return ResizeBlock(p, newSize, file, line, false);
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

namespace {

// A managed block starts at p (any address may be asked about: see below).
bool StartsManagedBlock(const void* p)
{
    if (!p || !CanHaveHeader(p)) return false;
    const uint8_t* h = (const uint8_t*)p - sizeof(SMemBlockHeader);
    return CanReadNear(h, sizeof(SMemBlockHeader), p) && HasGuards(p);
}

} // namespace

void MemoryManager_MarkText(void* p)
{
    if (StartsManagedBlock(p)) HeaderOf(p)->spare |= MEM_TEXT_SHARED;
}

bool MemoryManager_ShareText(void* p)
{
    if (!StartsManagedBlock(p)) return false;
    SMemBlockHeader* h = HeaderOf(p);
    uint32_t spare = __atomic_load_n(&h->spare, __ATOMIC_RELAXED);
    // A count at its limit would wrap into the flags: that holder copies.
    if (!(spare & MEM_TEXT_SHARED) || (spare & MEM_TEXT_HOLDERS) == MEM_TEXT_HOLDERS) return false;
    __atomic_fetch_add(&h->spare, 1u, __ATOMIC_RELAXED);
    return true;
}

uint32_t MemoryManager_TextState(const void* p)
{
    if (!StartsManagedBlock(p)) return 0;
    return __atomic_load_n(&HeaderOf(p)->spare, __ATOMIC_RELAXED);
}

bool MemoryManager_IsOwnBlock(const void* p)
{
    if (!p || !CanHaveHeader(p)) return false;
    // Any address may be asked about (a static text, a stack buffer, a
    // mapped file), so a header that would lie on another page is only read
    // once that page is known to be readable.
    const uint8_t* h = (const uint8_t*)p - sizeof(SMemBlockHeader);
    if (CanReadNear(h, sizeof(SMemBlockHeader), p) && HasGuards(p)) return true;
    return IsInnerPointer(p, true);
}

void MemoryManager_LogTotal()
{
    int32_t live = g_MemLiveBytes.load();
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
    // The new operator calls this handler when the heap cannot supply memory.
    // The C heap has no switch that routes a failing malloc() to it, so the
    // manager's own allocations test for null and call the handler.
    std::set_new_handler([] { Memory_OnOutOfMemory(); });
    s_MemoryManagerStarted = true;
}

void Memory_OnOutOfMemory()
{
    // Nothing here may allocate: the heap is exhausted.
    Base_FatalMessage("Out of Memory!", "Fatal Memory Error");
    std::_Exit(-1);
}
