// The machine's identity text, as the secure save keys and the platform
// queries use it.
#pragma once

// `*text` (a memory-manager block or null) is replaced by the machine's
// identity text: /etc/machine-id, or "NOT SUPPORTED" where none can be read.
void Platform_GetMachineId(char** text);
