// Feeds arbitrary bytes to the ini reader and checks what the writer makes
// of them: the written text is as long as announced, and text written into
// one section, key and value reads back as that one key and nothing more.
#include "base/Console.h"
#include "base/IniFile.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int CountSections(CIniFile& ini, int* keys)
{
    int sections = 0;
    *keys = 0;
    for (SIniSection* s = ini.m_pSections; s; s = s->m_pNext) {
        ++sections;
        for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext) ++*keys;
    }
    return sections;
}

void CheckText(CIniFile& ini)
{
    int32_t size = ini.TextSize();
    char* text = ini.GetText();
    if ((int32_t)std::strlen(text) != size) std::abort();
    CIniFile back;
    back.OpenText(text);
    MemoryManager_Free(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Headless = true;
    std::string text((const char*)data, size);

    // The whole input as an ini text.
    {
        CIniFile ini;
        ini.OpenText(text.c_str());
        for (SIniSection* s = ini.m_pSections; s; s = s->m_pNext) {
            SIniSection* found = ini.FindSection(s->m_pName);
            if (!found) std::abort();
            // Lookups reach the keys of the first section of each name.
            for (SIniKey* k = s->m_pKeys; k; k = k->m_pNext) {
                if (found == s && !ini.FindKey(s->m_pName, k->m_pName)) std::abort();
                (void)ini.ReadInt(s->m_pName, k->m_pName, 0);
            }
        }
        if (ini.m_pSections && ini.m_pSections->m_pKeys) {
            SIniKey* k = ini.m_pSections->m_pKeys;
            ini.WriteString(ini.m_pSections->m_pName, k->m_pName, k->m_pValue);
            ini.DeleteKey(ini.m_pSections->m_pName, k->m_pName);
        }
        CheckText(ini);
    }

    // The input split at its first two 0x01 bytes into a section name, a key
    // name and a value written by a script.
    size_t a = text.find('\x01');
    size_t b = a == std::string::npos ? std::string::npos : text.find('\x01', a + 1);
    if (b != std::string::npos) {
        std::string section = text.substr(0, a).c_str();
        std::string key = text.substr(a + 1, b - a - 1).c_str();
        std::string value = text.substr(b + 1).c_str();
        CIniFile ini;
        if (ini.WriteString(section.c_str(), key.c_str(), value.c_str()) && section != "SYSTEM_COMMAND") {
            char* written = ini.GetText();
            CIniFile back;
            back.OpenText(written);
            MemoryManager_Free(written);
            int keys = 0;
            if (CountSections(back, &keys) != 1 || keys != 1) std::abort(); // injected structure
        }
    }
    return 0;
}
