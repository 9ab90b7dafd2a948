// The registrations that gather built-ins of more than one area into one
// family of start-up's order.
#include "builtins/Register.h"

#include "builtins/core/Function_File.h"
#include "builtins/core/Function_Json.h"
#include "builtins/core/Function_Zip.h"
#include "builtins/net/Function_Http.h"

// The file group: the handle, file-system, ini, HTTP, JSON and zip built-ins,
// in this order (it fixes their function ids).
void InitFileFunctions()
{
    File_ResetBinaryFileSlots();
    File_ResetTextFileSlots();
    File_RegisterHandleFunctions();
    File_RegisterSystemFunctions();
    File_RegisterIniFunctions();
    File_RegisterHttpFunctions();
    File_RegisterJsonFunctions();
    File_RegisterZipFunctions();
}
