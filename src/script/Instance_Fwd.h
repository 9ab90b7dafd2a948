// Instances are defined by the runner core; the script engine only passes
// pointers to them through built-in handlers and variable accessors.
#pragma once

class CInstance;
class CVariableList;

// The user-variable list of an instance, or null when the instance keeps its
// variables elsewhere (or the instance is null). The game world defines it.
CVariableList* Instance_GetVariableList(CInstance* instance);
