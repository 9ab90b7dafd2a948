// The HTTP built-ins and the callbacks that turn a finished request into the
// result map of the asynchronous HTTP event.
#pragma once

#include <cstdint>

#include "base/Value.h"

struct HTTP_REQ_CONTEXT;
class CInstance;

// The header text of a ds_map of headers: one "key: value" line (CR LF) per
// entry in the map's order; contentLength receives the value of an entry
// named Content-Length (-1 without one). An index that names no map gives the
// empty text. The caller frees the text.
char* Http_BuildHeaderText(int32_t mapIndex, int32_t* contentLength);

// Completion callbacks: each makes the result map and answers 62.
int32_t Http_ProcessTextResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
int32_t Http_ProcessBufferResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
int32_t Http_ProcessFileResult(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);

// Registers http_post_string, http_get, http_get_file and http_request.
void File_RegisterHttpFunctions();
