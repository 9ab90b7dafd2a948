// The general data-structure built-ins that belong to no single kind:
// ds_set_precision and ds_exists, and the create built-ins of queues and
// priority queues. The tables they work on are in base/DS_Tables.h.
#pragma once

#include <cstdint>

#include "base/DS_Tables.h"
#include "script/Instance_Fwd.h"

void F_DsQueueCreate(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
void F_DsPriorityCreate(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
// ds_set_precision(x): the tolerance becomes |x|; result 0.
void F_DsSetPrecision(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
// ds_exists(id, type): 1 when the type is 1..6 and the id names a structure
// of that type, else 0; never reports.
void F_DsExists(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);
