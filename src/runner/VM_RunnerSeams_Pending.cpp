// Weak stand-ins for the services of VM_RunnerSeams.h whose modules are not
// part of the build yet. Each reports itself once as not built and gives a
// failure value; the owning module's definition replaces it when linked.
#include "runner/VM_RunnerSeams.h"

#include "base/Service.h"
#include "script/Code_Variable.h"

#define FW_WEAK __attribute__((weak))


FW_WEAK int32_t g_PendingRoom = -1;


