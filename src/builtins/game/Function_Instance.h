// Instance built-ins: the instance operands, the collection of instances
// and the activation helpers they share with the collision built-ins.
#pragma once

#include <cstdint>

#include "runner/world/Instance_Class.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

// Instance operands of these built-ins.
constexpr int32_t OPERAND_SELF = -1;
constexpr int32_t OPERAND_OTHER = -2;
constexpr int32_t OPERAND_ALL = -3;
constexpr int32_t OPERAND_NOONE = -4;

// The instances that the last collection gathered.
extern CInstance** g_InstanceCollection;
extern int32_t g_InstanceCollectionCount;

// Walks the current room's active list, then its deactivated list: every
// live instance (CollectActive) or every deactivated, not deleted instance
// (CollectDeactivated) is handed to the function, or gathered into
// g_InstanceCollection when no function is given.
void Instance_CollectActive(void (*function)(CInstance*));
void Instance_CollectDeactivated(void (*function)(CInstance*));
bool Instance_Exists(CInstance* self, CInstance* other, int32_t operand);
// A live instance of exactly this object was changed into it or
// (re)activated during the current stage and waits for the flush.
bool Instance_PendingOfObject(int32_t object);
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);

// Argument and result forms of the instance and collision built-ins: a flag
// is the argument as a float, true from 0.5 up (a real just under 0.5 that
// rounds to 0.5f counts); an instance result is its id, or -4 for none.
inline bool FloatFlag(const SValue* args, int32_t i) { return Arg_FloatOrZero(args, i) >= 0.5f; }
inline void SetId(SValue* result, const CInstance* inst) { SValue_SetReal(result, inst ? inst->id : OPERAND_NOONE); }
inline void SetBool(SValue* result, bool value) { SValue_SetReal(result, value ? 1.0 : 0.0); }
