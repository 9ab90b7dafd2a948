// Stand-ins for what the built-in variables need of modules that are not part
// of this build yet: a few run globals. The owning module's strong
// definition replaces each one when it is linked.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Variable_BuiltIn.h"


#define FW_WEAK __attribute__((weak))



