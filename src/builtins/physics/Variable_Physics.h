// The physics variables of instances (phy_*): a getter GV_ and a setter SV_
// for each line of Variable_Physics.inc. Variable_RegisterPhysicsVars
// (builtins/Register.h) enters them into the built-in variable table.
#pragma once

#include <cstdint>

#include "base/Value.h"
#include "script/Instance_Fwd.h"

#define FW_PHYSICS_VARIABLE(name, text)                                                              \
    bool GV_##name(CInstance*, int32_t, SValue*);                                                    \
    bool SV_##name(CInstance*, int32_t, const SValue*);
#include "builtins/physics/Variable_Physics.inc"
#undef FW_PHYSICS_VARIABLE
