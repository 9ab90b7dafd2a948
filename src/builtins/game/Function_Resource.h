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

