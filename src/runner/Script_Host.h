// The game world's side of the script engine's host table.
#pragma once

// Fills g_ScriptHost (script/ScriptHost.h) with the world's instances,
// objects, rooms and target variables, and the names, dialog and run
// control of error reports.
void Runner_InstallScriptHost();
