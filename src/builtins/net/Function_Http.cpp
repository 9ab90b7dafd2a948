// The HTTP built-ins: http_get, http_post_string, http_get_file and
// http_request start requests through the HTTP client; each finished request
// becomes a ds_map for the asynchronous HTTP event (other-event 62).
#include "builtins/net/Function_Http.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Buffer.h"
#include "base/DS_Map.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "base/FileM.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/core/Function_File.h"
#include "net/Http_Client.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Event_Types.h"

namespace {

constexpr int kSavePathSize = 1024;

// The received bytes, as far as they go before a NUL, as a text block the
// caller owns: the request's own buffer is handed over (never copied), so a
// large body costs no second copy of itself on the main thread. Null when
// nothing came.
char* TakeReceivedText(HTTP_REQ_CONTEXT* request)
{
    int32_t received = request->m_Received.load();
    if (request->m_pData == nullptr || received <= 0) return nullptr;
    char* text = (char*)request->m_pData;
    size_t length = strnlen(text, (size_t)received);
    // The terminating NUL needs a byte past the text; only a body that
    // fills its buffer to the last byte has to grow for it.
    if (length >= (size_t)request->m_BufferSize) text = (char*)MemoryManager_Realloc(text, length + 1);
    text[length] = '\0';
    request->m_pData = nullptr;
    request->m_BufferSize = 0;
    return text;
}

// The event's "status": 0 for a body received whole, -1 when nothing came or
// the transfer ended with an error (cut off, stalled): a part of a body is
// no success.
double ResultStatus(HTTP_REQ_CONTEXT* request)
{
    bool failed = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->m_pError != nullptr;
    return !failed && request->m_Received.load() > 0 ? 0.0 : -1.0;
}

void SetResult(SValue* result, double value) { SValue_SetReal(result, value); }

// The text of string argument i; null when it is missing or not a string.
const char* TextArg(const SValue* args, int32_t argc, int32_t i)
{
    return i < argc ? Arg_StringOrNull(args, i) : nullptr;
}

// A url the client takes: text that begins with "http://" or "https://".
const char* CheckedUrl(const SValue* args, int32_t argc, int32_t i)
{
    const char* url = TextArg(args, argc, i);
    if (url == nullptr) return nullptr;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0) return nullptr;
    return url;
}

// The text of a header key or value: strings as they are, reals as numbers.
bool HeaderText(const SValue* v, std::string* out)
{
    if (SValue_IsString(v)) {
        *out = v->str ? v->str : "";
        return true;
    }
    if (SValue_IsReal(v)) {
        char number[64];
        if (std::isfinite(v->val) && v->val == std::floor(v->val) && std::fabs(v->val) < 1e15)
            std::snprintf(number, sizeof number, "%" PRId64, (int64_t)v->val);
        else
            std::snprintf(number, sizeof number, "%g", v->val);
        *out = number;
        return true;
    }
    return false;
}

// Lowers the use count of the buffer a response was written into.
void ReleaseTargetBuffer(HTTP_REQ_CONTEXT* request)
{
    auto* buffer = static_cast<IBuffer*>(request->m_pUser);
    if (buffer && buffer->m_Spare > 0) buffer->m_Spare--;
    request->m_pUser = nullptr;
}

void FreeTargetPath(HTTP_REQ_CONTEXT* request)
{
    if (request->m_pUser) MemoryManager_Free(request->m_pUser);
    request->m_pUser = nullptr;
}

} // namespace

char* Http_BuildHeaderText(int32_t mapIndex, int32_t* contentLength)
{
    *contentLength = -1;
    std::string text;
    if (CDS_Map* map = DS_MapFromIndex(mapIndex)) {
        for (SMapEntry* e = map->FindFirst(); e; e = map->FindNext(&e->m_Key)) {
            std::string key, value;
            if (!HeaderText(&e->m_Key, &key) || !HeaderText(&e->m_Value, &value)) continue;
            text += key + ": " + value + "\r\n";
            if (SValue_IsString(&e->m_Key) && key == "Content-Length")
                *contentLength = (int32_t)std::strtol(value.c_str(), nullptr, 10);
        }
    }
    return MemStrDup(text.c_str());
}

int32_t Http_ProcessTextResult(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"url", 0, url},
        {"result", 0, ""},
        {"http_status", (double)request->m_Status, nullptr},
        {"response_headers", (double)request->m_Headers.index, nullptr},
        {"status", ResultStatus(request), nullptr},
    };
    *map = DS_MapCreateFromPairs((int32_t)(sizeof pairs / sizeof pairs[0]), pairs);
    // The body becomes the "result" string in place of the empty text.
    CDS_Map* result = DS_MapFromIndex(*map);
    if (char* text = TakeReceivedText(request)) {
        SValue key = SValue_Real(0);
        SValue_SetString(&key, "result");
        SMapEntry* entry = result ? result->Find(&key) : nullptr;
        SValue_Free(&key);
        if (entry) SValue_TakeString(&entry->m_Value, text);
        else MemoryManager_Free(text);
    }
    return ev_http;
}

int32_t Http_ProcessBufferResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    auto* buffer = static_cast<IBuffer*>(user);
    int32_t received = request->m_Received.load();
    double position = 0;
    if (buffer) {
        if (received > 0 && request->m_pData) {
            int end = IBuffer_CopyFromMemory(buffer, request->m_pData, received, 0, received, buffer->GetPosition(),
                                             true, false, false);
            if (end >= 0) buffer->SetPosition(end);
        }
        position = buffer->GetPosition();
    }
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"url", 0, url},
        {"result", position, nullptr},
        {"http_status", (double)request->m_Status, nullptr},
        {"response_headers", (double)request->m_Headers.index, nullptr},
        {"contentLength", (double)received, nullptr},
        {"sizeDownloaded", (double)received, nullptr},
        {"status", ResultStatus(request), nullptr},
    };
    *map = DS_MapCreateFromPairs((int32_t)(sizeof pairs / sizeof pairs[0]), pairs);
    return ev_http;
}

int32_t Http_ProcessFileResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* map)
{
    const char* path = static_cast<const char*>(user);
    auto* client = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
    // A failed transfer writes nothing: the file would hold a partial or
    // empty body in place of what was asked for.
    bool written = false;
    if (path && client->m_pError == nullptr && request->m_Status != 0)
        written = LoadSave_WriteFile(path, request->m_pData, request->m_Received.load());
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"url", 0, url},
        {"result", 0, path ? path : ""},
        {"http_status", (double)request->m_Status, nullptr},
        {"response_headers", (double)request->m_Headers.index, nullptr},
        {"status", written ? 0.0 : -1.0, nullptr},
    };
    *map = DS_MapCreateFromPairs((int32_t)(sizeof pairs / sizeof pairs[0]), pairs);
    return ev_http;
}

static FW_BUILTIN(F_HttpGet)
{
    SetResult(result, -1);
    const char* url = CheckedUrl(args, argc, 0);
    if (url == nullptr) return;
    int32_t id = g_AsyncRequestCounter;
    if (Http_Get(url, Http_ProcessTextResult, nullptr, nullptr)) SetResult(result, id);
}

static FW_BUILTIN(F_HttpPostString)
{
    SetResult(result, -1);
    const char* url = CheckedUrl(args, argc, 0);
    const char* body = TextArg(args, argc, 1);
    if (url == nullptr) return;
    int32_t id = g_AsyncRequestCounter;
    if (Http_Post(url, body ? body : "", Http_ProcessTextResult, nullptr, nullptr)) SetResult(result, id);
}

static FW_BUILTIN(F_HttpGetFile)
{
    SetResult(result, -1);
    const char* url = CheckedUrl(args, argc, 0);
    const char* name = TextArg(args, argc, 1);
    if (url == nullptr || name == nullptr) return;
    char path[kSavePathSize];
    LoadSave_MapSavePath(path, sizeof path, name);
    if (path[0] == '\0') return; // the name leaves the save area
    File_EnsureDirectory(path);
    int32_t id = g_AsyncRequestCounter;
    char* copy = MemStrDup(path);
    if (Http_Get(url, Http_ProcessFileResult, FreeTargetPath, copy)) SetResult(result, id);
    else MemoryManager_Free(copy);
}

static FW_BUILTIN(F_HttpRequest)
{
    SetResult(result, -1);
    if (argc < 4) return;
    int32_t length = -1;
    char* headers = Http_BuildHeaderText(Arg_Round(args, 2), &length);
    const char* url = CheckedUrl(args, argc, 0);
    const char* method = TextArg(args, argc, 1);
    int32_t id = g_AsyncRequestCounter;
    bool made = false;
    if (url && method) {
        const SValue* body = &args[3];
        if (SValue_IsString(body)) {
            made = Http_Request(url, method, headers, body->str ? body->str : "", -1, Http_ProcessTextResult, nullptr,
                                nullptr);
        } else if (SValue_IsReal(body)) {
            IBuffer* buffer = BufferTable_Get(Arg_Round(args, 3));
            if (buffer && buffer->GetPosition() != 0) {
                // Never more than the buffer holds; without a length the
                // bytes written so far are the body.
                int32_t size = length >= 0 ? length : buffer->GetPosition();
                if (size > buffer->GetSize()) size = buffer->GetSize();
                made = Http_Request(url, method, headers, buffer->GetData(), size, Http_ProcessTextResult, nullptr,
                                    nullptr);
            } else if (buffer) {
                buffer->m_Spare++; // not deleted while the response is on its way
                made = Http_Request(url, method, headers, nullptr, 0, Http_ProcessBufferResult, ReleaseTargetBuffer,
                                    buffer);
                if (!made) buffer->m_Spare--;
            }
        }
    }
    MemoryManager_Free(headers);
    if (made) SetResult(result, id);
}

namespace {

const SBuiltinBinding kHttpRows[] = {
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
};

} // namespace

FW_BINDINGS(g_HttpBindings, kHttpRows);

void File_RegisterHttpFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Http, {&g_HttpBindings});
}
