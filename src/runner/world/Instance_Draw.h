// What the room drawing draws of an instance without a draw event, and the
// drawing of an instance's own skeleton (which performs its animation-update
// event first).
#pragma once

#include <cstdint>

class CInstance;

// The instance's sprite at its image index, position, scales, angle, blend
// and alpha (a skeleton sprite shows the instance's own skeleton); false
// when its sprite does not exist.
bool Sprite_DrawForInstance(CInstance* instance);
// Draws the instance's own skeleton posed at the frame and transform, after
// its animation-update event (which may replace the skeleton: nothing is
// drawn then). False when the instance has no skeleton (its sprite is not a
// valid skeleton sprite); true otherwise, drawn or not.
bool Skeleton_DrawInstance(CInstance* instance, int32_t frame, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha);
