// Instances are not part of this build yet: an instance has no variable list
// that the script engine could reach.
#include "runner/Instance_Fwd.h"

#include "base/Service.h"

CVariableList* Instance_GetVariableList(CInstance* instance)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}
