// The platform queries of the platform group on Linux: the user's language
// and region from the locale variables, the connected state from the
// network interfaces, and the empty orientation hook.
#include "builtins/Zuzo_FunctionsM.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <string>

#include "base/MemoryManager.h"
#include "builtins/BuiltinServices.h"

namespace {

// The language codes the platform reports; any other language is "--".
const char* const kLanguageCodes[] = {
    "af", "sq", "gsw", "am", "ar", "hy", "as", "az", "ba", "eu", "be", "bn", "br", "bg", "ku", "chr", "ca",
    "zh", "co", "hr", "cs", "da", "prs", "dv", "nl", "en", "et", "fo", "fil", "fi", "fr", "fy", "gl", "ka",
    "de", "el", "kl", "gu", "ha", "haw", "he", "hi", "hu", "is", "ig", "id", "iu", "ga", "xh", "zu", "it",
    "ja", "kn", "kk", "kh", "qut", "rw", "kok", "ko", "ky", "lo", "lv", "lt", "dsb", "lb", "mk", "ms", "ml",
    "mt", "mi", "arn", "mr", "moh", "mn", "ne", "no", "oc", "or", "ps", "pl", "pt", "ff", "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa", "nso", "tn", "si", "sk", "sl", "es", "sw", "sv", "syr", "tg", "tzm", "ta",
    "tt", "te", "th", "bo", "ti", "tr", "tk", "uk", "hsb", "ur", "ug", "uz", "vi", "cy", "wo", "ii", "yo",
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
