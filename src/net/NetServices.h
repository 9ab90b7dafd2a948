// What the runner core needs of networking and the online services:
// registration of their built-ins, the per-step polling
// and shutdown. The debugger link is in net/DebugLink.h, the profiler in
// base/Profiler.h (its report in net/Profiler_Report.h).
#pragma once

struct HTTP_REQ_CONTEXT;

void Net_InitFunctions();
void Net_Update();
// The Steam layer's once-a-frame poll (net/Steam.h has the rest of it).
void Steam_Update();
void Net_DestroyAll();
void Steam_Shutdown();
// Unlinks a request from the list of asynchronous requests and deletes it.
void Http_DeleteRequest(HTTP_REQ_CONTEXT* request);
void Http_PollThreads();
