// Grouped asynchronous buffer saves and loads.
//
// buffer_save_async and buffer_load_async only queue a file; the files are
// written or read later, on the main thread, when the asynchronous stage of
// the step polls the request, and a "Save-Load" event (other-event subtype
// 72) reports the outcome with a ds_map of "id", "status" and "error".
// Between buffer_async_group_begin and buffer_async_group_end the calls
// collect their files into one request whose files live in a folder named
// after the group; outside a group each call is a request of its own in the
// folder "default".
//
// A save copies its region of the buffer when the call is made, so later
// changes to the buffer do not reach the file. A load keeps the id of its
// target buffer and writes into it only while that id still names the same
// buffer: a buffer the script deleted in the meantime is never touched, nor
// one it made afterwards that took the same id.
#include "builtins/core/Function_Buffer.h"

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "base/TextSlot.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Event_Types.h"
#include "script/VM_Error.h"

#include <cstring>
#include <string>

SAsyncSaveLoadItem* g_AsyncSaveItems = nullptr;
SAsyncSaveLoadItem* g_AsyncLoadItems = nullptr;
char* g_AsyncGroupName = nullptr;

namespace {

constexpr int MAP_PATH_SIZE = 1024;

// Group options: stored for the platform's save dialogs, which this runner
// does not have; they have no further effect.
struct SGroupOptions {
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    bool showDialog = false;
    int32_t padIndex = 0;
    int32_t slotSize = 0;
} s_GroupOptions;

void FreeItems(SAsyncSaveLoadItem* item)
{
    while (item) {
        SAsyncSaveLoadItem* next = item->next;
        MemoryManager_Free(item->fileName);
        MemoryManager_Free(item->data);
        MemoryManager_Free(item);
        item = next;
    }
}

SAsyncSaveLoadItem* NewItem(SAsyncSaveLoadItem** list, const char* name, int32_t size, int32_t offset)
{
    auto* item = (SAsyncSaveLoadItem*)MemoryManager_Alloc(sizeof(SAsyncSaveLoadItem));
    item->fileName = MemStrDup(name);
    item->size = size;
    item->offset = offset;
    item->target = SHeldBuffer{};
    item->next = *list;
    *list = item;
    return item;
}

// The arguments shared by buffer_save_async and buffer_load_async: the
// buffer (reported when the id names none) and the file name.
IBuffer* QueueArgs(SValue* args, int32_t* id, const char** name, int32_t* offset, int32_t* size)
{
    *id = Arg_Int32(args, 0);
    *name = Arg_String(args, 1);
    *offset = Arg_Int32(args, 2);
    *size = Arg_Int32(args, 3);
    if (!*name) return nullptr; // the argument reader has reported it
    IBuffer* buffer = BufferTable_Get(*id);
    if (!buffer) Code_Error_Runtime("Illegal Buffer Index", false);
    return buffer;
}

// Reads a whole file for a load: from the save area when it is there, else
// from the game's folder. Null when neither has it.
uint8_t* ReadEither(const std::string& name, int* length, bool* fromSaveArea)
{
    *fromSaveArea = LoadSave_SaveFileExists(name.c_str());
    if (*fromSaveArea) return LoadSave_ReadSaveFile(name.c_str(), length);
    return LoadSave_ReadGameFile(name.c_str(), length);
}

void PollSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    char folder[MAP_PATH_SIZE];
    LoadSave_MapSavePath(folder, sizeof folder, request->m_pGroupName);
    for (SAsyncSaveLoadItem* item = request->m_pItems; item; item = item->next) {
        // A refused group folder fails every file (the mapping logged why);
        // the full path is mapped again by the write, which refuses a file
        // name that would leave the folder's save area.
        bool ok = folder[0] != 0 &&
                  LoadSave_WriteFile((std::string(folder) + "/" + item->fileName).c_str(), item->data, item->size);
        if (!ok) request->m_SaveLoadStatus = 0;
    }
}

void PollLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (SAsyncSaveLoadItem* item = request->m_pItems; item; item = item->next) {
        int length = 0;
        bool fromSaveArea = false;
        uint8_t* bytes = ReadEither(std::string(request->m_pGroupName) + "/" + item->fileName, &length, &fromSaveArea);
        // Not in the group's folder of either place: the file name alone.
        // A file found in the save area that could not be read is a failure.
        if (!bytes && !fromSaveArea) bytes = ReadEither(item->fileName, &length, &fromSaveArea);
        IBuffer* buffer = BufferTable_Held(item->target);
        if (!bytes || length <= 0 || !buffer) {
            request->m_SaveLoadStatus = 0;
        } else {
            // Size -1 takes the whole file, a larger size is cut to it, and
            // the buffer grows to offset + size whatever its kind.
            IBuffer_CopyFromMemory(buffer, bytes, length, 0, item->size, item->offset, true, false, false);
        }
        MemoryManager_Free(bytes);
    }
}

} // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, SAsyncSaveLoadItem* items, const char* groupName)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_MakeEvent, nullptr, nullptr), m_pItems(items),
      m_pGroupName(MemStrDup(groupName ? groupName : "")), m_Save(save ? 1 : 0), m_SaveLoadStatus(1), m_Error(0)
{
    m_pPoll = AsyncSaveLoad_Poll;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeItems(m_pItems);
    m_pItems = nullptr;
    TextSlot_Free(m_pGroupName);
}

int32_t AsyncSaveLoad_Submit(bool save, SAsyncSaveLoadItem* items, const char* groupName)
{
    // The request takes the items of its own list; the other list is empty
    // (saves and loads never mix in one group).
    if (items != g_AsyncSaveItems) FreeItems(g_AsyncSaveItems);
    if (items != g_AsyncLoadItems) FreeItems(g_AsyncLoadItems);
    g_AsyncSaveItems = nullptr;
    g_AsyncLoadItems = nullptr;
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(save, items, groupName);
    return request->m_Id;
}

void AsyncSaveLoad_Poll(HTTP_REQ_CONTEXT* base)
{
    auto* request = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request || request->m_State.load() == ASYNC_STATE_DONE) return;
    if (request->m_Save) PollSave(request);
    else PollLoad(request);
    request->m_State = ASYNC_STATE_DONE;
}

int32_t AsyncSaveLoad_MakeEvent(HTTP_REQ_CONTEXT* base, void*, int32_t* map)
{
    auto* request = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request) return -1;
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"status", (double)request->m_SaveLoadStatus, nullptr},
        {"error", (double)request->m_Error, nullptr},
    };
    *map = DS_MapCreateFromPairs(3, pairs);
    return ev_save_load;
}

void AsyncSaveLoad_FreeAll()
{
    FreeItems(g_AsyncSaveItems);
    FreeItems(g_AsyncLoadItems);
    g_AsyncSaveItems = nullptr;
    g_AsyncLoadItems = nullptr;
    TextSlot_Free(g_AsyncGroupName);
    TextSlot_Free(s_GroupOptions.subtitle);
    TextSlot_Free(s_GroupOptions.slotTitle);
    s_GroupOptions = SGroupOptions{};
}

// ---- built-ins -------------------------------------------------------------------------------------

FW_BUILTIN(F_BufferSaveAsync)
{
    SValue_SetReal(result, -1.0);
    int32_t id, offset, size;
    const char* name;
    IBuffer* buffer = QueueArgs(args, &id, &name, &offset, &size);
    if (!buffer) return;
    if (g_AsyncLoadItems) {
        VM_RuntimeError("mixing async save and loads in the same group");
        return;
    }
    // The region must lie inside the buffer: its bytes are copied now.
    if (offset < 0 || size < 0 || (int64_t)offset + size > buffer->GetSize()) {
        Code_Error_Runtime("buffer_save_async: offset and size must lie inside the buffer", false);
        return;
    }
    SAsyncSaveLoadItem* item = NewItem(&g_AsyncSaveItems, name, size, offset);
    item->data = (uint8_t*)MemoryManager_AllocNoClear((size_t)size + 1);
    if (size > 0) std::memcpy(item->data, buffer->GetData() + offset, (size_t)size);
    if (!g_AsyncGroupName) SValue_SetReal(result, AsyncSaveLoad_Submit(true, g_AsyncSaveItems, "default"));
}

FW_BUILTIN(F_BufferLoadAsync)
{
    SValue_SetReal(result, -1.0);
    int32_t id, offset, size;
    const char* name;
    IBuffer* buffer = QueueArgs(args, &id, &name, &offset, &size);
    if (!buffer) return;
    if (g_AsyncSaveItems) {
        VM_RuntimeError("mixing async save and loads in the same group");
        return;
    }
    SAsyncSaveLoadItem* item = NewItem(&g_AsyncLoadItems, name, size, offset);
    item->target = BufferTable_Hold(id);
    if (!g_AsyncGroupName) SValue_SetReal(result, AsyncSaveLoad_Submit(false, g_AsyncLoadItems, "default"));
}

FW_BUILTIN(F_BufferAsyncGroupBegin)
{
    SValue_SetReal(result, 0.0);
    const char* name = Arg_String(args, 0);
    if (!name) return;
    if (g_AsyncGroupName) {
        VM_RuntimeError("only one buffer group at a time");
        return;
    }
    if (std::strpbrk(name, " \t\r\n\\/")) {
        VM_RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_AsyncGroupName = MemStrDup(name);
}

FW_BUILTIN(F_BufferAsyncGroupEnd)
{
    SValue_SetReal(result, -1.0);
    if (!g_AsyncGroupName) {
        VM_RuntimeError("no matching buffer_group_begin");
        return;
    }
    // The group closes whatever happens next (the report below may return).
    char* group = g_AsyncGroupName;
    g_AsyncGroupName = nullptr;
    if (g_AsyncLoadItems) SValue_SetReal(result, AsyncSaveLoad_Submit(false, g_AsyncLoadItems, group));
    else if (g_AsyncSaveItems) SValue_SetReal(result, AsyncSaveLoad_Submit(true, g_AsyncSaveItems, group));
    else VM_RuntimeError("no content in group to save");
    MemoryManager_Free(group);
}

FW_BUILTIN(F_BufferAsyncGroupOption)
{
    SValue_SetReal(result, 0.0);
    const char* option = Arg_String(args, 0);
    if (!option) return;
    if (std::strcmp(option, "subtitle") == 0 || std::strcmp(option, "slottitle") == 0) {
        const char* value = Arg_String(args, 1);
        if (!value) return;
        char*& stored = option[1] == 'u' ? s_GroupOptions.subtitle : s_GroupOptions.slotTitle;
        TextSlot_Free(stored);
        stored = MemStrDup(value);
        SValue_SetReal(result, 1.0);
    } else if (std::strcmp(option, "showdialog") == 0) {
        s_GroupOptions.showDialog = Arg_Real(args, 1) > 0.0;
        SValue_SetReal(result, 1.0);
    } else if (std::strcmp(option, "temprloc") == 0) {
        // An extra place where saves are allowed. It is taken as a save name
        // like any other: a location inside the save area is added, one that
        // would leave it is refused by the mapping (which logs it), so a
        // script cannot widen where files may be written.
        const char* value = Arg_String(args, 1);
        if (!value) return;
        char mapped[MAP_PATH_SIZE];
        LoadSave_MapSavePath(mapped, sizeof mapped, value);
        if (mapped[0]) LoadSave_AddAllowedPath(&g_SaveAllowedPaths, mapped, 1);
    } else if (std::strcmp(option, "savepadindex") == 0) {
        s_GroupOptions.padIndex = Arg_Int32(args, 1);
    } else if (std::strcmp(option, "saveslotsize") == 0) {
        s_GroupOptions.slotSize = Arg_Int32(args, 1);
    } else {
        g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}
