#include "Batch.h"

#include "Progress.h"
#include "Render.h"
#include "Settings.h"
#include "kyxhost/AudioFiles.h"
#include "kyxhost/Files.h"
#include "kyxhost/Module.h"
#include "kyxhost/Session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if !defined(_WIN32)
#include <csignal>
#include <pthread.h>
#include <sched.h>
#endif

namespace kyxrender {

namespace fs = std::filesystem;
using kyxhost::FileSource;
using kyxhost::Session;

namespace {

constexpr int BarWidth = 40;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// The cores this process may run on (a taskset or a batch scheduler's share counts).
int availableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The whole run's progress: one bar over the frames of every file on standard error, and the
// lines printed between its redraws. Every member is used under the mutex but the frame count.
class BatchProgress {
public:
    BatchProgress(std::int64_t totalFrames, int files, bool bar)
        : total_(std::max<std::int64_t>(totalFrames, 1)), files_(files), bar_(bar) {}

    void add(std::int64_t frames) {
        done_ += frames;
        if (!bar_) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < RedrawInterval) {
            return;
        }
        last_ = now;
        draw();
    }

    // A file is done; `rest` is what it did not report of the frames it was counted with.
    void fileDone(bool failed, std::int64_t rest) {
        done_ += rest;
        const std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        failed_ += failed ? 1 : 0;
        if (bar_) {
            draw();
        }
    }

    // One line on `stream`, the bar cleared before it and drawn again after it.
    void print(std::FILE* stream, const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        clear();
        std::fprintf(stream, "%s\n", line.c_str());
        std::fflush(stream);
        if (bar_) {
            draw();
        }
    }

    void finish() {
        const std::lock_guard<std::mutex> lock(mutex_);
        clear();
    }

private:
    void draw() {
        const double fraction = std::min(1.0, double(done_.load()) / double(total_));
        const int filled = static_cast<int>(fraction * BarWidth);
        char bar[BarWidth + 1];
        for (int i = 0; i < BarWidth; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[BarWidth] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %d / %d files", bar, static_cast<int>(fraction * 100.0),
                     finished_, files_);
        if (failed_ > 0) {
            std::fprintf(stderr, ", %d failed", failed_);
        }
        std::fflush(stderr);
        drawn_ = true;
    }

    void clear() {
        if (drawn_) {
            std::fprintf(stderr, "\r%*s\r", BarWidth + 40, "");
            std::fflush(stderr);
            drawn_ = false;
        }
    }

    std::mutex mutex_;
    std::atomic<std::int64_t> done_{0};
    const std::int64_t total_;
    const int files_;
    const bool bar_;
    int finished_ = 0;
    int failed_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// One file's share of the bar.
class FileProgress : public ProgressReport {
public:
    explicit FileProgress(BatchProgress& batch) : batch_(batch) {}
    void update(std::int64_t doneFrames) override {
        batch_.add(doneFrames - reported_);
        reported_ = doneFrames;
    }
    std::int64_t reported() const { return reported_; }

private:
    BatchProgress& batch_;
    std::int64_t reported_ = 0;
};

struct Outcome {
    bool rendered = false;
    std::string error;
    std::vector<std::string> notes; // what the settings or the audio met on the way
    RenderStats stats;
    double sampleRate = 0.0;
};

// One file, with the steps and the order of a single render, so that its samples are the same.
Outcome renderJob(const Options& o, const std::string& modulePath, const BatchJob& job, int format,
                  ProgressReport& progress) {
    Outcome r;
    try {
        FileSource source(job.input);
        const double sampleRate = source.sampleRate();
        Session session(modulePath);
        const int outChannels = configureSession(session, o, sampleRate, source.channels(), true);
        r.notes = applySettings(session, o, job.program);
        kyxhost::AudioSink sink(job.output, outChannels, static_cast<int>(sampleRate), format);
        session.activate();
        const auto processor = session.processor(o.accumulate);
        r.stats =
            render(source, *processor, outChannels, sink, {o.blockSize, o.randomSeed}, progress);
        session.deactivate();
        sink.commit();
        for (std::string& note : whatHappened(source, job.input, r.stats, sink, sampleRate)) {
            r.notes.push_back(std::move(note));
        }
        r.sampleRate = sampleRate;
        r.rendered = true;
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

// The interrupting signals go to the thread that waits for the others, never to a worker in
// the middle of making a temporary file.
void holdInterruptsInThisThread() {
#if !defined(_WIN32)
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
#endif
}

// The programs --programs names (none without it), by number and name, read from the module
// after the bank and the settings, which are tried on it first: a wrong program, bank or
// setting is refused once, before any file.
std::vector<std::pair<int, std::string>> choosePrograms(const Options& o,
                                                        const std::string& modulePath) {
    std::vector<std::pair<int, std::string>> programs;
    Session probe(modulePath);
    // Its notes are each file's, told with the file.
    applySettings(probe, o);
    if (!o.allPrograms && o.programs.empty()) {
        return programs;
    }
    const std::vector<std::string> names = probe.programNames();
    if (o.allPrograms) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            programs.emplace_back(static_cast<int>(i), names[i]);
        }
    } else {
        for (const std::string& wanted : o.programs) {
            const int n = kyxhost::findProgram(names, wanted);
            programs.emplace_back(n, names[static_cast<std::size_t>(n)]);
        }
    }
    if (programs.empty()) {
        throw ToolError("the module has no programs for --programs all");
    }
    return programs;
}

std::string describe(const BatchJob& job) {
    return job.program ? job.input + " (" + job.programName + ")" : job.input;
}

// Paths that name one file compare equal: the folder resolved (once per folder, links and
// all), the file's name as it is.
class ComparablePaths {
public:
    std::string operator()(const std::string& path) {
        const fs::path p(path);
        const std::string folder = p.parent_path().string();
        auto [at, fresh] = folders_.emplace(folder, fs::path());
        if (fresh) {
            std::error_code ec;
            const fs::path f = folder.empty() ? fs::current_path(ec) : fs::path(folder);
            at->second = fs::weakly_canonical(f, ec);
            if (ec) {
                at->second = fs::absolute(f, ec).lexically_normal();
            }
        }
        return (at->second / p.filename()).string();
    }

private:
    std::map<std::string, fs::path> folders_;
};

} // namespace

std::string programFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    return out.empty() ? "_" : out;
}

std::vector<BatchJob> planBatch(const Options& o,
                                const std::vector<std::pair<int, std::string>>& programs) {
    ComparablePaths comparable;
    std::set<std::string> inputs;
    for (const std::string& input : o.inputs) {
        inputs.insert(comparable(input));
    }
    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> writers; // output, comparable, to the job writing it
    for (const std::string& input : o.inputs) {
        const fs::path path(input);
        std::string ext = o.extension;
        if (ext.empty()) {
            ext = path.extension().string();
            if (ext.size() <= 1) {
                throw UsageError("INPUT '" + input +
                                 "' has no extension to name its output by: give --ext");
            }
            ext.erase(0, 1);
        }
        const std::string stem = path.stem().string();
        auto add = [&](std::optional<int> program, const std::string& name) {
            BatchJob job;
            job.input = input;
            job.program = program;
            job.programName = name;
            std::string file = stem;
            if (program) {
                file.append(".").append(programFileName(name));
            }
            file.append(".").append(ext);
            job.output = (fs::path(o.outputDir) / file).string();
            const std::string key = comparable(job.output);
            std::error_code same; // a link or a second name of its input is its input
            if (inputs.count(key) != 0 || fs::equivalent(input, job.output, same)) {
                throw UsageError("the output of " + describe(job) + ", '" + job.output +
                                 "', would overwrite an INPUT: choose another --output-dir");
            }
            const auto [at, fresh] = writers.emplace(key, describe(job));
            if (!fresh) {
                throw UsageError(at->second + " and " + describe(job) +
                                 " would both be written to '" + job.output + "'");
            }
            jobs.push_back(std::move(job));
        };
        if (programs.empty()) {
            add(std::nullopt, "");
        }
        for (const auto& [number, name] : programs) {
            add(number, name);
        }
    }
    return jobs;
}

int runBatch(const Options& o, const std::string& besideTool) {
#if defined(__GLIBC__)
    // Every file makes and frees a module instance with its buffers and pictures. Kept in the
    // threads' heaps instead of mapped and unmapped each time, that memory is reused by the next
    // file: no page faults for it, and no contention on the process's address space between
    // the threads (13 % less processor time at eight jobs). Set before anything is loaded, so
    // that the instance that tries the settings first is made the same way.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    // Every refusal comes before the first file is rendered.
    const std::string modulePath = kyxhost::modulePath(o.module, besideTool);
    // Loaded for the whole run, so that each file's session finds it loaded instead of loading
    // and unloading it again; left loaded at the end, when the process is about to end anyway
    // (unloading it and its libraries took a third of a millisecond after the last file).
    const kyxhost::Module loaded = [&] {
        try {
            return kyxhost::Module::load(modulePath);
        } catch (const kyxhost::LoadError& e) {
            throw ToolError(e.what());
        }
    }();
    loaded.keepLoaded();
    const std::vector<BatchJob> jobs = planBatch(o, choosePrograms(o, modulePath));
    std::vector<int> formats;
    for (const BatchJob& job : jobs) {
        formats.push_back(kyxhost::outputFormatFor(job.output, o.format));
    }

    std::error_code ec;
    fs::create_directories(o.outputDir, ec);
    if (ec || !fs::is_directory(o.outputDir)) {
        throw ToolError("cannot make --output-dir '" + o.outputDir +
                        "': " + (ec ? ec.message() : "not a folder"));
    }

    // Each file's length, for the bar (only when there is one); a file that cannot be read
    // counts nothing and fails when its turn comes.
    const bool bar = !o.quiet && kyxhost::standardErrorIsTerminal();
    std::map<std::string, std::int64_t> lengths;
    std::int64_t total = 0;
    std::vector<std::int64_t> expected;
    for (const BatchJob& job : jobs) {
        auto [at, fresh] = lengths.emplace(job.input, 0);
        if (fresh && bar) {
            try {
                at->second = FileSource(job.input).frames();
            } catch (const std::exception&) {
            }
        }
        expected.push_back(at->second);
        total += at->second;
    }

    const int count = static_cast<int>(jobs.size());
    const int workers = std::min(o.jobs.value_or(availableCores()), count);
    BatchProgress progress(total, count, bar);
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<int> next{0};
    const auto started = std::chrono::steady_clock::now();
    auto work = [&]() {
        for (int i = next++; i < count; i = next++) {
            const BatchJob& job = jobs[static_cast<std::size_t>(i)];
            FileProgress share(progress);
            Outcome r = renderJob(o, modulePath, job, formats[static_cast<std::size_t>(i)], share);
            for (const std::string& note : r.notes) {
                progress.print(stderr, "kyx-render: " + describe(job) + ": " + note);
            }
            if (r.rendered) {
                if (!o.quiet) {
                    progress.print(stdout, summaryLine(r.stats, r.sampleRate, job.output));
                }
            } else {
                progress.print(stderr, "kyx-render: " + describe(job) + ": " + r.error);
            }
            progress.fileDone(!r.rendered,
                              std::max<std::int64_t>(0, expected[static_cast<std::size_t>(i)] -
                                                            share.reported()));
            outcomes[static_cast<std::size_t>(i)] = std::move(r);
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k) {
        try {
            threads.emplace_back([&work] {
                holdInterruptsInThisThread();
                work();
            });
        } catch (const std::system_error&) {
            break; // the system has no more threads for us: the ones running take every file
        }
    }
    const int ran = threads.empty() ? 1 : static_cast<int>(threads.size());
    if (threads.empty()) {
        work();
    }
    for (std::thread& t : threads) {
        t.join();
    }
    progress.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int failed = 0;
    double audioSeconds = 0.0;
    for (const Outcome& r : outcomes) {
        if (r.rendered) {
            audioSeconds += double(r.stats.frames) / r.sampleRate;
        } else {
            ++failed;
        }
    }
    if (!o.quiet) {
        std::printf("%d file%s: %d rendered, %d failed, %.2f s of audio in %.3f s, %.1fx real "
                    "time, %d job%s\n",
                    count, count == 1 ? "" : "s", count - failed, failed, audioSeconds, seconds,
                    seconds > 0.0 ? audioSeconds / seconds : 0.0, ran, ran == 1 ? "" : "s");
        std::fflush(stdout);
    }
    return failed > 0 ? 1 : 0;
}

} // namespace kyxrender
