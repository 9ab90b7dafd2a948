// What the view ports, the window and the virtual keys read of the graphics
// device, the room drawing, the application surface and the GUI layer, from
// the modules that own it.
#pragma once

#include <cstdint>

// Graphics device: the keep-aspect switch.
#include "graphics/Graphics_Display.h"
// Room drawing: the port scale, the GUI size and the GUI's inverse matrix.
#include "graphics/Graphics_Room.h"
// Drawing in back-buffer pixels, for the virtual keys.
#include "graphics/Graphics_Overlay.h"
// Room in the vertex batch.
#include "graphics/Graphics_VertexBatch.h"
// Application surface: its active byte and size.
#include "graphics/Graphics_Surface.h"
