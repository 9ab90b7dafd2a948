// Fills the audio engine's host table from the game world.
#pragma once

// Points the audio engine at the room in play (its speed times fades).
void Runner_InstallAudioHost();
