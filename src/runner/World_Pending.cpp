// Stand-ins for what the world modules need of modules that are not part of
// the build yet: the background look-ups of the asset layer and
// the frame's list of activation requests. Each reports itself once; a
// module's own definition replaces it at link time.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Room_Class.h"
#include "runner/Run_Room.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK bool Background_Exists(int32_t) { return false; }
FW_WEAK int32_t Background_GetWidth(int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
FW_WEAK int32_t Background_GetHeight(int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return 0;
}
