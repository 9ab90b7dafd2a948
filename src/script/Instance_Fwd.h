// Instances are defined by the runner core; the script engine only passes
// pointers to them through built-in handlers and variable accessors.
#pragma once

class CInstance;
class CVariableList;
