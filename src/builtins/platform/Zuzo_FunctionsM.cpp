// The platform queries of the platform group on Linux: the user's language
// and region from the locale variables, the connected state from the
// network interfaces, the kernel version, the display density, the video
// adapters, URLs handed to the desktop's opener, and the empty orientation
// hook.
#include "builtins/platform/Zuzo_FunctionsM.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <string>
#include <sys/utsname.h>

#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/FileM.h"
#include "base/MemoryManager.h"
#include "builtins/platform/Zuzo_Achievements.h"
#include "graphics/display/Graphics_Display.h"
#include "platform/Window.h"
#include "script/VM_Error.h"

namespace {

// The language codes the platform reports; any other language is "--".
const char* const kLanguageCodes[] = {
    "af", "sq", "gsw", "am", "ar", "hy", "as", "az", "ba", "eu", "be", "bn", "br", "bg", "ku", "chr", "ca", "zh",
    "co", "hr", "cs", "da", "prs", "dv", "nl", "en", "et", "fo", "fil", "fi", "fr", "fy", "gl", "ka", "de", "el",
    "kl", "gu", "ha", "haw", "he", "hi", "hu", "is", "ig", "id", "iu", "ga", "xh", "zu", "it", "ja", "kn", "kk",
    "km", "qut", "rw", "kok", "ko", "ky", "lo", "lv", "lt", "dsb", "lb", "mk", "ms", "ml", "mt", "mi", "arn", "mr",
    "moh", "mn", "ne", "no", "oc", "or", "ps", "pl", "pt", "ff", "pa", "quz", "ro", "rm", "ru", "sah", "smn", "sa",
    "nso", "tn", "si", "sk", "sl", "es", "sw", "sv", "syr", "tg", "tzm", "ta", "tt", "te", "th", "bo", "ti", "tr",
    "tk", "uk", "ur", "ug", "uz", "vi", "cy", "wo", "ii", "yo",
};

// The locale name that decides the language: LC_ALL, LC_MESSAGES, LANG,
// the first that is set and not empty.
std::string LocaleName()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "";
}

} // namespace

std::string ZuzoM_LanguageFromLocale(const char* locale)
{
    std::string code;
    for (const char* p = locale; *p && std::isalpha((unsigned char)*p); ++p) code += (char)std::tolower((unsigned char)*p);
    // Norwegian Bokmål and Nynorsk share the code "no".
    if (code == "nb" || code == "nn") code = "no";
    // Upper and Lower Sorbian share one entry, "dsb".
    if (code == "hsb") code = "dsb";
    for (const char* known : kLanguageCodes)
        if (code == known) return code;
    return "--";
}

std::string ZuzoM_RegionFromLocale(const char* locale)
{
    const char* underscore = std::strchr(locale, '_');
    if (!underscore) return "";
    std::string region;
    for (const char* p = underscore + 1; *p && std::isalpha((unsigned char)*p); ++p)
        region += (char)std::toupper((unsigned char)*p);
    return region.size() == 2 ? region : "";
}

char* ZuzoM_GetLanguage() { return MemStrDup(ZuzoM_LanguageFromLocale(LocaleName().c_str()).c_str()); }
char* ZuzoM_GetRegion() { return MemStrDup(ZuzoM_RegionFromLocale(LocaleName().c_str()).c_str()); }

bool ZuzoM_IsNetworkConnected()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (struct ifaddrs* i = list; i && !connected; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING))
            continue;
        connected = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

// Orientation does not exist for a desktop window.
void ZuzoM_SetAllowedOrientations(bool, bool, bool, bool) {}
int32_t ZuzoM_GetDisplayOrientation() { return 0; }

double ZuzoM_GetOSVersion()
{
    struct utsname name;
    int major = 0, minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1;
    return (double)major * 65536.0 + minor;
}

namespace {

double DisplayDpi(bool vertical)
{
    float horizontal = 0, verticalDpi = 0;
    if (!Window_GetDisplayDpi(&horizontal, &verticalDpi)) return 96;
    double dpi = vertical ? verticalDpi : horizontal;
    return dpi > 0 ? dpi : 96;
}

// The desktop's opener, started with the URL as its only argument.
bool LaunchWithDesktop(const char* url) { return FileM_OpenWithDesktop(url); }

// "http" of "http://...", lower case; empty when the text has no scheme.
std::string SchemeOf(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum((unsigned char)c) && c != '+' && c != '-' && c != '.') return "";
        scheme += (char)std::tolower((unsigned char)c);
    }
    return scheme;
}

double Launch(const std::string& url)
{
    if (g_ZuzoM_LaunchUrl_TestSeam && g_ZuzoM_LaunchUrl_TestSeam(url.c_str())) return 0;
    Code_Error_Runtime("Could not launch openUrl", false);
    return 1;
}

} // namespace

bool (*g_ZuzoM_LaunchUrl_TestSeam)(const char* url) = LaunchWithDesktop;

double ZuzoM_GetDpiX() { return DisplayDpi(false); }
double ZuzoM_GetDpiY() { return DisplayDpi(true); }
double ZuzoM_GetDisplayWidth() { return g_BackBufferWidth; }
double ZuzoM_GetDisplayHeight() { return g_BackBufferHeight; }

double OpenURL(const char* url)
{
    std::string text = url ? url : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    // Only web pages and mail addresses go to the desktop: any other scheme
    // could name a program or a local resource the script did not mean.
    std::string scheme = SchemeOf(text);
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        Code_Error_Runtime("Could not launch openUrl", false);
        return 1;
    }
    return Launch(text);
}

double ZuzoM_OpenFile(const char* path)
{
    if (!path || path[0] != '/') {
        Code_Error_Runtime("Could not launch openUrl", false);
        return 1;
    }
    return Launch(std::string("file://") + path);
}

int32_t ZuzoM_GetSystemInfo()
{
    int32_t map = DS_MapCreateFromPairs(0, nullptr);
    CDS_Map* m = DS_MapFromIndex(map);
    if (!m) return map;
    char key[64];
    for (int32_t i = 0; i < g_AdapterCount && g_Adapters; ++i) {
        std::snprintf(key, sizeof key, "video_adapter_%d_name", i);
        m->AddPair(key, 0, g_Adapters[i].description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", i);
        m->AddPair(key, 0, g_Adapters[i].deviceName);
        D3DADAPTER_IDENTIFIER9 id;
        if (!g_D3D || g_D3D->GetAdapterIdentifier((uint32_t)g_Adapters[i].ordinal, 0, &id) != D3D_OK) continue;
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", i);
        m->AddPair(key, (double)(int32_t)(uint32_t)((uint64_t)id.DriverVersion >> 32), nullptr);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", i);
        m->AddPair(key, (double)(uint32_t)((uint64_t)id.DriverVersion & 0xFFFFFFFFu), nullptr);
        const D3DGUID& g = id.DeviceIdentifier;
        char text[64];
        std::snprintf(text, sizeof text, "{%08X-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}",
                      g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                      g.Data4[5], g.Data4[6], g.Data4[7]);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", i);
        m->AddPair(key, 0, text);
    }
    return map;
}

int32_t ZuzoM_GetDevice() { return -1; }
void ZuzoM_Init() { ZuzoFunctions_SetAchievementsAvailable(false); }
