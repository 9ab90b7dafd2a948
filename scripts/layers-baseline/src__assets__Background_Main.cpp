// One edge, written source -> header: assets' Background_Main.cpp depends on net's Http_Client.h.
src/assets/Background_Main.cpp -> src/net/Http_Client.h
