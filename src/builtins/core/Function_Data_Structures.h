// The general data-structure built-ins that belong to no single kind:
// ds_set_precision and ds_exists, and the create built-ins of queues and
// priority queues. The tables they work on are in base/DS_Tables.h.
#pragma once

#include <cstdint>

#include "base/DS_Tables.h"
#include "script/Code_Function.h"
#include "script/Instance_Fwd.h"

FW_BUILTIN(F_DsQueueCreate);
FW_BUILTIN(F_DsPriorityCreate);
// ds_set_precision(x): the tolerance becomes |x|; result 0.
FW_BUILTIN(F_DsSetPrecision);
// ds_exists(id, type): 1 when the type is 1..6 and the id names a structure
// of that type, else 0; never reports.
FW_BUILTIN(F_DsExists);
