// Stand-ins for the families of drawing built-ins whose modules are not in
// this build yet: each reports itself once and registers nothing.
#include "assets/Function_Graphics.h"
#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void InitDisplayFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitTextureTextFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitTileFunctions() { FW_SERVICE_NOT_BUILT(); }
