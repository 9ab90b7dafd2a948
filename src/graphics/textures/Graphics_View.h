// The drawing state of the view being drawn and of the GUI layer: the port
// scale of the views, the view's target surface, the GUI's size, scale and
// offset, and the transform between GUI and back-buffer space.
#pragma once

#include <cstdint>

#include "graphics/state/Graphics_Matrix.h"
#include "graphics/textures/ViewPort.h"

struct SDeviceTexture;

// The view being drawn (0 outside the views' pass).
extern int32_t g_ViewCurrent;
extern SDeviceTexture* g_ViewSurfaceTexture;
extern int32_t g_GUIWidth, g_GUIHeight;
extern uint8_t g_GUIMaximise;
extern float g_GUIScaleX, g_GUIScaleY;
extern float g_GUIOffsetX, g_GUIOffsetY; // 2147483648.0 = unset
extern uint8_t g_InGUIPass;
extern float g_GUIInverseMatrix[16];

void GR_ComputeGUITransform(SMatrix* view, SMatrix* inverse, float* sx, float* sy, float* ox, float* oy);
void GR_SetGUIView();
void GR_SetGUIProjection();
