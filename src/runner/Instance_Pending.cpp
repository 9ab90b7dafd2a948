// Instances are not part of this build yet: an instance has no variable list
// that the script engine could reach.
#include "runner/Instance_Fwd.h"

#include "base/Service.h"

// The instances module defines it normally; its definition then takes the
// place of this stand-in, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK CVariableList* Instance_GetVariableList(CInstance* instance)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}
