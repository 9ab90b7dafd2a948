// Start-up's registration of every built-in family, and the registrations
// that gather built-ins of more than one area into one family of its order.
#include "builtins/Register.h"

#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_File.h"
#include "builtins/core/Function_Json.h"
#include "builtins/core/Function_String.h"
#include "builtins/core/Function_Zip.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "builtins/net/Function_Http.h"
#include "runner/files/Score.h"

// The math group: the math, kind and array built-ins, then the string
// built-ins, then the geometry ones of the math file.
void InitMathFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Math, {&g_ArrayBindings, &g_MathBindings, &g_TypeBindings});
    String_RegisterFunctions();
    Builtins_RegisterGroup(EBuiltinGroup::MathGeometry, {&g_MathBindings});
}

// Every family of the drawing built-ins, in its fixed order.
void InitGraphicsFunctions()
{
    InitDisplayFunctions();
    InitDrawStateFunctions();
    InitTextureTextFunctions();
    InitSpriteDrawFunctions();
    InitBackgroundDrawFunctions();
    InitSurfaceFunctions();
    InitTileFunctions();
    InitSkeletonFunctions();
    InitSwfAAFunctions();
}

// The file group: the handle, file-system, ini, HTTP, JSON and zip built-ins,
// in this order (it fixes their function ids).
void InitFileFunctions()
{
    File_ResetBinaryFileSlots();
    File_ResetTextFileSlots();
    File_RegisterHandleFunctions();
    File_RegisterSystemFunctions();
    File_RegisterIniFunctions();
    File_RegisterHttpFunctions();
    File_RegisterJsonFunctions();
    File_RegisterZipFunctions();
}

// Every family of built-in functions, with the high-score table loaded
// first. This order fixes each function's id.
void Builtins_RegisterAll()
{
    g_DebugConsole->Output("HighScore..");
    Score_Load();
    g_DebugConsole->Output("Game..");
    InitGameFunctions();
    g_DebugConsole->Output("Math..");
    InitMathFunctions();
    g_DebugConsole->Output("Graphic..");
    InitGraphicsFunctions();
    g_DebugConsole->Output("Action..");
    InitActionFunctions();
    g_DebugConsole->Output("File..");
    InitFileFunctions();
    g_DebugConsole->Output("Resource..");
    InitResourceFunctions();
    g_DebugConsole->Output("Interaction..");
    InitInteractionFunctions();
    g_DebugConsole->Output("3D..");
    Init3DFunctions();
    g_DebugConsole->Output("Particle..");
    InitParticleFunctions();
    g_DebugConsole->Output("Misc..");
    InitMiscFunctions();
    g_DebugConsole->Output("DS..");
    InitDSFunctions();
    g_DebugConsole->Output("Sound..");
    InitSoundFunctions();
    g_DebugConsole->Output("Physics..");
    InitPhysicsFunctions();
    g_DebugConsole->Output("Gamepad..");
    InitGamepadFunctions();
    g_DebugConsole->Output("Buffers..");
    InitBufferFunctions();
    InitVertexBufferFunctions();
    g_DebugConsole->Output("Networking..");
    Net_InitFunctions();
    g_DebugConsole->Output("Shaders..");
    InitShaderFunctions();
    InitVertexFormatFunctions();
    Steam_InitFunctions();
    InitPushFunctions();
    g_DebugConsole->Output("Zuzo..");
    InitZuzoFunctions();
    InitWin8Functions();
    g_DebugConsole->Output("Fini\n");
}
