// Marks a service of another subsystem that this build does not have yet.
// The call is logged once per service name, so a missing piece is never
// mistaken for one that did its work.
#pragma once

void Service_NotBuilt(const char* name);
#define FW_SERVICE_NOT_BUILT() Service_NotBuilt(__func__)
