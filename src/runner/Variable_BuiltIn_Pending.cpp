// Stand-ins for what the built-in variables need of modules that are not part
// of this build yet: a few run globals, background
// sizes and the physics variables. The owning module's strong
// definition replaces each one when it is linked.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Variable_BuiltIn.h"


#define FW_WEAK __attribute__((weak))

FW_WEAK int32_t g_IapDataMap = -1;


FW_WEAK bool Background_GetSize(int32_t index, int32_t* width, int32_t* height)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

// The physics variables of instances: registered for their slots; reading or
// writing one reports the physics module as not built.
#define FW_PHYSICS_VARIABLE(name, text)                                                                    \
    FW_WEAK bool GV_##name(CInstance*, int32_t, SValue*)                                               \
    {                                                                                                  \
        FW_SERVICE_NOT_BUILT();                                                                        \
        return false;                                                                                  \
    }                                                                                                  \
    FW_WEAK bool SV_##name(CInstance*, int32_t, const SValue*)                                         \
    {                                                                                                  \
        FW_SERVICE_NOT_BUILT();                                                                        \
        return false;                                                                                  \
    }
#include "runner/Variable_Physics.inc"
#undef FW_PHYSICS_VARIABLE
