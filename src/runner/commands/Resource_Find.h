// Finding a resource of the game by its name, in the order that decides
// which resource wins when two kinds share a name: objects, sprites, sounds
// (both sound systems), backgrounds, paths, fonts, time lines, scripts,
// rooms, shaders. Compiled code and the named-constant lookups read it, so a
// resource hides a constant of the same name.
#pragma once

#include <cstdint>

// The resource's index; -1 when no resource has the name.
int32_t Resource_Find(const char* name);

// Makes the named-constant table consult the resources first.
void Resource_InstallFinder();
