// Every registration start-up runs: the families of built-in functions, the
// platform's constants and the built-in variables. Each family registers its
// groups of the ordered list (Builtin_Order.inc), which fixes each function's
// id; the order of the variable registrations fixes each variable's slot.
#pragma once

// Registers every family below in start-up's order, with the high-score
// table loaded first (start-up's loader host calls it).
void Builtins_RegisterAll();

// The built-in function families, in start-up's order.
void InitGameFunctions();
void InitMathFunctions();
void InitGraphicsFunctions();
void InitActionFunctions();
void InitFileFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void Init3DFunctions();
void InitParticleFunctions();
void InitMiscFunctions();
void InitDSFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
void InitBufferFunctions();
void InitVertexBufferFunctions();
void Net_InitFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
// Starts Steam when the game has a Steam id, then registers the steam_
// built-ins whether or not it started.
void Steam_InitFunctions();
void InitPushFunctions();
void InitZuzoFunctions();
void InitWin8Functions();

// Error checking on or off: binds the checked or the fast unchecked handlers
// of the ds_grid accessors and of the vertex writers.
void DS_SelectGridAccessors(bool checked);
void VertexBuffer_BindWriters(bool checked);
// Both of them at once.
void Main_SetErrorChecking(bool checked);

// The platform's constants, entered right after the built-in constants.
void InitZuzoConstants();

// The built-in variables. Variable_InitBuiltIns clears the table, then
// registers the instance variables (slots 0..83) and the game variables
// (from slot 84); the game variables end with the platform's six, which
// InitZuzoVariables registers.
void Variable_InitBuiltIns();
void Variable_RegisterInstanceVars();
void Variable_RegisterGlobalVars();
// The parts of the instance variables' registration, in slot order: the
// instance's own (x, y, speed, alarm[], ...), then the physics ones (phy_*).
void Variable_RegisterInstanceVarsOwn();
void Variable_RegisterPhysicsVars();
void InitZuzoVariables();
