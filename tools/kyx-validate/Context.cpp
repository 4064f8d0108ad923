#include "Context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KYX_VALIDATE_HAS_MXCSR 1
#endif

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

constexpr int MaxChannels = 64;
constexpr std::uint64_t MaxDetailLines = 60;

std::string vformat(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

std::uint64_t mixSeed(std::uint64_t seed, const std::string& name) {
    // FNV-1a of the name over the seed: each scenario draws its own sequence.
    std::uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

void copyInto(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Skip:
        return "SKIP";
    case Verdict::Warn:
        return "WARN";
    case Verdict::Fail:
        return "FAIL";
    }
    return "?";
}

// ---- Effect

Effect::Effect(Context& context, std::shared_ptr<kyxhost::Instance> instance, int slot)
    : context_(context), instance_(std::move(instance)), slot_(slot) {}

Effect::~Effect() {
    if (owner_ && instance_ != nullptr && instance_->isOpen()) {
        close();
    }
}

std::unique_ptr<Effect> Effect::view(int slot) {
    auto v = std::make_unique<Effect>(context_, instance_, slot);
    v->owner_ = false;
    return v;
}

int Effect::inputs() {
    return std::clamp(record().inputCount, 0, MaxChannels);
}

int Effect::outputs() {
    return std::clamp(record().outputCount, 0, MaxChannels);
}

int Effect::programs() {
    return std::max(record().programCount, 0);
}

int Effect::parameters() {
    return std::max(record().parameterCount, 0);
}

bool Effect::hasEditor() {
    return (record().flags & FlagHasEditor) != 0;
}

bool Effect::hasChunks() {
    return (record().flags & FlagChunkState) != 0;
}

std::intptr_t Effect::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                               void* ptr, float opt) {
    context_.call(slot_, "dispatch(opcode %d, index %d, value %lld, ptr %p, opt %g)", opcode, index,
                  static_cast<long long>(value), ptr, static_cast<double>(opt));
    return instance_->dispatch(opcode, index, value, ptr, opt);
}

void Effect::configure(float sampleRate, int blockSize) {
    context_.call(slot_, "OpSetActive(0) before %g Hz, %d frames", static_cast<double>(sampleRate),
                  blockSize);
    instance_->suspend();
    context_.call(slot_, "OpSetSampleRate(%g)", static_cast<double>(sampleRate));
    instance_->setSampleRate(sampleRate);
    context_.call(slot_, "OpSetBlockSize(%d) at %g Hz", blockSize, static_cast<double>(sampleRate));
    instance_->setBlockSize(blockSize);
    context_.call(slot_, "OpSetActive(1) at %g Hz, %d frames", static_cast<double>(sampleRate),
                  blockSize);
    instance_->resume();
}

void Effect::process(bool accumulate, float** in, float** out, std::int32_t frames) {
    context_.call(slot_, "%s(%d frames%s)", accumulate ? "processAccumulate" : "processReplace",
                  frames, in == out ? ", in place" : "");
#if KYX_VALIDATE_HAS_MXCSR
    const unsigned before = _mm_getcsr();
#endif
    if (accumulate) {
        instance_->processAccumulate(in, out, frames);
    } else {
        instance_->processReplace(in, out, frames);
    }
#if KYX_VALIDATE_HAS_MXCSR
    const unsigned after = _mm_getcsr();
    if ((after & ~0x3Fu) != (before & ~0x3Fu)) {
        // The exception flags (low six bits) are sticky status, not state a host relies on.
        _mm_setcsr(before);
        context_.fail("%s left the floating-point control register changed (MXCSR 0x%04X -> "
                      "0x%04X)",
                      accumulate ? "processAccumulate" : "processReplace", before, after);
    }
#endif
}

void Effect::processReplace(float** in, float** out, std::int32_t frames) {
    process(false, in, out, frames);
}

void Effect::processAccumulate(float** in, float** out, std::int32_t frames) {
    process(true, in, out, frames);
}

void Effect::setParameter(std::int32_t index, float value) {
    context_.call(slot_, "setParameter(%d, %g)", index, static_cast<double>(value));
    instance_->setParameter(index, value);
}

float Effect::getParameter(std::int32_t index) {
    context_.call(slot_, "getParameter(%d)", index);
    return instance_->getParameter(index);
}

void Effect::setProgram(std::int32_t program) {
    context_.call(slot_, "OpSetProgram(%d)", program);
    instance_->setProgram(program);
}

std::int32_t Effect::getProgram() {
    context_.call(slot_, "OpGetProgram");
    return instance_->getProgram();
}

std::vector<std::uint8_t> Effect::getChunk(bool preset) {
    context_.call(slot_, "OpGetChunk(%s)", preset ? "program" : "bank");
    void* data = nullptr;
    const std::intptr_t size = instance_->getChunk(&data, preset);
    if (data == nullptr || size <= 0) {
        return {};
    }
    context_.call(slot_, "reading the %lld bytes of the %s chunk OpGetChunk pointed to",
                  static_cast<long long>(size), preset ? "program" : "bank");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::intptr_t Effect::setChunk(const void* data, std::intptr_t size, bool preset) {
    context_.call(slot_, "OpSetChunk(%s, %lld bytes)", preset ? "program" : "bank",
                  static_cast<long long>(size));
    return instance_->setChunk(data, size, preset);
}

std::intptr_t Effect::setChunk(const std::vector<std::uint8_t>& bytes, bool preset) {
    FencedBytes copy(bytes.data(), bytes.size());
    return setChunk(copy.size() == 0 ? nullptr : copy.data(),
                    static_cast<std::intptr_t>(copy.size()), preset);
}

void Effect::close() {
    context_.call(slot_, "OpClose");
    instance_->close();
}

// ---- Context

Context::Context(const Options& options, StatusPage& status, const std::string& scenario)
    : options_(options), status_(status), scenario_(scenario),
      rng_(mixSeed(options.seed, scenario)), scenarioSeed_(mixSeed(options.seed, scenario)) {}

int Context::scaled(int full, int minimum) const {
    return std::max(minimum, static_cast<int>((static_cast<long long>(full) * strictness()) / 10));
}

std::mt19937_64 Context::forkRng(std::uint64_t stream) const {
    return std::mt19937_64(scenarioSeed_ ^ (0x9E3779B97F4A7C15ull * (stream + 1)));
}

double Context::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng_);
}

int Context::uniformInt(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
}

const kyxhost::Module& Context::module() {
    if (!module_) {
        call(AudioThread, "loading the module file");
        try {
            module_.emplace(kyxhost::Module::load(options_.modulePath));
        } catch (const kyxhost::LoadError&) {
            status_.moduleUnusable = 1;
            throw;
        }
    }
    return *module_;
}

void Context::unload() {
    if (module_) {
        call(AudioThread, "unloading the module file");
        module_.reset();
    }
}

std::unique_ptr<Effect> Context::instantiate(int slot) {
    const kyxhost::Module& m = module();
    call(slot, "main (creating an instance)");
    std::shared_ptr<kyxhost::Instance> instance;
    try {
        // A plain host: it records nothing and takes no lock, so that a module calling back
        // from its audio thread finds nothing of ours to be blamed for.
        instance = m.instantiate(std::make_shared<kyxhost::Host>());
    } catch (const kyxhost::LoadError&) {
        // A module that makes no instance at all; one that refuses a later one is the
        // scenario's own failure.
        if (instances_ == 0)
            status_.moduleUnusable = 1;
        throw;
    }
    ++instances_;
    return std::make_unique<Effect>(*this, std::move(instance), slot);
}

void Context::call(int slot, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(status_.calls[slot], sizeof status_.calls[slot], format, args);
    va_end(args);
    beat();
}

void Context::addCases(std::uint64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.cases += n;
}

void Context::appendDetail(const std::string& line) {
    if (detailLines_ >= MaxDetailLines) {
        return;
    }
    ++detailLines_;
    const std::size_t used = std::strlen(status_.detail);
    const std::size_t room = sizeof status_.detail - used;
    if (room > 1) {
        std::snprintf(status_.detail + used, room, "%s\n", line.c_str());
    }
}

void Context::record(Verdict kind, const char* format, va_list args) {
    const std::string text = vformat(format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    switch (kind) {
    case Verdict::Fail:
        if (failures_++ == 0) {
            firstFailure_ = text;
        } else if (failures_ <= 10) {
            appendDetail("also: " + text);
        }
        break;
    case Verdict::Warn:
        if (warnings_++ == 0) {
            firstWarning_ = text;
        } else if (warnings_ <= 10) {
            appendDetail("also: " + text);
        }
        break;
    case Verdict::Skip:
        skipReason_ = text;
        break;
    case Verdict::Pass:
        break;
    }
}

void Context::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(Verdict::Fail, format, args);
    va_end(args);
}

void Context::warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(Verdict::Warn, format, args);
    va_end(args);
}

void Context::skip(const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(Verdict::Skip, format, args);
    va_end(args);
}

void Context::detail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    appendDetail(text);
}

bool Context::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_ > 0;
}

std::uint64_t Context::failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

void Context::setSummary(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    summary_ = text;
}

void Context::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason;
    if (failures_ > 0) {
        status_.verdict = Verdict::Fail;
        reason = firstFailure_;
        if (failures_ > 1) {
            reason += " (and " + std::to_string(failures_ - 1) + " more)";
        }
    } else if (warnings_ > 0) {
        status_.verdict = Verdict::Warn;
        reason = firstWarning_;
        if (warnings_ > 1) {
            reason += " (and " + std::to_string(warnings_ - 1) + " more)";
        }
    } else if (!skipReason_.empty()) {
        status_.verdict = Verdict::Skip;
        reason = skipReason_;
    } else {
        status_.verdict = Verdict::Pass;
        reason =
            std::to_string(status_.cases) + " cases" + (summary_.empty() ? "" : ", " + summary_);
    }
    status_.failures = failures_;
    status_.warnings = warnings_;
    copyInto(status_.reason, sizeof status_.reason, reason);
    status_.finished.store(1);
}

// ---- buffers

float AudioBuffers::canary() {
    const std::uint32_t bits = 0x7FC0CA5Eu;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool AudioBuffers::isCanary(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0x7FC0CA5Eu;
}

AudioBuffers::AudioBuffers(int channels, int frames)
    : channels_(channels), frames_(frames),
      storage_(static_cast<std::size_t>(channels),
               std::vector<float>(static_cast<std::size_t>(frames + 2 * Guard), canary())) {
    point();
}

AudioBuffers::AudioBuffers(const AudioBuffers& other)
    : channels_(other.channels_), frames_(other.frames_), storage_(other.storage_) {
    point();
}

void AudioBuffers::point() {
    pointers_.clear();
    for (auto& s : storage_) {
        pointers_.push_back(s.data() + Guard);
    }
    // Hosts hand a valid pointer array even without channels.
    if (pointers_.empty()) {
        pointers_.push_back(nullptr);
    }
}

void AudioBuffers::fill(float value) {
    for (int c = 0; c < channels_; ++c) {
        std::fill_n(channel(c), frames_, value);
    }
}

std::optional<std::string> AudioBuffers::brokenGuard(const char* what) const {
    for (int c = 0; c < channels_; ++c) {
        const auto& s = storage_[static_cast<std::size_t>(c)];
        for (int i = 0; i < Guard; ++i) {
            if (!isCanary(s[static_cast<std::size_t>(i)])) {
                return std::string("wrote ") + std::to_string(Guard - i) + " sample(s) before " +
                       what + " channel " + std::to_string(c);
            }
        }
        for (int i = 0; i < Guard; ++i) {
            if (!isCanary(s[static_cast<std::size_t>(Guard + frames_ + i)])) {
                int last = i;
                for (int k = i; k < Guard; ++k) {
                    if (!isCanary(s[static_cast<std::size_t>(Guard + frames_ + k)])) {
                        last = k;
                    }
                }
                return std::string("wrote ") + std::to_string(last + 1) + " sample(s) past " +
                       what + " channel " + std::to_string(c) + " of " + std::to_string(frames_) +
                       " frames";
            }
        }
    }
    return std::nullopt;
}

FencedBytes::FencedBytes(const std::uint8_t* data, std::size_t size) : size_(size) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
#else
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    const std::size_t pages = (size + page - 1) / page + 1;
    mappingSize_ = pages * page;
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) {
        throw std::runtime_error("cannot map memory for a chunk");
    }
    auto* base = static_cast<std::uint8_t*>(mapping_);
    DWORD old = 0;
    VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
#else
    mapping_ =
        mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        throw std::runtime_error("cannot map memory for a chunk");
    }
    auto* base = static_cast<std::uint8_t*>(mapping_);
    mprotect(base + (pages - 1) * page, page, PROT_NONE);
#endif
    data_ = base + (pages - 1) * page - size;
    if (size > 0) {
        std::memcpy(data_, data, size);
    }
}

FencedBytes::~FencedBytes() {
#if defined(_WIN32)
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingSize_);
#endif
}

// ---- signals

void fillSignal(AudioBuffers& buffers, std::mt19937_64& rng, double sampleRate, double& phase) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double step = 2.0 * 3.14159265358979323846 * 110.0 / sampleRate;
    for (int i = 0; i < buffers.frames(); ++i) {
        const double env = 0.25 * std::exp(-std::fmod(phase, 2.0 * 3.14159265358979323846 * 220.0) /
                                           (2.0 * 3.14159265358979323846 * 60.0));
        const double v = env * (std::sin(phase) + 0.4 * std::sin(3.0 * phase)) + 0.003 * noise(rng);
        for (int c = 0; c < buffers.channels(); ++c) {
            buffers.channel(c)[i] = static_cast<float>(c == 0 ? v : 0.9 * v);
        }
        phase += step;
    }
}

double peak(const AudioBuffers& buffers, int frames) {
    double p = 0.0;
    for (int c = 0; c < buffers.channels(); ++c) {
        for (int i = 0; i < frames; ++i) {
            const double v = buffers.channel(c)[i];
            if (!std::isfinite(v)) {
                return std::nan("");
            }
            p = std::max(p, std::fabs(v));
        }
    }
    return p;
}

bool allFinite(const AudioBuffers& buffers, int frames) {
    return !std::isnan(peak(buffers, frames));
}

bool checkUsable(Context& context, Effect& effect, const char* after) {
    constexpr int Frames = 64;
    AudioBuffers in(effect.inputs(), Frames);
    AudioBuffers out(effect.outputs(), Frames);
    double phase = 0.0;
    fillSignal(in, context.rng(), 44100.0, phase);
    bool ok = true;
    for (int block = 0; block < 4; ++block) {
        out.fill(0.0f);
        effect.processReplace(in.pointers(), out.pointers(), Frames);
        if (!allFinite(out, Frames)) {
            context.fail("after %s the instance produces non-finite samples", after);
            ok = false;
            break;
        }
    }
    if (auto broken = out.brokenGuard("the output")) {
        context.fail("after %s, processReplace %s", after, broken->c_str());
        ok = false;
    }
    if (effect.hasChunks() && effect.getChunk(false).empty()) {
        context.fail("after %s the instance gives no bank chunk", after);
        ok = false;
    }
    return ok;
}

} // namespace kyxvalidate
