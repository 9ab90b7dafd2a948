// Stand-ins for what the world modules need of modules that are not part of
// the build yet: the frame's list of activation requests. Each reports itself once; a
// module's own definition replaces it at link time.
#include "base/Service.h"
#include "runner/Instance_Class.h"
#include "runner/Room_Class.h"
#include "runner/Run_Room.h"

#define FW_WEAK __attribute__((weak))

