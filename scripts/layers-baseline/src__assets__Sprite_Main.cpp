// Two edges from Sprite_Main.cpp: net's Http_Client.h and runner's Instance_Motion.h.
src/assets/Sprite_Main.cpp -> src/net/Http_Client.h
src/assets/Sprite_Main.cpp -> src/runner/Instance_Motion.h
