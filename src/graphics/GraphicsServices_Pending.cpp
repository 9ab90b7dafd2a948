// Placeholders for the graphics engine's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "graphics/GraphicsServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK int g_ClientWidth = 0;
FW_WEAK int g_ClientHeight = 0;
FW_WEAK int g_BackBufferWidth = 640;
FW_WEAK int g_BackBufferHeight = 480;
FW_WEAK int32_t g_ResetCountdown = 0;
FW_WEAK uint32_t g_DisplayAASupport = 0;
FW_WEAK float g_FPSReal = 0.0f;
FW_WEAK int32_t g_CursorSprite = -1;
FW_WEAK int32_t g_ApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
FW_WEAK int32_t g_ViewCurrent = 0;

FW_WEAK void Window_Create(int, int) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Window_Destroy() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK const char* Window_GetCaption()
{
    FW_SERVICE_NOT_BUILT();
    return "";
}
FW_WEAK void Window_SetColour(uint32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Window_SetCursor(int) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Window_ClearViewPorts() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Window_GetDrawRect(int* left, int* top, int* right, int* bottom)
{
    FW_SERVICE_NOT_BUILT();
    if (left) *left = 0;
    if (top) *top = 0;
    if (right) *right = 0;
    if (bottom) *bottom = 0;
}
FW_WEAK int32_t Window_ViewsMouseGetX(int)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
FW_WEAK int32_t Window_ViewsMouseGetY(int)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}

FW_WEAK bool Display_SetAll(int, int, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Display_PrepareForDialog() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_ApplyPendingWindowSize() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool GR_ResetDevice()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Display_ReportFPS() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_SizeScreenToRoom() { FW_SERVICE_NOT_BUILT(); }

FW_WEAK void TexturesM_SetBuiltinTable(const void*) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_InitCircleTable() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool GR_D3D_Init(void*, int, int, uint32_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void GR_D3D_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Start_Frame()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK bool End_Frame(bool)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void DrawRoom() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Overlay_PushMarker(uint32_t, const char*) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Overlay_PopMarker() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_Clear(uint32_t) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_SetTextureInterpolation(bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool GR_GetTextureInterpolation()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void GR_BeginPixelSpace() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_EndPixelSpace() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_PrimitiveBegin(int, int) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_PrimitiveVertex(float, float) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_PrimitiveEnd() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void GR_DrawRectangleColour(float, float, float, float, uint32_t, uint32_t, uint32_t, uint32_t, bool)
{
    FW_SERVICE_NOT_BUILT();
}

FW_WEAK int Texture_LoadTXTR(const uint8_t*, uint32_t, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Texture_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Surface_Exists(int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Surface_GetWidth(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK int32_t Surface_GetHeight(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK uint32_t* Graphics_ReadScreenPixels(int, int, int, int, int* outWidth, int* outHeight)
{
    FW_SERVICE_NOT_BUILT();
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    return nullptr;
}
FW_WEAK bool write_png_file(const char*, const void*, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

FW_WEAK bool Shader_Load(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK int32_t Shader_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
FW_WEAK void Init3DFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitShaderFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexFormatFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitVertexBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void VertexBuffer_BindWriters(bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void VertexFormat_Reset() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void VertexFormat_FreeAll() { FW_SERVICE_NOT_BUILT(); }
