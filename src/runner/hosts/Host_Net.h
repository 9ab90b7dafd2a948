// Fills the network engine's host table from the game world.
#pragma once

// Points the network engine at the instances that take the Networking event.
void Runner_InstallNetHost();
