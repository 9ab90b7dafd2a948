/*
 * Defines the one shared host table the script engine calls through.
 */
#include "script/ScriptHost.h"

SScriptHost g_ScriptHost = {};
