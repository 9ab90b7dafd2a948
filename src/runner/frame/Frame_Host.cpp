/*
 * Holds the host table; its members stay null until start-up fills them.
 */
#include "runner/frame/Frame_Host.h"

SFrameHost g_FrameHost = {};
