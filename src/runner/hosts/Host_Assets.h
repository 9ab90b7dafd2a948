// Fills the asset engine's host table from the game world.
#pragma once

// Points the asset engine at the HTTP client (web loads of sprites and
// backgrounds), the room in play (its speed times skeleton animations) and
// the instances' own skeletons.
void Runner_InstallAssetHost();
