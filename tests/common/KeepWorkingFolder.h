// Puts the process back in the folder it was in when the scope ends, for a
// test that moves into a scratch folder: the tests after it resolve relative
// names from where the process was, not from a folder that may be gone.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

class KeepWorkingFolder {
public:
    KeepWorkingFolder()
    {
        if (char* cwd = getcwd(nullptr, 0)) {
            m_Saved = cwd;
            std::free(cwd);
        }
    }
    ~KeepWorkingFolder()
    {
        if (!m_Saved.empty() && chdir(m_Saved.c_str()) != 0) std::abort();
    }
    KeepWorkingFolder(const KeepWorkingFolder&) = delete;
    KeepWorkingFolder& operator=(const KeepWorkingFolder&) = delete;

private:
    std::string m_Saved;
};
