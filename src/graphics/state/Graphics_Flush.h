// The flush of what the vertex batch holds: the pending draw is handed to the
// device and the requested render states applied. The render states, the
// matrices, the shaders and the device textures flush before they change
// what a pending draw would use; they reach the batch, which sits above them,
// through the entry it fills when its unit is set up.
#pragma once

// The batch's flush; null only in a program without the vertex batch.
extern int (*g_GraphicsFlushEntry)();

// Draws the pending batch and applies the requested render states; 0.
int GraphicsFlush();
