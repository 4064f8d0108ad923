#pragma once

// Debian's LV2 tools and kyx-render run as processes, as a user runs them.

#include <string>
#include <vector>

namespace lv2test {

struct ProcessRun {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the program (found on PATH unless it holds a '/') with the arguments and, on top of this
// process's environment, the given NAME=VALUE settings.
ProcessRun runProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {});

// A fresh directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& path() const { return dir_; }

private:
    std::string dir_;
};

// A directory with the build's bundle in it, for LV2_PATH; the system's LV2 schema bundles
// come after it so that hosts know the classes.
class Lv2Path {
public:
    Lv2Path();
    // Another bundle of the build instead.
    explicit Lv2Path(const std::string& bundle);
    std::string setting() const; // "LV2_PATH=..."

private:
    TempDir dir_;
};

// The environment a program needs to load this build's plug-in (the sanitizer runtime first in
// a sanitizer build).
std::vector<std::string> loaderEnvironment();

} // namespace lv2test
