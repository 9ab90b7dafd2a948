src/assets/Background_Main.cpp -> src/net/Http_Client.h
src/assets/Background_Main.cpp -> src/runner/Async_Request.h
