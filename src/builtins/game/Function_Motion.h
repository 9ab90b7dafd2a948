// The motion, path-following and motion-planning built-ins.
#pragma once

// Registers them: the first share of the game group (InitGameFunctions
// calls it first).
void InitMotionFunctions();
