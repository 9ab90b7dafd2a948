// A virtual X server (Xvfb) for tests that run the runner with a display:
// the server's process alone, on a display number it picks itself, up while
// the object lives and ended with the test process too. A test that talks to
// the server itself opens its own connection (game/OnScreen.h); a test that
// only lets the runner use it names the display in the runner's environment.
#pragma once

#include "common/HangLimit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace xserver {

class XServerProcess {
public:
    XServerProcess()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_Pid = fork();
        if (m_Pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   (char*)nullptr);
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
        while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) m_Name = ":" + number.substr(0, number.find('\n'));
    }
    ~XServerProcess()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    XServerProcess(const XServerProcess&) = delete;
    XServerProcess& operator=(const XServerProcess&) = delete;

    // The display's name (":N"), empty when the server did not start.
    const std::string& name() const { return m_Name; }

private:
    pid_t m_Pid = -1;
    std::string m_Name;
};

} // namespace xserver
