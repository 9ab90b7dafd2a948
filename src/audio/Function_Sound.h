// The sound group of built-in script functions.
#pragma once

// Registers the whole group: the audio engine's audio_ functions and the
// legacy sound_, cd_ and MCI functions.
void InitSoundFunctions();
