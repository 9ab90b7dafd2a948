#pragma once
// What a test can measure in the build it runs in.

#if defined(FW_SANITIZE)
// Under the sanitizer every block carries red zones and freed blocks wait in a quarantine, so a
// process's peak memory says nothing of the runner's own: there only the results are checked.
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif

#if defined(FW_SANITIZE)
// Freed blocks are poisoned: a test may not look into one.
inline constexpr bool kFreedBlocksReadable = false;
#else
// A freed small block waits in the memory manager's own cache, its bytes
// past the header as they were left: a test may look at what a free left.
inline constexpr bool kFreedBlocksReadable = true;
#endif
