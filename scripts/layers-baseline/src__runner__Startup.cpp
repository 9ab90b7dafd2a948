// Three edges from runner's Startup.cpp: builtins' BuiltinServices.h and Register.h, then app's
// App_Main.h.
src/runner/Startup.cpp -> src/builtins/BuiltinServices.h
src/runner/Startup.cpp -> src/builtins/Register.h
src/runner/Startup.cpp -> src/app/App_Main.h
