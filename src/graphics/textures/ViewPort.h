// The view-port records: where each view of the room lands in the window,
// and the mappings between window pixels and room coordinates built on them
// (the mouse in the room, reading back a room position's pixel).
#pragma once

#include <cstdint>

constexpr int VIEWPORT_COUNT = 32;

struct SViewPort {
    bool used;
    float viewX, viewY, viewW, viewH;  // the view's rectangle in the room
    float portX, portY, portW, portH;  // where it is drawn, in port coordinates
    float angle;                       // degrees
    int32_t surface;                   // surface drawn into, -1 none
};

extern SViewPort g_ViewPorts[VIEWPORT_COUNT];
extern int32_t g_ViewPortCount;
// The port scale of the views: port size over the view size of the view drawn.
extern float g_PortScaleX, g_PortScaleY;

struct SRoomViewInfo {
    bool visible;
    float x, y, width, height; // the view's rectangle in the room
    int32_t surface;           // -1 when it draws into no surface
};

// What the mapping needs of the room in play. The room module installs the
// queries at start-up (Room_InstallViewQuery); while they are null there is
// no room and no view.
struct SRoomViewQuery {
    // Size of the room in play; false when there is none.
    bool (*roomSize)(int32_t* width, int32_t* height);
    // View n (0..7) of the room in play; false when there is no such view
    // or no room.
    bool (*view)(int n, SRoomViewInfo* info);
};
extern SRoomViewQuery g_RoomViewQuery;

void Window_ClearViewPorts();
void Window_SetViewPort(int n, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t surface);
void Window_ClearViewPort(int n);

// Where the application surface lands in the back buffer (the letterbox when
// keep-aspect is on).
void Window_GetDrawRect(int* left, int* top, int* right, int* bottom);

// A window position (letterbox offset already subtracted) through record n;
// the outputs are written only when the record maps.
void Window_WindowToRoom(int n, int x, int y, int* roomX, int* roomY);
// A room position through record n to window pixels.
void Window_RoomToWindow(int n, float x, float y, int* windowX, int* windowY);
// A window position through the views of the room in play.
void Window_MouseToRoom(int x, int y, int* roomX, int* roomY);
// A mouse position in window pixels through the views of the room in play;
// the position itself when there is no room.
void Window_ViewsMouse(int mouseX, int mouseY, int* roomX, int* roomY);
// A mouse position in window pixels in the room coordinates of one view.
void Window_ViewMouse(int view, int mouseX, int mouseY, int* roomX, int* roomY);
