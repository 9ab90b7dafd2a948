// What the room drawing draws of an instance without a draw event.
#pragma once

class CInstance;

// The instance's sprite at its image index, position, scales, angle, blend
// and alpha (a skeleton sprite shows the instance's own skeleton); false
// when its sprite does not exist.
bool Sprite_DrawForInstance(CInstance* instance);
