#pragma once

// A virtual X server of the test process's own, on a display number the server picks itself
// (-displayfd), so that test processes run side by side. DISPLAY names it while it runs.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gravelmor::testing {

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() { stop(); }

    // Starts the server with one screen ("800x600x24": width, height, depth) and waits until it
    // accepts connections; false (and why) on failure.
    bool start(std::string& error, const std::string& screen = "800x600x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe failed";
            return false;
        }
        const pid_t parent = getpid();
        // Made before the fork: the child of a threaded process should not allocate.
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ < 0) {
            error = "fork failed";
            return false;
        }
        if (pid_ == 0) {
            // The server goes with the test process, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The display number arrives as a line once the server listens.
        while (number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 20000) <= 0) {
                break;
            }
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, std::size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            error = "Xvfb did not start (is the xvfb package installed?)";
            stop();
            return false;
        }
        number.erase(number.find('\n'));
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace gravelmor::testing
