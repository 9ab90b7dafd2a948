// Placeholders for the networking services until they are built. Each logs
// that it is not built and answers with a failure or neutral value.
#include "net/NetServices.h"

#include "base/Service.h"

void Net_InitFunctions() { FW_SERVICE_NOT_BUILT(); }
void Steam_InitFunctions() { FW_SERVICE_NOT_BUILT(); }
void Net_Update() { FW_SERVICE_NOT_BUILT(); }
void Steam_Update() { FW_SERVICE_NOT_BUILT(); }
void Net_DestroyAll() { FW_SERVICE_NOT_BUILT(); }
void Steam_Shutdown() { FW_SERVICE_NOT_BUILT(); }
void Http_DeleteRequest(HTTP_REQ_CONTEXT*) { FW_SERVICE_NOT_BUILT(); }
void Http_PollThreads() { FW_SERVICE_NOT_BUILT(); }
void IAP_ProcessEvents() { FW_SERVICE_NOT_BUILT(); }
