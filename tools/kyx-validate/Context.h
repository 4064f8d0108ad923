#pragma once

// What a scenario works with inside its child process: the module, instances driven through
// the record (every call traced in the status page first, so a crash names it), the verdict it
// builds up, a seeded random source and the strictness that scales its case counts.

#include "Options.h"
#include "Status.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

// printf-style checks; MinGW's C++ library formats with its own (C99) printf.
#if defined(_WIN32)
#define KYX_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define KYX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace kyxvalidate {

class Context;

// One instance. Each call writes what it is about to do into the status page of its thread.
class Effect {
public:
    Effect(Context& context, std::shared_ptr<kyxhost::Instance> instance, int slot);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    kyxhost::Instance& instance() { return *instance_; }
    Context& context() { return context_; }
    gravelmor::host::EffectRecord& record() { return instance_->record(); }
    // The same instance as another thread drives it: its calls are traced in that thread's
    // slot. The view does not close the instance.
    std::unique_ptr<Effect> view(int slot);

    // Channel counts as buffers are built for them: the record's, bounded.
    int inputs();
    int outputs();
    int programs();
    int parameters();
    bool hasEditor();
    bool hasChunks();

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    // suspend, sample rate, block size, resume: what a host does to change the audio settings.
    void configure(float sampleRate, int blockSize);
    void processReplace(float** in, float** out, std::int32_t frames);
    void processAccumulate(float** in, float** out, std::int32_t frames);
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);
    void setProgram(std::int32_t program);
    std::int32_t getProgram();
    std::vector<std::uint8_t> getChunk(bool preset);
    std::intptr_t setChunk(const void* data, std::intptr_t size, bool preset);
    std::intptr_t setChunk(const std::vector<std::uint8_t>& bytes, bool preset);
    void close();

    // The process call in one place, with the check that the module leaves the floating-point
    // control state as it found it.
    void process(bool accumulate, float** in, float** out, std::int32_t frames);

private:
    Context& context_;
    std::shared_ptr<kyxhost::Instance> instance_;
    int slot_;
    bool owner_ = true;
};

class Context {
public:
    Context(const Options& options, StatusPage& status, const std::string& scenario);

    const Options& options() const { return options_; }
    int strictness() const { return options_.strictness; }
    // A count that grows with the strictness: full at 10, at least minimum.
    int scaled(int full, int minimum = 1) const;
    std::mt19937_64& rng() { return rng_; }
    // A generator of its own for another thread, from the scenario's seed.
    std::mt19937_64 forkRng(std::uint64_t stream) const;
    double uniform(double low, double high);
    int uniformInt(int low, int high);

    const kyxhost::Module& module();
    // Unloads the module file (its static destructors run here).
    void unload();
    // A fresh instance; throws what the loader throws.
    std::unique_ptr<Effect> instantiate(int slot = AudioThread);

    // What the module is about to be asked, for the crash report.
    void call(int slot, const char* format, ...) KYX_PRINTF(3, 4);
    void beat() { status_.heartbeat.fetch_add(1, std::memory_order_relaxed); }

    void addCases(std::uint64_t n = 1);
    void fail(const char* format, ...) KYX_PRINTF(2, 3);
    void warn(const char* format, ...) KYX_PRINTF(2, 3);
    void skip(const char* format, ...) KYX_PRINTF(2, 3);
    // A line under the scenario's result (a backtrace, a figure).
    void detail(const char* format, ...) KYX_PRINTF(2, 3);
    bool failed() const;
    std::uint64_t failures() const;
    // Summary text when nothing went wrong.
    void setSummary(const std::string& text);
    Figures& figures() { return status_.figures; }

    // Writes the verdict into the status page.
    void finish();

private:
    void record(Verdict kind, const char* format, va_list args);
    void appendDetail(const std::string& line);

    const Options& options_;
    StatusPage& status_;
    std::string scenario_;
    std::mt19937_64 rng_;
    std::uint64_t scenarioSeed_;
    std::optional<kyxhost::Module> module_;
    int instances_ = 0;
    mutable std::mutex mutex_;
    std::string firstFailure_;
    std::string firstWarning_;
    std::string skipReason_;
    std::string summary_;
    std::uint64_t failures_ = 0;
    std::uint64_t warnings_ = 0;
    std::uint64_t detailLines_ = 0;
};

// Channel buffers with guard values before and after every channel.
class AudioBuffers {
public:
    static constexpr int Guard = 16;
    // The guard value, and the canary a replacing call must overwrite: a NaN with a payload of
    // its own, so that it is told from any NaN a module computes.
    static float canary();
    static bool isCanary(float v);

    AudioBuffers(int channels, int frames);
    AudioBuffers(const AudioBuffers& other);
    AudioBuffers& operator=(const AudioBuffers&) = delete;
    int channels() const { return channels_; }
    int frames() const { return frames_; }
    float** pointers() { return pointers_.data(); }
    float* channel(int c) { return pointers_[static_cast<std::size_t>(c)]; }
    const float* channel(int c) const { return pointers_[static_cast<std::size_t>(c)]; }
    void fill(float value);
    // A description of the first guard that is no longer intact, or nothing.
    std::optional<std::string> brokenGuard(const char* what) const;

private:
    void point();

    int channels_;
    int frames_;
    std::vector<std::vector<float>> storage_;
    std::vector<float*> pointers_;
};

// Bytes placed so that the one after the last sits on an inaccessible page: a module that
// reads past a host's chunk faults at once instead of reading something.
class FencedBytes {
public:
    explicit FencedBytes(const std::uint8_t* data, std::size_t size);
    ~FencedBytes();
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;
    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

// A test signal: a decaying plucked tone over low noise, at about -12 dBFS.
void fillSignal(AudioBuffers& buffers, std::mt19937_64& rng, double sampleRate, double& phase);
// Largest absolute sample of the first frames of every channel, or NaN if one is not finite.
double peak(const AudioBuffers& buffers, int frames);
bool allFinite(const AudioBuffers& buffers, int frames);

// Processes one 64-frame block of signal and checks that the instance still produces finite
// output and, when it keeps chunks, a chunk: what "usable" means after a hostile call.
bool checkUsable(Context& context, Effect& effect, const char* after);

} // namespace kyxvalidate
