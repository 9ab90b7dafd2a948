// Constant folding: walks the syntax tree once, bottom-up, and rewrites it in
// place. Names declared with "var" get the local instance, variables whose
// instance is a constant become the compact kind 8, operations on constants
// are computed, and case labels with a constant become kind 31.
#pragma once

#include "script/compiler/Code_Phase3.h"

#include <cstdint>

// Instance codes of variables.
constexpr double INSTANCE_LOCAL = -7.0;

bool Code_Phase4_Fold(CCode* code, SParseNode* root);
// Folds one more tree of the same code after the trees folded before it
// (names they declared with "var" stay local), without clearing the error;
// Code_Phase4_Start begins such a run. False once an error is recorded.
void Code_Phase4_Start();
bool Code_Phase4_FoldMore(CCode* code, SParseNode* root);
void Code_Phase4_FoldNode(CCode* code, SParseNode* node);
void Code_Phase4_AddLocals(CCode* code, SParseNode* node);
bool Code_Phase4_IsLocal(int32_t slot);
void Code_Phase4_FoldUnary(CCode* code, SParseNode* node);
void Code_Phase4_FoldBinary(CCode* code, SParseNode* node);
// Shutdown hook; the local-name table is emptied by every folding run.
void Code_Phase4_Free();
// Number of names the last folding run declared with "var".
int32_t Code_Phase4_LocalCount();
