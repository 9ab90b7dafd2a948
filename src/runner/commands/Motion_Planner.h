// Step-by-step motion planning: the linear planner (straight at the goal)
// and the potential-field planner (at the goal, turning aside by growing
// angles when the way is blocked). The step functions move the instance;
// the path functions simulate the steps, record the positions into a path
// and put the instance back where it was.
//
// What blocks the way: with an object (or instance id) other than -3, that
// object's instances; with -3, every instance when `all` is set, else the
// solid ones.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Whether the instance placed at (x, y) meets nothing that blocks it.
bool Motion_IsFree(CInstance* inst, float x, float y, int32_t object, bool all);
// One step of at most `step` towards the goal; true when the goal was within
// one step (the instance stays in place when the target is blocked).
bool Motion_LinearStep(CInstance* inst, float gx, float gy, float step, int32_t object, bool all);
// The straight way to the goal recorded into the path; true when it reaches
// the goal. False at once without a path or with a step of 0 or less.
bool Motion_LinearPath(CInstance* inst, CPath* path, float gx, float gy, float step, int32_t object, bool all);
// Turns the instance to heading h and moves it one step when the heading is
// within the maximum rotation and both the look-ahead point and the step
// point are free.
bool Motion_TryHeading(CInstance* inst, float h, float step, int32_t object, bool all);
bool Motion_PotentialStep(CInstance* inst, float gx, float gy, float step, int32_t object, bool all);
// The potential-field way to the goal recorded into the path; false without
// a path, with a factor below 1, a step of 0 or less, when the way grows
// longer than the straight distance times the factor, or when the instance
// makes no headway for more than 100 steps.
bool Motion_PotentialPath(CInstance* inst, CPath* path, float gx, float gy, float step, float factor,
                          int32_t object, bool all);
