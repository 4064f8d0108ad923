// A scenario's context: its seeded random source and case counts, the module file, and the
// verdict it builds up into the status page.

#include "Context.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kyxvalidate {

namespace {

// Limits what appendDetail accepts over the whole scenario; lines past the sixtieth are dropped
// without a mark.
constexpr std::uint64_t MaxDetailLines = 60;

// Text beyond 1023 characters is cut. The call uses up args, so a caller cannot format from the
// same list again.
std::string vformat(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

std::uint64_t mixSeed(std::uint64_t seed, const std::string& name) {
    // FNV-1a of the name over the seed: each scenario draws its own sequence.
    std::uint64_t h = 1469598103934665603ull ^ seed;
    // Taking the characters as unsigned keeps a byte above 127 from sign-extending into the upper
    // bits of the hash.
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

// The size must be at least 1, because size - 1 would wrap at 0. Longer text is cut and the result
// is still terminated.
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

// rng_ is declared before scenarioSeed_ and so is initialised first; it has to compute the mixed
// seed itself rather than read that member.
Context::Context(const Options& options, StatusPage& status, const std::string& scenario)
    : options_(options), status_(status), scenario_(scenario),
      rng_(mixSeed(options.seed, scenario)), scenarioSeed_(mixSeed(options.seed, scenario)) {}

// With strictness 5, scaled(20000, 2000) gives 10000; with strictness 0 the minimum, 2000, wins.
// The product is formed in long long so that a large count does not overflow int.
int Context::scaled(int full, int minimum) const {
    return std::max(minimum, static_cast<int>((static_cast<long long>(full) * strictness()) / 10));
}

// Draws nothing from rng_, so a stream number gives the same sequence however much the scenario
// has drawn before. The + 1 keeps stream 0 from repeating the seed of rng_ itself.
std::mt19937_64 Context::forkRng(std::uint64_t stream) const {
    return std::mt19937_64(scenarioSeed_ ^ (0x9E3779B97F4A7C15ull * (stream + 1)));
}

double Context::uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng_);
}

int Context::uniformInt(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
}

// Loads on first use and keeps the module. After a failed load module_ stays empty, so a later
// call tries again.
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
    // Fetched before the trace below, since a first load writes its own text into the audio slot
    // and would otherwise replace this one.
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
    // Counts successes and is not lowered when an instance goes, so a refusal after the first
    // success leaves moduleUnusable alone.
    ++instances_;
    return std::make_unique<Effect>(*this, std::move(instance), slot);
}

// The text is written without the lock, so a slot needs a single writing thread. The heartbeat is
// atomic and may be raised from several.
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

// The caller must hold mutex_, as record and detail do; locking it again here would deadlock.
void Context::appendDetail(const std::string& line) {
    if (detailLines_ >= MaxDetailLines) {
        return;
    }
    ++detailLines_;
    const std::size_t used = std::strlen(status_.detail);
    const std::size_t room = sizeof status_.detail - used;
    // One byte of room is just the terminator, so the text is full. A line that fits in part is
    // cut and may lose its newline.
    if (room > 1) {
        std::snprintf(status_.detail + used, room, "%s\n", line.c_str());
    }
}

void Context::record(Verdict kind, const char* format, va_list args) {
    const std::string text = vformat(format, args);
    std::lock_guard<std::mutex> lock(mutex_);
    switch (kind) {
    case Verdict::Fail:
        // The first failure becomes the reason, the second to tenth become detail lines, and from
        // the eleventh on they are only counted.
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
        // A later skip replaces an earlier one, whereas failures and warnings keep their first
        // text.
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

// A failure outranks a warning, and a warning outranks a skip. Three failures read as the first
// one's text followed by "(and 2 more)".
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
    // Stored last, so that a reader who sees 1 also sees the verdict, counts and reason written
    // above.
    status_.finished.store(1);
}

} // namespace kyxvalidate
