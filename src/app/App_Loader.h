// Which reader reads which chunk of the game's files: one table per walk of
// the loader (runner/files/Runner_Load.h), which start-up hands to the loader
// through its host table.
#pragma once

#include <cstdint>

#include "runner/files/Runner_Load.h"

// The reader of tag (4 bytes) in walk, or null when that walk does not know
// the tag. Start-up installs it as g_LoaderHost.chunkReader.
const SChunkReader* App_ChunkReader(EChunkWalk walk, const uint8_t* tag);
