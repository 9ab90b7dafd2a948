// The buffer built-ins (InitBufferFunctions registers them, the grouped
// asynchronous saves and loads among them) and the state of the grouped
// saves and loads.
#pragma once

#include <cstdint>

#include "base/BufferTable.h"
#include "runner/frame/Async_Request.h"
#include "script/Code_Function.h"
#include "script/Instance_Fwd.h"
#include "base/Value.h"

class IBuffer;

// Handlers of the asynchronous saves and loads (Function_BufferAsync.cpp),
// registered among the other buffer built-ins.
FW_BUILTIN(F_BufferSaveAsync);
FW_BUILTIN(F_BufferLoadAsync);
FW_BUILTIN(F_BufferAsyncGroupBegin);
FW_BUILTIN(F_BufferAsyncGroupEnd);
FW_BUILTIN(F_BufferAsyncGroupOption);

// One file of a pending save or load.
struct SAsyncSaveLoadItem {
    SAsyncSaveLoadItem* next;
    SHeldBuffer target;  // loads: the target buffer; the bytes go in only while its id still names it
    char* fileName;      // owned copy
    uint8_t* data;       // saves: owned copy of the region, taken at the call
    int32_t size;
    int32_t offset;
};

// The pending items (newest first) and the open group (null when none).
extern SAsyncSaveLoadItem* g_AsyncSaveItems;
extern SAsyncSaveLoadItem* g_AsyncLoadItems;
extern char* g_AsyncGroupName;

// A grouped save or load on the asynchronous request list. The files are
// written or read on the main thread when the asynchronous stage polls it.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, SAsyncSaveLoadItem* items, const char* groupName);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    SAsyncSaveLoadItem* m_pItems; // owned
    char* m_pGroupName;           // owned copy
    uint8_t m_Save;               // 1 save, 0 load
    int32_t m_SaveLoadStatus;     // 1 until a file fails
    int32_t m_Error;              // always 0
};

// Takes both pending lists, makes the request (at the head of the request
// list) with `items` and a copy of the name, and returns its request id.
int32_t AsyncSaveLoad_Submit(bool save, SAsyncSaveLoadItem* items, const char* groupName);
// Writes or reads the request's files and marks it done.
void AsyncSaveLoad_Poll(HTTP_REQ_CONTEXT* request);
// The event map: "id", "status", "error". Returns the subtype 72.
int32_t AsyncSaveLoad_MakeEvent(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
// Frees the pending items, the open group and the stored group options
// (the end of the program, tests).
void AsyncSaveLoad_FreeAll();
