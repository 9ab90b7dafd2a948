// Services the start-up, shutdown and frame call that belong to modules of
// other subsystems and have no declaration elsewhere yet.
#pragma once

#include <cstdint>

// Graphics and assets.
void Background_InitTextures();
void Sprite_InitTextures();
void Font_InitTextures();
void Sprite_Shutdown();
void Background_Shutdown();
void Font_Shutdown();
void Text_Shutdown();
void Text_ResetState();
// Script engine and extensions.
bool Extension_Prepare();
bool Extension_RunInit();
bool Extension_RunFinal();
bool Library_RunInitCode();
void Library_FreeInitCode();
// Game-level services.
// Registration of the graphics built-ins.
void InitGraphicsFunctions();
void Score_Load();
void Score_Save();
void Score_CreateForm();
void InitGamepadFunctions();
// Physics: one update of a room's world at the room speed.
void Physics_UpdateWorld(void* world, int32_t roomSpeed, bool anyOnPath);
