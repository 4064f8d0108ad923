/*
 * Runs a child program with its output captured in a file, and prepares the directories and
 * environment settings such runs need. runProcess keeps its capture file in a TempDir, so the file
 * goes away on return or throw. Lv2Path links a bundle into a TempDir, and its setting() names
 * that directory, so the object must outlive the run that uses it.
 */
#include "Processes.h"

#include "Lv2Host.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lv2test {

ProcessRun runProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment) {
    TempDir capture;
    const std::string outPath = capture.path("output");
    // execvp wants writable, null-terminated strings, so args points into these copies, which must
    // not change afterwards.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) {
        args.push_back(w.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> settings = environment;

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // putenv keeps the pointer, not a copy; the strings stay alive until execvp replaces the
        // child, and the parent's environment is untouched.
        for (std::string& s : settings) {
            ::putenv(s.data());
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ProcessRun run;
    // An exit code of 3 gives 3; death by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outPath, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lv2-test-XXXXXX";
    // mkdtemp replaces the X's in pattern itself.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

Lv2Path::Lv2Path() : Lv2Path(bundlePath()) {}

Lv2Path::Lv2Path(const std::string& bundle) {
    const std::filesystem::path path(bundle);
    // The bundle path needs to be absolute, as a relative link target resolves from the link's
    // directory, and without a trailing slash, which would make filename() empty.
    std::filesystem::create_directory_symlink(path, dir_.path(path.filename().string()));
}

std::string Lv2Path::setting() const {
    return "LV2_PATH=" + dir_.path() + ":" + LV2_SYSTEM_BUNDLES;
}

std::vector<std::string> loaderEnvironment() {
    const std::string preload = LV2_TEST_PRELOAD;
    if (preload.empty()) {
        return {};
    }
    // The host program itself is not built with the sanitizer: its own leaks are not ours.
    return {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0"};
}

} // namespace lv2test
