// The game world's side of the script engine's host table.
#pragma once

// Fills g_ScriptHost (script/ScriptHost.h) with the world's instances,
// objects, rooms and target variables.
void Runner_InstallScriptHost();
