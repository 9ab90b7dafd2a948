// Stand-ins for what the built-in variables need of modules that are not part
// of this build yet: a few run globals and background
// sizes. The owning module's strong
// definition replaces each one when it is linked.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Variable_BuiltIn.h"


#define FW_WEAK __attribute__((weak))



FW_WEAK bool Background_GetSize(int32_t index, int32_t* width, int32_t* height)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

