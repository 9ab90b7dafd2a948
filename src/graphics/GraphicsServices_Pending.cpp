// Placeholders for the graphics engine's services until it is built. Each
// logs that it is not built and answers with a failure or neutral value.
#include "graphics/GraphicsServices.h"

#include "base/Service.h"

int g_ClientWidth = 0;
int g_ClientHeight = 0;
int g_BackBufferWidth = 640;
int g_BackBufferHeight = 480;
int32_t g_ResetCountdown = 0;
uint32_t g_DisplayAASupport = 0;
float g_FPSReal = 0.0f;
int32_t g_CursorSprite = -1;
int32_t g_ApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
int32_t g_ViewCurrent = 0;

void Window_Create(int, int) { FW_SERVICE_NOT_BUILT(); }
void Window_Destroy() { FW_SERVICE_NOT_BUILT(); }
const char* Window_GetCaption()
{
    FW_SERVICE_NOT_BUILT();
    return "";
}
void Window_SetColour(uint32_t) { FW_SERVICE_NOT_BUILT(); }
void Window_SetCursor(int) { FW_SERVICE_NOT_BUILT(); }
void Window_ClearViewPorts() { FW_SERVICE_NOT_BUILT(); }
void Window_GetDrawRect(int* left, int* top, int* right, int* bottom)
{
    FW_SERVICE_NOT_BUILT();
    if (left) *left = 0;
    if (top) *top = 0;
    if (right) *right = 0;
    if (bottom) *bottom = 0;
}
int32_t Window_ViewsMouseGetX(int)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
int32_t Window_ViewsMouseGetY(int)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}

bool Display_SetAll(int, int, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void Display_PrepareForDialog() { FW_SERVICE_NOT_BUILT(); }
void GR_ApplyPendingWindowSize() { FW_SERVICE_NOT_BUILT(); }
bool GR_ResetDevice()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void Display_ReportFPS() { FW_SERVICE_NOT_BUILT(); }
void GR_SizeScreenToRoom() { FW_SERVICE_NOT_BUILT(); }

void TexturesM_SetBuiltinTable(const void*) { FW_SERVICE_NOT_BUILT(); }
void GR_InitCircleTable() { FW_SERVICE_NOT_BUILT(); }
bool GR_D3D_Init(void*, int, int, uint32_t)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void GR_D3D_Shutdown() { FW_SERVICE_NOT_BUILT(); }
bool Start_Frame()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
bool End_Frame(bool)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void DrawRoom() { FW_SERVICE_NOT_BUILT(); }
void Overlay_PushMarker(uint32_t, const char*) { FW_SERVICE_NOT_BUILT(); }
void Overlay_PopMarker() { FW_SERVICE_NOT_BUILT(); }
void GR_Clear(uint32_t) { FW_SERVICE_NOT_BUILT(); }
void GR_SetTextureInterpolation(bool) { FW_SERVICE_NOT_BUILT(); }
bool GR_GetTextureInterpolation()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void GR_BeginPixelSpace() { FW_SERVICE_NOT_BUILT(); }
void GR_EndPixelSpace() { FW_SERVICE_NOT_BUILT(); }
void GR_PrimitiveBegin(int, int) { FW_SERVICE_NOT_BUILT(); }
void GR_PrimitiveVertex(float, float) { FW_SERVICE_NOT_BUILT(); }
void GR_PrimitiveEnd() { FW_SERVICE_NOT_BUILT(); }
void GR_DrawRectangleColour(float, float, float, float, uint32_t, uint32_t, uint32_t, uint32_t, bool)
{
    FW_SERVICE_NOT_BUILT();
}

int Texture_LoadTXTR(const uint8_t*, uint32_t, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
void Texture_Shutdown() { FW_SERVICE_NOT_BUILT(); }
bool Surface_Exists(int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
int32_t Surface_GetWidth(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
int32_t Surface_GetHeight(int)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
uint32_t* Graphics_ReadScreenPixels(int, int, int, int, int* outWidth, int* outHeight)
{
    FW_SERVICE_NOT_BUILT();
    if (outWidth) *outWidth = 0;
    if (outHeight) *outHeight = 0;
    return nullptr;
}
bool write_png_file(const char*, const void*, int, int)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

bool Shader_Load(const uint8_t*, uint32_t, const uint8_t*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
int32_t Shader_Find(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}
void Init3DFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitShaderFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitVertexFormatFunctions() { FW_SERVICE_NOT_BUILT(); }
void InitVertexBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
void VertexBuffer_BindWriters(bool) { FW_SERVICE_NOT_BUILT(); }
void VertexFormat_Reset() { FW_SERVICE_NOT_BUILT(); }
void VertexFormat_FreeAll() { FW_SERVICE_NOT_BUILT(); }
