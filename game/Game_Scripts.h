// The five event scripts of the carried game's one object, compiled into the
// executable; the link record's script table names them by code index.
#pragma once

#include "base/Value.h"

class CInstance;

// Code index 0: Create; 1: Alarm 1; 2: Alarm 0; 3: Step; 4: Draw.
void Game_Object_Create(CInstance* self, CInstance* other);
void Game_Object_Alarm1(CInstance* self, CInstance* other);
void Game_Object_Alarm0(CInstance* self, CInstance* other);
void Game_Object_Step(CInstance* self, CInstance* other);
void Game_Object_Draw(CInstance* self, CInstance* other);

// Each script's result value: it receives the result of every built-in call
// whose result the script does not keep, holds undefined before the first
// call and is released when the process exits.
enum eGameScript { GS_CREATE, GS_ALARM1, GS_ALARM0, GS_STEP, GS_DRAW, GS_COUNT };
SValue* Game_ScriptResult(eGameScript script);
