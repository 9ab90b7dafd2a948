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
