// The ini built-ins, which keep one ini file open at a time and write it back
// to the save area when it is closed or replaced.
#include "builtins/core/Function_File.h"

#include "base/IniFile.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "builtins/core/Function_Math.h"
#include "script/Code_Function.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The only open ini, shared by every built-in here and by the File_Ini functions; opening a new
// one first closes the old one.
CIniFile* s_IniFile = nullptr;

void SetNoText(SValue* result) { SValue_SetString(result, nullptr); }

// A decimal reading of a text as the C library makes it (0 for none).
double DecimalOf(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

// ---- ini -----------------------------------------------------------------------------------------

// Writes the open ini back when it changed, then drops it.
void CloseIni()
{
    if (!s_IniFile) return;
    // The text GetText returns belongs to the caller. It is freed here, while F_IniClose instead
    // hands it to its result.
    MemoryManager_Free(s_IniFile->GetText());
    delete s_IniFile;
    s_IniFile = nullptr;
}

// The open ini, or null after reporting that none is open.
CIniFile* IniForReading()
{
    // The error is not fatal, so callers must still check for null and return.
    if (!s_IniFile) Function_Error(false, "Trying to read from undefined INI file");
    return s_IniFile;
}

CIniFile* IniForChanging()
{
    if (!s_IniFile) Function_Error(false, "Trying to change undefined INI file");
    return s_IniFile;
}

FW_BUILTIN(F_IniOpenFromString)
{
    // Replaces any open ini with one read from the text argument.
    File_IniOpenText(File_StringArg(args, argc, 0));
}

FW_BUILTIN(F_IniOpen)
{
    // Unlike the other ini errors, a bad argument here is fatal.
    if (argc != 1 || !SValue_IsString(&args[0]) || !args[0].str) {
        Function_Error(true, "invalid parameter");
        return;
    }
    File_IniOpenFile(args[0].str);
}

FW_BUILTIN(F_IniClose)
{
    if (!s_IniFile) {
        SetNoText(result);
        return;
    }
    // The ini's text becomes the result string, which then owns it.
    SValue_TakeString(result, s_IniFile->GetText());
    delete s_IniFile;
    s_IniFile = nullptr;
}

FW_BUILTIN(F_IniReadString)
{
    // Set first so that every early return leaves an empty string.
    SetNoText(result);
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !(SValue_IsString(&args[2]) || SValue_IsNumber(&args[2]))) {
        Function_Error(false, "ini_read_string wrong type of arguments");
        return;
    }
    if (SIniKey* k = ini->FindKey(section, key)) {
        SValue_SetString(result, k->m_pValue);
    } else if (SValue_IsString(&args[2])) {
        SValue_SetString(result, args[2].str);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%d", Arg_Trunc(args, 2));
        SValue_SetString(result, text);
    }
}

FW_BUILTIN(F_IniReadReal)
{
    // Without an ini or with bad arguments, the result is left as it was.
    if (!IniForReading()) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !SValue_IsNumber(&args[2])) {
        Function_Error(false, "ini_read_real wrong type of arguments");
        return;
    }
    SValue_SetReal(result, File_IniReadReal(section, key, Arg_Real(args, 2)));
}

FW_BUILTIN(F_IniWriteString)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    const char* value = File_StringArg(args, argc, 2);
    if (argc != 3 || !section || !key || !SValue_IsString(&args[2])) {
        Function_Error(false, "Wrong argument types for ini_write_string");
        return;
    }
    // A null value is written as the empty string.
    ini->WriteString(section, key, value ? value : "");
}

FW_BUILTIN(F_IniWriteReal)
{
    if (!IniForReading()) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !SValue_IsNumber(&args[2])) {
        Function_Error(false, "Wrong argument types for ini_write_real");
        return;
    }
    // Written as "%f" text, so 2.5 is stored as "2.500000".
    File_IniWriteReal(section, key, Arg_Real(args, 2));
}

FW_BUILTIN(F_IniKeyExists)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    // Missing or non-string names give 0 rather than an error.
    SValue_SetReal(result, section && key && ini->FindKey(section, key) ? 1.0 : 0.0);
}

FW_BUILTIN(F_IniSectionExists)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    SValue_SetReal(result, section && ini->FindSection(section) ? 1.0 : 0.0);
}

FW_BUILTIN(F_IniKeyDelete)
{
    CIniFile* ini = IniForChanging();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    // Deletes nothing when either name is missing.
    if (section && key) ini->DeleteKey(section, key);
}

FW_BUILTIN(F_IniSectionDelete)
{
    CIniFile* ini = IniForChanging();
    if (!ini) return;
    if (const char* section = File_StringArg(args, argc, 0)) ini->DeleteSection(section);
}

} // namespace

// ---- module functions ----------------------------------------------------------------------------

void File_IniOpenText(const char* text)
{
    // Any open ini is closed first, so at most one exists at a time.
    CloseIni();
    s_IniFile = new CIniFile();
    s_IniFile->OpenText(text);
}

void File_IniOpenFile(const char* name)
{
    CloseIni();
    s_IniFile = new CIniFile();
    s_IniFile->Open(name, false);
}

double File_IniReadReal(const char* section, const char* key, double defaultValue)
{
    // With no ini open, the default comes back silently with no error, unlike the built-ins.
    if (!s_IniFile) return defaultValue;
    SIniKey* k = s_IniFile->FindKey(section, key);
    // strtod reads the leading number: "12abc" gives 12 and "abc" gives 0.
    return k ? DecimalOf(k->m_pValue) : defaultValue;
}

void File_IniWriteReal(const char* section, const char* key, double value)
{
    if (!s_IniFile) return;
    // Room for every double in "%f" form (the largest has 309 digits), so a
    // large value is never cut into a different number.
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    s_IniFile->WriteString(section, key, text);
}

namespace {

const SBuiltinBinding kFunctions[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

} // namespace

FW_BINDINGS(g_IniBindings, kFunctions);

void File_RegisterIniFunctions()
{
    // The registry bindings are registered in the same group as the ini ones.
    Builtins_RegisterGroup(EBuiltinGroup::Ini, {&g_IniBindings, &g_RegistryBindings});
}
