// Extension packages: named groups of functions that scripts call like
// built-ins. A package holds files; a file is a native library whose exports
// are called through the external-call layer, a file of code functions, or a
// file of stubs that exist by name and do nothing. Packages come from the
// data file's EXTN chunk and are prepared with the game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Instance_Fwd.h"
#include "base/Value.h"

class CCode;

constexpr int32_t EXTENSION_FILE_LIBRARY = 1;
constexpr int32_t EXTENSION_FILE_CODE = 2;
constexpr int32_t EXTENSION_FILE_STUBS = 4;
constexpr int32_t EXTENSION_KIND_STRING = 1;
constexpr int32_t EXTENSION_KIND_REAL = 2;
constexpr int32_t EXTENSION_CALL_PLAIN = 12;
constexpr int32_t EXTENSION_MAX_ARGS = 16;

class CExtensionPackage;

class CExtensionFunction {
public:
    CExtensionFunction();
    virtual ~CExtensionFunction();
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    char* m_pName = nullptr;
    char* m_pExternalName = nullptr;
    int32_t m_CallKind = EXTENSION_CALL_PLAIN;
    int32_t m_Id = 0;
    int32_t m_ArgCount = -1;
    int32_t m_ArgKinds[EXTENSION_MAX_ARGS];
    int32_t m_ResultKind = EXTENSION_KIND_REAL;
    char* m_pCodeText = nullptr;
    CExtensionPackage* m_pPackage = nullptr;
};

class CExtensionConstant {
public:
    CExtensionConstant(const char* name, const char* value);
    virtual ~CExtensionConstant();
    CExtensionConstant(const CExtensionConstant&) = delete;
    CExtensionConstant& operator=(const CExtensionConstant&) = delete;

    char* m_pName = nullptr;
    char* m_pValue = nullptr;
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    void SetFunctionCount(int32_t count);
    void AddConstant(const char* name, const char* value);

    char* m_pFileName = nullptr;
    int32_t m_Kind = 0;
    char* m_pInitName = nullptr;
    char* m_pFinalName = nullptr;
    int32_t m_FunctionCapacity = 0;
    CExtensionFunction** m_pFunctions = nullptr;
    int32_t m_FunctionCount = 0;
    int32_t m_ConstantCapacity = 0;
    CExtensionConstant** m_pConstants = nullptr;
    int32_t m_ConstantCount = 0;
};

class CExtensionPackage {
public:
    CExtensionPackage();
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    void SetFileCount(int32_t count);

    char* m_pName = nullptr;
    char* m_pInternalName = nullptr;
    char* m_pThirdName = nullptr;
    int32_t m_FileCapacity = 0;
    CExtensionFile** m_pFiles = nullptr;
    int32_t m_FileCount = 0;
};

// The packages of the game (slots may be null) and, once prepared, the four
// tables indexed by function id.
struct SExtensionTable {
    CExtensionPackage** packages;
    int32_t count;
    int32_t highestId;          // -1 before preparation or without functions
    int32_t* libraryEntry;      // external-call entry, -1 for other ids
    int32_t* kind;              // 0 library, 1 code function, 2 stub
    CCode** code;               // compiled code functions
    CExtensionFunction** record;
};
extern SExtensionTable g_ExtensionPackages;

constexpr int32_t EXTENSION_ID_LIBRARY = 0;
constexpr int32_t EXTENSION_ID_CODE = 1;
constexpr int32_t EXTENSION_ID_STUB = 2;

// The maker's own package, which preparation leaves out.
constexpr const char* EXTENSION_MAKER_PACKAGE = "ZuzoGames";

// Reads the EXTN chunk (offsets from the start of the file). A chunk whose
// offsets, counts or texts lie outside the file loads nothing and gives false.
bool Extension_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize);
// The reading of Extension_Load: the packages of the chunk into the empty
// table; false, with a message logged, at the first record outside the file
// (the packages read so far stay for Extension_Load to free).
bool Extension_ReadChunk(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize);
bool Extension_Prepare();
int32_t Extension_FindFunction(const char* name);
char* Extension_FunctionName(int32_t id);
bool Extension_CallFunction(int32_t id, int32_t argc, SValue* args, SValue* result);
void Extension_CallStub(int32_t id);
bool Extension_Invoke(int32_t id, CInstance* self, CInstance* other, int32_t argc, SValue* args, SValue* result);
bool Extension_RunInit();
bool Extension_RunFinal();
// Deletes every package and the id tables (process exit and tests).
void Extension_FreeAll();

// The interpreter calls extension functions through this hook (set while
// packages are prepared); without one a call gives real 0.
extern bool (*g_ExtensionCallHook)(int32_t index, int32_t argc, SValue* args, SValue* result);
// The tree executor calls them, code functions included, through this one
// (Extension_Invoke, set with the hook above); without one a call fails.
extern bool (*g_ExtensionInvokeHook)(int32_t id, CInstance* self, CInstance* other, int32_t argc, SValue* args,
                                     SValue* result);
