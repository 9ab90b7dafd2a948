// The platform queries behind the platform group's built-ins.
#pragma once

#include <cstdint>
#include <string>

// New memory-manager texts: the user's language code ("--" when unknown)
// and two-letter region ("" when the locale names none).
char* ZuzoM_GetLanguage();
char* ZuzoM_GetRegion();
// The same read from a locale name such as "de_AT.UTF-8".
std::string ZuzoM_LanguageFromLocale(const char* locale);
std::string ZuzoM_RegionFromLocale(const char* locale);
// True when an interface other than loopback is up with an address.
bool ZuzoM_IsNetworkConnected();
// Always 0: a desktop display has one orientation.
int32_t ZuzoM_GetDisplayOrientation();

// The kernel's version as major x 65536 + minor ("6.1.0-..." gives
// 6 x 65536 + 1); -1 when it cannot be read.
double ZuzoM_GetOSVersion();
// The display's dots per inch as SDL reports them for display 0; 96 when
// there is no display to ask.
double ZuzoM_GetDpiX();
double ZuzoM_GetDpiY();
// The back-buffer size.
double ZuzoM_GetDisplayWidth();
double ZuzoM_GetDisplayHeight();
// A new ds_map of the machine's video adapters: "video_adapter_%d_name" and
// "video_adapter_%d_device_name" for each; the script destroys it.
int32_t ZuzoM_GetSystemInfo();
// The device code of os_device and Zuzo_GetDevice: -1, not a phone.
int32_t ZuzoM_GetDevice();
// Registration: this platform has no achievement service.
void ZuzoM_Init();

// Opens a web address (http, https, mailto) in the user's browser. A
// backslash counts as a slash. Any other scheme, or a launch that fails,
// reports "Could not launch openUrl" and gives 1; a handed-over URL gives 0.
double OpenURL(const char* url);
// Opens a file of the save area or the game's folder (an absolute path) in
// the desktop's program for it, as a file:// URL; results as OpenURL.
double ZuzoM_OpenFile(const char* path);
// Test seam: what starts the desktop's opener with one URL; true when it
// started. Tests replace it with a recorder so that no browser is ever started.
extern bool (*g_ZuzoM_LaunchUrl_TestSeam)(const char* url);
// The orientations the game allows; a desktop window has none to change.
void ZuzoM_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
