// The frame's host table, in a header of its own so that the asynchronous
// stage reads it without including the frame.
#pragma once

// What the frame calls of the built-in functions each step, filled at
// start-up by the layer above. The frame and the asynchronous stage skip a
// null member, so a run of frames without the built-ins (a test of the room
// and its events) needs no table.
struct SFrameHost {
    // The platform services' per-step work, before the room steps.
    void (*tick)();
    // The asynchronous stage's first steps, in this order, before the
    // requests are polled: purchases, push notifications, queued script calls.
    void (*iapEvents)();
    void (*asyncUpdate)();
    void (*dispatchCallbacks)();
};
extern SFrameHost g_FrameHost;
