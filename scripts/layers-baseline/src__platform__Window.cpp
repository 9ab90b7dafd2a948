src/platform/Window.cpp -> src/graphics/ViewPort_Services.h
src/platform/Window.cpp -> src/runner/IO_Input.h
src/platform/Window.cpp -> src/runner/Input_Services.h
