// The resource group of built-ins: queries and changes of sprites,
// backgrounds, sounds, fonts, paths, scripts, timelines, objects and rooms,
// asset look-up by name and script_execute. Each family lives in its own
// file and hands its handlers to InitResourceFunctions, which registers
// them in the group's fixed order (the order fixes the function ids).
//
// Conventions shared by the families: an index or integer argument is the
// argument's number rounded to the nearest integer, halves to even, read
// without a kind check (a few built-ins truncate instead and say so); a flag
// is true above 0.5, or from 0.5 where marked; getters preset -1; errors go
// to the non-fatal run-time report and leave the preset result.
#pragma once

#include <cstdint>

#include "script/Code_Function.h"

// One handler of the group by name; several names may share a handler.
struct SResourceHandler {
    const char* name;
    BuiltinHandler handler;
};

// The handlers of each family (count through the out argument).
const SResourceHandler* ResourceSprite_Handlers(int32_t* count);
const SResourceHandler* ResourceMedia_Handlers(int32_t* count);
const SResourceHandler* ResourceDefinition_Handlers(int32_t* count);

// Argument readers of the conventions.
int32_t Resource_ArgIndex(const SValue* args, int32_t index);   // rounded, halves to even
int32_t Resource_ArgTrunc(const SValue* args, int32_t index);   // truncated toward zero
double Resource_ArgReal(const SValue* args, int32_t index);
bool Resource_ArgFlag(const SValue* args, int32_t index);       // true above 0.5
bool Resource_ArgFlagHalf(const SValue* args, int32_t index);   // true from 0.5
// The argument's text, or null when it is not a string with text.
const char* Resource_ArgText(const SValue* args, int32_t index);

#define FW_RESOURCE_HANDLER(name) \
    void name([[maybe_unused]] SValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int32_t argc, [[maybe_unused]] SValue* args)
