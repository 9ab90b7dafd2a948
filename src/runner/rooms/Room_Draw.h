// Drawing one whole frame of the game: the pre-draw events, the room once per
// visible view (or once for the whole room), the post-draw events, the
// application surface on the back buffer, the GUI events in a screen-sized
// space and the cursor sprite. Also the per-frame view update (views follow
// their object) and the screen sizing at room start. The view and GUI state
// it draws with is in graphics/Graphics_View.h.
#pragma once

#include <cstdint>

#include "graphics/state/Graphics_Matrix.h"
#include "graphics/textures/Graphics_View.h"

void DrawRoom();
// True while DrawRoom is under way (from its draw events and what they call).
bool GR_IsDrawingRoom();
void DrawTheRoom(const SIntRect& bounds);
void GR_UpdateViews();
void GR_SizeScreenToRoom();
void GR_DispatchDrawEvent(const SIntRect& bounds, int type, int subtype);
bool GR_DispatchDrawEventClear(const SIntRect& bounds, int type, int subtype, bool clear);
