// The running event and the argument slots.
#include "script/Script_State.h"

int32_t event_object = 0;
int32_t event_type = 0;
int32_t event_number = 0;
int32_t event_action = 0;
SValue g_Arguments[VM_ARGUMENT_SLOTS];
SValue* g_ArgumentBase = g_Arguments;
int32_t g_ArgumentCount = 0;
int32_t g_ArgumentBound = VM_ARGUMENT_SLOTS;
