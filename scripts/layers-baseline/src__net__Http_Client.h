/* One edge, source -> header: net's Http_Client.h depends on runner's Async_Request.h. */
src/net/Http_Client.h -> src/runner/Async_Request.h
