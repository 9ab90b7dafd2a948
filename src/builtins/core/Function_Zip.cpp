// zip_unzip: unpacks an archive of the save area (or of the game's files)
// into a folder of the save area.
#include "builtins/core/Function_Zip.h"

#include "base/LoadSave.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_File.h"
#include "runner/files/Zip_Extract.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {
constexpr int kPathSize = 1024;
}

static FW_BUILTIN(F_ZipUnzip)
{
    SValue_SetReal(result, 0);
    if (argc != 2) {
        Code_Error_Notify("Wrong number of arguments to function or script.", false);
        return;
    }
    if (SValue_IsReal(&args[0]) || SValue_IsReal(&args[1])) {
        Code_Error_Notify("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    const char* archiveName = File_StringArg(args, argc, 0);
    const char* folderName = File_StringArg(args, argc, 1);
    if (archiveName == nullptr || folderName == nullptr) return;
    char archive[kPathSize];
    char folder[kPathSize];
    File_ChooseReadPath(archive, sizeof archive, archiveName, true);
    LoadSave_MapSavePath(folder, sizeof folder, folderName);
    // A name that leaves the save area maps to nothing: nothing is unpacked.
    if (archive[0] == '\0' || folder[0] == '\0') return;
    SValue_SetReal(result, Zip_Extract(archive, folder, 0, 0, nullptr));
}

namespace {

const SBuiltinBinding kZipRows[] = {
    {"zip_unzip", F_ZipUnzip, 2},
};

} // namespace

FW_BINDINGS(g_ZipBindings, kZipRows);

void File_RegisterZipFunctions() { Builtins_RegisterGroup(EBuiltinGroup::Zip, {&g_ZipBindings}); }
