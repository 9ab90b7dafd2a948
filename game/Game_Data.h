// The carried game's data file, described in code: one object whose five
// events run the compiled scripts (code indices 0-4), one 960 x 540 room at
// 60 steps per second with a view and one instance, the grid sprite (an
// empty cell and four arrows) drawn here, the eighteen edge sounds and the
// background shader. The build writes it with the data-file writer and
// embeds it in the executable.
#pragma once

#include <cstdint>
#include <vector>

#include "DataFileWriter.h"

// The game's description, ready for fwpack::BuildDataFile.
fwpack::Game Game_Description();

// The pictures of the grid sprite: 5 frames of 60 x 60 RGBA pixels side by
// side (300 x 60), frame 0 an empty cell, frames 1-4 arrows right, up, left
// and down.
std::vector<uint8_t> Game_SpritePixels();
constexpr int32_t kGameCellSize = 60;
constexpr int32_t kGameSpriteFrames = 5;

// The sound of edge entry k (0-17): a short tone, 16-bit mono PCM WAV.
std::vector<uint8_t> Game_ToneWav(int32_t k);
constexpr int32_t kGameSoundCount = 18;
