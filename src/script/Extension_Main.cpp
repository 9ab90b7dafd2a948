// Preparing the extension packages with the game, resolving and calling
// their functions, and running their init and final functions.
#include "script/Extension_Class.h"

#include "base/MemoryManager.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/ExtDLL.h"
#include "script/ScriptHost.h"
#include "script/Script_Main.h"
#include "script/VM_Error.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Deletes the compiled code for ids 0 to highestId, then frees the four tables. Resetting
// highestId to -1 makes ValidId refuse every id. The packages themselves are untouched.
void FreeIdTables()
{
    SExtensionTable& t = g_ExtensionPackages;
    if (t.code) {
        for (int32_t i = 0; i <= t.highestId; i++) delete t.code[i];
    }
    MemoryManager_Free(t.libraryEntry);
    MemoryManager_Free(t.kind);
    MemoryManager_Free(t.code);
    MemoryManager_Free(t.record);
    t.libraryEntry = t.kind = nullptr;
    t.code = nullptr;
    t.record = nullptr;
    t.highestId = -1;
}

// Every function of the packages, in order: packages, files, functions.
template <typename Visit>
bool ForEachFunction(Visit visit)
{
    for (int32_t p = 0; p < g_ExtensionPackages.count; p++) {
        CExtensionPackage* package = g_ExtensionPackages.packages[p];
        if (!package) continue;
        for (int32_t i = 0; i < package->m_FileCount; i++) {
            CExtensionFile* file = package->m_pFiles[i];
            if (!file) continue;
            for (int32_t f = 0; f < file->m_FunctionCount; f++)
                if (!visit(package, file, file->m_pFunctions[f])) return false;
        }
    }
    return true;
}

bool ValidId(int32_t id)
{
    // A kind table exists only after preparation, and highestId bounds every table.
    return g_ExtensionPackages.kind != nullptr && id >= 0 && id <= g_ExtensionPackages.highestId;
}

// The hooks the function-id resolution and the interpreter use.
int32_t ArgCountOf(int32_t id)
{
    // Gives FUNCTION_ARGC_UNKNOWN for an id outside the tables or one with no record.
    if (!ValidId(id) || g_ExtensionPackages.record[id] == nullptr) return FUNCTION_ARGC_UNKNOWN;
    return g_ExtensionPackages.record[id]->m_ArgCount;
}

bool CallHook(int32_t id, int32_t argc, SValue* args, SValue* result)
{
    return Extension_CallFunction(id, argc, args, result);
}

// Measures the text first, then formats it into a string of exactly that size. Null texts print as
// empty. The result goes to Code_Error_Notify with true.
void ShowFatal(const char* format, const char* a, const char* b)
{
    // Sized to the text: a compile error carries its whole source line.
    a = a ? a : "";
    b = b ? b : "";
    const int length = std::snprintf(nullptr, 0, format, a, b);
    // The string holds length characters. snprintf writes length+1 bytes, and the last one lands
    // on the string's own terminator. Example: "%s%s" with "ab" and "c" gives length 3.
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b);
    Code_Error_Notify(text.c_str(), true);
}

// Runs one init or final function of a file; false after a fatal report.
bool RunNamed(CExtensionPackage* package, const char* name, const char* missingFormat, SValue* result)
{
    // The scratch instance serves as both self and other for the script, and it is deleted on
    // every path.
    CInstance* scratch = g_ScriptHost.createScratch();
    bool ok = true;
    int32_t script = Script_IndexOf(name);
    if (script >= 0) {
        if (!Script_Run(script, scratch, scratch, 0, result, nullptr)) {
            ShowFatal("%s%s", g_CodeErrorText, nullptr);
            ok = false;
        }
    } else {
        int32_t id = -1;
        // Stops at the first match, following the file order and then the function order.
        for (int32_t i = 0; id < 0 && i < package->m_FileCount; i++) {
            CExtensionFile* file = package->m_pFiles[i];
            for (int32_t f = 0; file && f < file->m_FunctionCount; f++) {
                CExtensionFunction* fn = file->m_pFunctions[f];
                if (fn->m_pName && std::strcmp(fn->m_pName, name) == 0) {
                    id = fn->m_Id;
                    break;
                }
            }
        }
        if (id < 0) {
            ShowFatal(missingFormat, name, nullptr);
            ok = false;
        } else {
            Extension_CallFunction(id, 0, nullptr, result);
        }
    }
    g_ScriptHost.deleteScratch(scratch);
    return ok;
}

bool RunEach(bool init)
{
    // The result is freed and reset before each call so no value carries into the next call, and
    // it is freed once at the end.
    SValue result = SValue_Real(0.0);
    bool ok = true;
    // `ok` in both loop conditions stops the run at the first fatal report, so later init or final
    // functions do not run.
    for (int32_t p = 0; ok && p < g_ExtensionPackages.count; p++) {
        CExtensionPackage* package = g_ExtensionPackages.packages[p];
        if (!package) continue;
        for (int32_t i = 0; ok && i < package->m_FileCount; i++) {
            CExtensionFile* file = package->m_pFiles[i];
            const char* name = file ? (init ? file->m_pInitName : file->m_pFinalName) : nullptr;
            // A missing or empty name means the file has no function of that kind.
            if (!name || !name[0]) continue;
            SValue_Free(&result);
            result = SValue_Real(0.0);
            ok = RunNamed(package, name,
                          init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                          &result);
        }
    }
    SValue_Free(&result);
    return ok;
}

} // namespace

// Frees before reading and again after a failed read, so a failed load leaves an empty table
// rather than a partial one.
bool Extension_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize)
{
    Extension_FreeAll();
    bool ok = Extension_ReadChunk(chunk, length, file, fileSize);
    if (!ok) Extension_FreeAll();
    return ok;
}

// Steps, in order: free the old id tables, drop the maker's package and define the remaining
// packages' constants, size the tables by the highest id, install the hooks, then fill one entry
// per function. Returns false at the first code function that fails to compile, leaving later ids
// unfilled.
bool Extension_Prepare()
{
    FreeIdTables();
    SExtensionTable& t = g_ExtensionPackages;
    for (int32_t p = 0; p < t.count; p++) {
        CExtensionPackage* package = t.packages[p];
        if (!package) continue;
        // The maker's package is deleted and its slot nulled, so its functions get no ids and its
        // constants are never defined.
        if (package->m_pInternalName && std::strcmp(package->m_pInternalName, EXTENSION_MAKER_PACKAGE) == 0) {
            delete package;
            t.packages[p] = nullptr;
            continue;
        }
        for (int32_t i = 0; i < package->m_FileCount; i++) {
            CExtensionFile* file = package->m_pFiles[i];
            for (int32_t c = 0; file && c < file->m_ConstantCount; c++)
                Code_Constant_DefineFromText(file->m_pConstants[c]->m_pName, file->m_pConstants[c]->m_pValue);
        }
    }

    int32_t highest = -1;
    ForEachFunction([&](CExtensionPackage*, CExtensionFile*, CExtensionFunction* f) {
        if (f->m_Id > highest) highest = f->m_Id;
        return true;
    });
    size_t entries = (size_t)highest + 1;
    t.highestId = highest;
    // At least one element is allocated even with no functions (highest -1, entries 0).
    t.libraryEntry = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * (entries ? entries : 1)));
    t.kind = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * (entries ? entries : 1)));
    t.code = static_cast<CCode**>(MemoryManager_Alloc(sizeof(CCode*) * (entries ? entries : 1)));
    t.record = static_cast<CExtensionFunction**>(MemoryManager_Alloc(sizeof(CExtensionFunction*) * (entries ? entries : 1)));
    // Only libraryEntry is preset. The kind, code and record entries are written per function
    // below.
    for (size_t i = 0; i < entries; i++) t.libraryEntry[i] = -1;

    // The hooks are installed before the tables are filled, and they stay installed if a compile
    // fails.
    g_FunctionFindExtension = Extension_FindFunction;
    g_FunctionExtensionArgCount = ArgCountOf;
    g_ExtensionCallHook = CallHook;
    g_ExtensionInvokeHook = Extension_Invoke;

    return ForEachFunction([&](CExtensionPackage* package, CExtensionFile* file, CExtensionFunction* f) {
        int32_t id = f->m_Id;
        f->m_pPackage = package;
        // When two functions share an id, the later one in package, file and function order holds
        // the slot.
        t.record[id] = f;
        switch (file->m_Kind) {
        case EXTENSION_FILE_LIBRARY: {
            // Extension kinds (string 1, real 2) map to the external-call flags (string 1, real
            // 0). Kinds {2, 1} give flags {0, 1}. Unused flags stay 0.
            int32_t flags[EXTENSION_MAX_ARGS + 1] = {};
            for (int32_t q = 0; q < EXTENSION_MAX_ARGS && q < f->m_ArgCount; q++)
                flags[q] = f->m_ArgKinds[q] == EXTENSION_KIND_STRING ? 1 : 0;
            // Any call kind other than plain passes as 1. A refused definition stores -1, and
            // calls through that entry then return real 0.
            t.libraryEntry[id] = ExtDLL_Define(file->m_pFileName, f->m_pExternalName, f->m_CallKind != EXTENSION_CALL_PLAIN,
                                               f->m_ArgCount, flags, f->m_ResultKind == EXTENSION_KIND_STRING);
            t.kind[id] = EXTENSION_ID_LIBRARY;
            break;
        }
        case EXTENSION_FILE_CODE: {
            delete t.code[id];
            t.code[id] = nullptr;
            if (f->m_pCodeText && f->m_pCodeText[0]) {
                CCode* code = new CCode(f->m_pCodeText, false);
                // The function's source text is released once the code object is made. A second
                // Prepare therefore finds no text and leaves the code slot empty.
                MemoryManager_Free(f->m_pCodeText);
                f->m_pCodeText = nullptr;
                char name[512];
                // The name takes the form "Extension.<package>.<function>", for example
                // "Extension.Pkg.fn", cut at 511 characters.
                std::snprintf(name, sizeof name, "Extension.%s.%s", package->m_pName ? package->m_pName : "",
                              f->m_pName ? f->m_pName : "");
                if (!code->Compile(name)) {
                    delete code;
                    ShowFatal("COMPILATION ERROR in extension package %s\n%s", package->m_pName, g_CodeErrorText);
                    return false;
                }
                t.code[id] = code;
                t.kind[id] = EXTENSION_ID_CODE;
            }
            break;
        }
        case EXTENSION_FILE_STUBS:
            MemoryManager_Free(f->m_pCodeText);
            f->m_pCodeText = nullptr;
            t.kind[id] = EXTENSION_ID_STUB;
            break;
        default:
            // Any other kind leaves the function inert: a library id with no
            // entry, whose calls do nothing.
            break;
        }
        return true;
    });
}

// Searches the packages directly, so it works before preparation. Returns the id of the first
// function with that name, or -1.
int32_t Extension_FindFunction(const char* name)
{
    int32_t found = -1;
    if (!name) return -1;
    ForEachFunction([&](CExtensionPackage*, CExtensionFile*, CExtensionFunction* f) {
        if (f->m_pName && std::strcmp(f->m_pName, name) == 0) {
            found = f->m_Id;
            return false;
        }
        return true;
    });
    return found;
}

// Returns a new copy of the name, which the caller owns, or null when no function has that id.
char* Extension_FunctionName(int32_t id)
{
    char* name = nullptr;
    ForEachFunction([&](CExtensionPackage*, CExtensionFile*, CExtensionFunction* f) {
        if (f->m_Id != id) return true;
        name = f->m_pName ? MemStrDup(f->m_pName) : nullptr;
        return false;
    });
    return name;
}

void Extension_CallStub(int32_t)
{
    // A stub exists by name only: the caller's preset result stands.
}

bool Extension_CallFunction(int32_t id, int32_t argc, SValue* args, SValue* result)
{
    if (!ValidId(id)) return false;
    switch (g_ExtensionPackages.kind[id]) {
    // The entry may be -1 from a refused definition; ExtDLL_Call then leaves real 0.
    case EXTENSION_ID_LIBRARY: ExtDLL_Call(g_ExtensionPackages.libraryEntry[id], argc, args, result); return true;
    case EXTENSION_ID_STUB: Extension_CallStub(id); return true;
    default: return false; // code functions run only through Extension_Invoke
    }
}

// Library and stub ids go through Extension_CallFunction. A code function runs with the global
// argument slots temporarily replaced by `args` and restored afterwards.
bool Extension_Invoke(int32_t id, CInstance* self, CInstance* other, int32_t argc, SValue* args, SValue* result)
{
    if (!ValidId(id)) return false;
    int32_t kind = g_ExtensionPackages.kind[id];
    if (kind == EXTENSION_ID_LIBRARY || kind == EXTENSION_ID_STUB) {
        Extension_CallFunction(id, argc, args, result);
        return true;
    }
    CCode* code = g_ExtensionPackages.code[id];
    if (!code) return false;

    // Each slot is copied into a real-0 value, so the caller's arguments can be put back after the
    // run.
    SValue saved[VM_ARGUMENT_SLOTS];
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) {
        saved[i] = SValue_Real(0.0);
        SValue_Assign(&saved[i], &g_Arguments[i]);
    }
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) {
        // Slots past argc become real 0, and arguments beyond VM_ARGUMENT_SLOTS are dropped. With
        // argc 3, slots 0 to 2 get the arguments and the count is 3.
        if (i < argc && args) SValue_Assign(&g_Arguments[i], &args[i]);
        else {
            SValue_Free(&g_Arguments[i]);
            g_Arguments[i] = SValue_Real(0.0);
        }
    }
    int32_t savedCount = g_ArgumentCount;
    SValue* savedBase = g_ArgumentBase;
    g_ArgumentBase = g_Arguments;
    g_ArgumentCount = argc < VM_ARGUMENT_SLOTS ? argc : VM_ARGUMENT_SLOTS;
    g_ArgumentBound = VM_ARGUMENT_SLOTS;
    bool ok = Code_Exec_Run(self, other, code, result);
    g_ArgumentBase = savedBase;
    g_ArgumentCount = savedCount;
    // The error text is prefixed with the function's name. record[id] is set for every id that has
    // code.
    if (!ok) {
        char text[1024];
        std::snprintf(text, sizeof text, "In extension function %s: \n%s",
                      g_ExtensionPackages.record[id]->m_pName ? g_ExtensionPackages.record[id]->m_pName : "",
                      g_CodeErrorText ? g_CodeErrorText : "");
        MemoryManager_Free(g_CodeErrorText);
        g_CodeErrorText = MemStrDup(text);
    }
    // The saved values move back into the slots without being copied again, so `saved` needs no
    // freeing.
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) {
        SValue_Free(&g_Arguments[i]);
        g_Arguments[i] = saved[i];
    }
    // The bound is set to VM_ARGUMENT_SLOTS rather than restored to its earlier value.
    g_ArgumentBound = VM_ARGUMENT_SLOTS;
    return ok;
}

bool Extension_RunInit()
{
    return RunEach(true);
}

bool Extension_RunFinal()
{
    return RunEach(false);
}

// Each hook is cleared only if it still points here, so hooks installed elsewhere are kept.
void Extension_FreeAll()
{
    FreeIdTables();
    SExtensionTable& t = g_ExtensionPackages;
    for (int32_t p = 0; p < t.count; p++) delete t.packages[p];
    MemoryManager_Free(t.packages);
    t.packages = nullptr;
    t.count = 0;
    if (g_FunctionFindExtension == Extension_FindFunction) g_FunctionFindExtension = nullptr;
    if (g_FunctionExtensionArgCount == ArgCountOf) g_FunctionExtensionArgCount = nullptr;
    if (g_ExtensionCallHook == CallHook) g_ExtensionCallHook = nullptr;
    if (g_ExtensionInvokeHook == Extension_Invoke) g_ExtensionInvokeHook = nullptr;
}
