/*
 * Loads a module file, keeps the resulting instance and its host in Impl, and turns a tool's
 * requests into calls on that instance. Text from a command line is matched here against program
 * names, parameter names and display texts, and a mismatch becomes a ToolError listing the
 * choices. For audio, configure() comes first, because processor() sizes its buffers from the
 * block size and pin counts stored there. activate() and deactivate() keep the running flag that
 * the destructor reads to suspend a running instance before closing it.
 */
#include "kyxhost/Session.h"

#include "kyxhost/Errors.h"
#include "kyxhost/Files.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"
#include "kyxhost/Programs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

namespace kyxhost {

using gravelmor::host::FlagChunkState;

// The host is declared before the instance, so on destruction the instance goes first while this
// reference still holds the host.
struct Session::Impl {
    std::string path;
    std::shared_ptr<Host> host;
    std::unique_ptr<Instance> instance;
    // True from a completed resume() until the next suspend().
    bool active = false;
    int blockSize = 512;
    int connectedInputs = 0;
    int connectedOutputs = 0;

    gravelmor::host::EffectRecord& record() { return instance->record(); }
};

namespace {

// Hands blocks to the module. Every pin of the record gets a buffer: the connected ones carry
// the file's channels, the others read silence and write to scratch, so a module that touches
// more pins than the host connected still stays inside memory it owns.
class ModuleProcessor : public BlockProcessor {
public:
    // Copies the session's sizes as they stand now; a later configure() does not reach a processor
    // already built.
    ModuleProcessor(Session::Impl& session, bool accumulate)
        : instance_(*session.instance), accumulate_(accumulate),
          connectedInputs_(session.connectedInputs), connectedOutputs_(session.connectedOutputs),
          silence_(static_cast<std::size_t>(session.blockSize), 0.0f) {
        // The larger count wins: with two input pins and one connected, two pointers are made and
        // the second keeps pointing at silence.
        const int inputPins = std::max(session.record().inputCount, connectedInputs_);
        const int outputPins = std::max(session.record().outputCount, connectedOutputs_);
        // All inputs can share one silent block because they are meant for reading, while outputs
        // get a scratch block per pin so that their samples do not overwrite each other.
        inputs_.assign(static_cast<std::size_t>(inputPins), silence_.data());
        scratch_.assign(static_cast<std::size_t>(outputPins),
                        std::vector<float>(static_cast<std::size_t>(session.blockSize)));
        outputs_.resize(static_cast<std::size_t>(outputPins));
        for (int p = 0; p < outputPins; ++p) {
            // These pointers stay valid because scratch_ is not resized after construction.
            outputs_[p] = scratch_[p].data();
        }
    }

    // frames must not exceed the configured block size, which is the length of the silence and
    // scratch blocks. Connected pins are redirected to the caller's buffers by pointer, so no
    // samples are copied here.
    void process(float* const* in, float* const* out, int frames) override {
        for (int p = 0; p < connectedInputs_; ++p) {
            inputs_[p] = in[p];
        }
        for (int p = 0; p < connectedOutputs_; ++p) {
            outputs_[p] = out[p];
        }
        // Accumulating adds to what a buffer already holds, so the outputs are cleared first,
        // scratch included. This has to follow the pointer updates above, or the previous call's
        // buffers would be cleared instead.
        if (accumulate_) {
            for (float* o : outputs_) {
                std::fill_n(o, frames, 0.0f);
            }
            instance_.processAccumulate(inputs_.data(), outputs_.data(), frames);
        } else {
            instance_.processReplace(inputs_.data(), outputs_.data(), frames);
        }
    }

private:
    // A reference into the session, which must therefore outlive the processor.
    Instance& instance_;
    bool accumulate_;
    int connectedInputs_;
    int connectedOutputs_;
    std::vector<float> silence_;
    std::vector<std::vector<float>> scratch_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
};

// A program named by its number from 0: digits only.
bool isProgramNumber(const std::string& wanted) {
    // The empty text is ruled out separately because all_of answers true for an empty range.
    // Taking unsigned char keeps isdigit defined for bytes above 127.
    return !wanted.empty() && std::all_of(wanted.begin(), wanted.end(),
                                          [](unsigned char c) { return std::isdigit(c); });
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // Comparing sizes first keeps std::equal from reading past the end of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

Session::Session(const std::string& path, std::shared_ptr<Host> host)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->host = host ? std::move(host) : std::make_shared<Host>();
    try {
        const Module module = Module::load(path);
        impl_->instance = module.instantiate(impl_->host);
    } catch (const LoadError& e) {
        // A load failure is rethrown as the tools' own exception type, with its text kept.
        throw ToolError(e.what());
    }
    impl_->instance->open();
}

// Suspends before closing if the session is still active, so a caller that leaves early through an
// exception needs no cleanup of its own.
Session::~Session() {
    if (impl_->instance && impl_->instance->isOpen()) {
        if (impl_->active) {
            impl_->instance->suspend();
        }
        impl_->instance->close();
    }
}

Instance& Session::instance() {
    return *impl_->instance;
}

int Session::inputPins() const {
    return impl_->record().inputCount;
}
int Session::outputPins() const {
    return impl_->record().outputCount;
}
// A negative count in the record reads as zero, which also keeps the conversion to size_t in
// findProgram() from wrapping to a huge size.
int Session::programCount() const {
    return std::max(0, impl_->record().programCount);
}
int Session::parameterCount() const {
    return std::max(0, impl_->record().parameterCount);
}

std::string Session::vendor() {
    return impl_->instance->getVendorText().value_or("(not given)");
}

int Session::currentProgram() {
    return impl_->instance->getProgram();
}

std::string Session::programName() {
    return impl_->instance->getProgramName();
}

std::vector<std::string> Session::programNames() {
    Instance& in = *impl_->instance;
    std::vector<std::string> names;
    // The callback ignores the number it gets and asks for the current program's name, relying on
    // visitPrograms having switched to that program.
    visitPrograms(in, [&](int) { names.push_back(in.getProgramName()); });
    return names;
}

// For a number, the shared lookup receives blank names whose count alone sets the range: "3" with
// eight programs passes eight empty strings and answers 3.
int Session::findProgram(const std::string& wanted) {
    if (programCount() <= 0) {
        throw ToolError("the module has no programs, so --program " + wanted + " cannot be set");
    }
    // A number needs no names, and asking for them switches through every program.
    return kyxhost::findProgram(
        isProgramNumber(wanted) ? std::vector<std::string>(static_cast<std::size_t>(programCount()))
                                : programNames(),
        wanted);
}

void Session::selectProgram(int number) {
    impl_->instance->setProgram(number);
}

std::string Session::parameterName(int index) {
    return impl_->instance->getParameterName(index);
}
std::string Session::parameterLabel(int index) {
    return impl_->instance->getParameterLabel(index);
}
std::string Session::parameterDisplay(int index) {
    return impl_->instance->getParameterDisplay(index);
}

// An exact match returns at once, while the first match that differs in case is held back until
// the loop ends. With parameters "gain" and "Gain", asking for "Gain" gives 1, not 0.
int Session::findParameter(const std::string& name) {
    int folded = -1;
    for (int i = 0; i < parameterCount(); ++i) {
        const std::string n = parameterName(i);
        if (n == name) {
            return i;
        }
        if (folded < 0 && equalIgnoringCase(n, name)) {
            folded = i;
        }
    }
    return folded;
}

void Session::setParameterFromText(int index, const std::string& text) {
    // Zero is the instance's answer for a refused text.
    if (impl_->instance->setParameterFromText(index, text) == 0) {
        throw ToolError("the module refused the text '" + text + "' for parameter '" +
                        parameterName(index) + "'");
    }
}

void Session::setParameterFromText(const std::string& name, const std::string& text) {
    setParameterFromText(resolveParameter(*this, name), text);
}

namespace {

// The text without the blanks a number format pads it with.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of nothing but blanks ends here; substr would throw if given npos as its start.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number and nothing else (',' for the point, as the module's text entry reads it);
// read the same in every locale.
std::optional<double> numberIn(const std::string& text) {
    std::string t = trimmed(text);
    // "1,5" is read as 1.5.
    std::replace(t.begin(), t.end(), ',', '.');
    if (!t.empty() && t.front() == '+') {
        // from_chars accepts a leading minus but not a plus.
        t.erase(0, 1);
    }
    double v = 0.0;
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(t.data(), end, v);
    // The end check refuses trailing text such as "5 dB", and the finite check refuses "inf" and
    // "nan", which from_chars itself accepts.
    if (t.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// The number a display text starts with, if any ("100", "-15.0 dB").
std::optional<double> leadingNumber(const std::string& display) {
    const std::string t = trimmed(display);
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Unlike numberIn(), text after the number is allowed, so "-15.0 dB" gives -15.
    if (ptr == t.data() || ec != std::errc()) {
        return std::nullopt;
    }
    return v;
}

std::string quotedList(const std::vector<Session::Step>& steps) {
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Three steps A, B and C read as 'A', 'B' or 'C'.
        out += i == 0 ? "" : (i + 1 == steps.size() ? " or " : ", ");
        out += "'" + steps[i].text + "'";
    }
    return out;
}

} // namespace

// Finds the steps by experiment: it sets evenly spaced values from 0 to 1 and collects what the
// module reads back. A parameter that snaps to four values leaves four entries, which the set
// keeps sorted and free of duplicates.
std::vector<Session::Step> Session::parameterSteps(int index) {
    // Enough probes to see every step of a parameter with up to MaxSteps values.
    constexpr int Probes = 1024;
    Instance& in = *impl_->instance;
    const float before = in.getParameter(index);
    std::set<float> seen;
    // Stops as soon as MaxSteps + 1 different values have turned up, since the parameter then
    // cannot count as stepped.
    for (int k = 0; k <= Probes && static_cast<int>(seen.size()) <= MaxSteps; ++k) {
        // With 1024 as divisor each probe is exact in a float, and the last one is exactly 1.
        in.setParameter(index, static_cast<float>(double(k) / Probes));
        seen.insert(in.getParameter(index));
    }
    std::vector<Step> steps;
    if (static_cast<int>(seen.size()) <= MaxSteps) {
        for (const float v : seen) {
            in.setParameter(index, v);
            steps.push_back({v, trimmed(in.getParameterDisplay(index))});
        }
    }
    // Both loops above move the parameter, so the old value is put back after them.
    in.setParameter(index, before);
    return steps;
}

// Display texts are tried before step numbers. If the steps show "1", "2" and "4", typing "2"
// picks the step showing "2", at position 1, not the one at position 2.
std::string Session::setParameterAsTyped(int index, const std::string& text) {
    const std::string name = parameterName(index);
    const std::vector<Step> steps = parameterSteps(index);
    const std::optional<double> number = numberIn(text);
    if (!steps.empty()) {
        for (const Step& s : steps) {
            if (equalIgnoringCase(s.text, trimmed(text))) {
                setParameterNormalised(index, s.value);
                return {};
            }
        }
        if (!number) {
            throw ToolError(name + " takes " + quotedList(steps) + " (or a step number from 0 to " +
                            std::to_string(steps.size() - 1) + "), not '" + text + "'");
        }
        // A step by its number, truncated toward zero as the module truncates a stepped value.
        const double last = double(steps.size() - 1);
        const double at = std::trunc(*number);
        // Clamping comes before the conversion because turning a negative double into size_t is
        // undefined.
        const auto step = static_cast<std::size_t>(std::clamp(at, 0.0, last));
        setParameterNormalised(index, steps[step].value);
        // Uses the truncated number: with three steps, "5" sets step 2 and returns a note, while
        // "-0.5" truncates to zero and sets step 0 without one.
        if (at < 0.0 || at > last) {
            return name + "=" + text + " is beyond its steps 0 to " +
                   std::to_string(steps.size() - 1) + "; it is set to '" + steps[step].text + "'";
        }
        return {};
    }
    setParameterFromText(index, text);
    // The module holds a number beyond the range at the range's end: say so, as the display
    // shows it.
    const float landed = parameterNormalised(index);
    // A number held at the range's end leaves the normalised value at 0 or 1, so values in between
    // need no check.
    if (number && (landed <= 0.0f || landed >= 1.0f)) {
        const std::string display = trimmed(parameterDisplay(index));
        const std::optional<double> shown = leadingNumber(display);
        // Landing on an end is fine if that is what was typed. Typing 30 where the display shows
        // "24.0" gives a note and typing 24 does not; the tolerance grows with numbers above 1. A
        // display that starts with no number gives no note.
        if (shown && std::fabs(*shown - *number) > 1e-6 * std::max(1.0, std::fabs(*number))) {
            const std::string label = parameterLabel(index);
            return name + "=" + text + " is outside the range of " + name + "; it is set to " +
                   display + (label.empty() ? "" : " " + label);
        }
    }
    return {};
}

void Session::setParameterNormalised(int index, float value) {
    impl_->instance->setParameter(index, value);
}

float Session::parameterNormalised(int index) {
    return impl_->instance->getParameter(index);
}

// Empty means that the module lacks the chunk flag, and loadChunk() and saveChunk() treat an empty
// result as no chunk support.
std::vector<unsigned char> Session::chunk(bool currentProgramOnly) {
    if ((impl_->record().flags & FlagChunkState) == 0) {
        return {};
    }
    return impl_->instance->getChunk(currentProgramOnly);
}

void Session::setChunk(const std::vector<unsigned char>& bytes, bool currentProgramOnly) {
    impl_->instance->setChunk(bytes, currentProgramOnly);
}

void Session::loadChunk(const std::string& path, bool currentProgramOnly) {
    // Chunks are small; a larger file is not one of ours and is refused before it is read whole.
    constexpr std::size_t MaxChunkFileBytes = 16u << 20;
    const bool program = currentProgramOnly;
    const std::string what = program ? "program chunk" : "bank chunk";
    auto bytes = readWholeFile(path, what, MaxChunkFileBytes);
    // The module's own chunk tells the size it expects; a host hands nothing else to it.
    const auto expected = chunk(program).size();
    // Tested before the sizes are compared, because an empty file would otherwise match an
    // expected size of zero.
    if (expected == 0) {
        throw ToolError("the module does not exchange its state as chunks, so '" + path +
                        "' cannot be loaded");
    }
    if (bytes.size() != expected) {
        throw ToolError(what + " '" + path + "' holds " + std::to_string(bytes.size()) +
                        " bytes; the module's " + (program ? "program" : "bank") + " chunks hold " +
                        std::to_string(expected));
    }
    setChunk(bytes, program);
}

void Session::saveChunk(const std::string& path, bool currentProgramOnly) {
    const auto bytes = chunk(currentProgramOnly);
    // Checked before writing, so no empty file is left behind or put in place of an existing one.
    if (bytes.empty()) {
        throw ToolError("the module does not exchange its state as chunks, so nothing can be "
                        "saved to '" +
                        path + "'");
    }
    writeFileAtomically(path, bytes, currentProgramOnly ? "program chunk" : "bank chunk");
}

// Stores the sizes for later processors and passes them to the host and the instance.
void Session::configure(double sampleRate, int blockSize, int connectedInputs,
                        int connectedOutputs) {
    Impl& s = *impl_;
    s.blockSize = blockSize;
    s.connectedInputs = connectedInputs;
    s.connectedOutputs = connectedOutputs;
    // Pins beyond what the file uses are reported as not connected.
    for (int p = 0; p < std::max(inputPins(), 2); ++p) {
        s.host->setInputConnected(p, p < connectedInputs);
    }
    // At least two pins are reported even for a smaller module: with one output, connected, pin 0
    // answers connected and pin 1 does not.
    for (int p = 0; p < std::max(outputPins(), 2); ++p) {
        s.host->setOutputConnected(p, p < connectedOutputs);
    }
    s.instance->setSampleRate(static_cast<float>(sampleRate));
    s.instance->setBlockSize(blockSize);
}

void Session::activate() {
    impl_->instance->resume();
    // Set after resume() returns, so if that throws, the destructor does not suspend an instance
    // that never started.
    impl_->active = true;
}

void Session::deactivate() {
    // The guard makes a repeated call, or one without activate(), do nothing.
    if (impl_->active) {
        impl_->instance->suspend();
        impl_->active = false;
    }
}

std::unique_ptr<BlockProcessor> Session::processor(bool accumulate) {
    return std::make_unique<ModuleProcessor>(*impl_, accumulate);
}

namespace {

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += out.empty() ? "" : ", ";
        out += "'" + n + "'";
    }
    return out;
}

} // namespace

// Text made of digits is taken as a number, so a program whose name is "7" cannot be picked by
// that name.
int findProgram(const std::vector<std::string>& names, const std::string& wanted) {
    const int count = static_cast<int>(names.size());
    if (count <= 0) {
        throw ToolError("the module has no programs, so --program " + wanted + " cannot be set");
    }
    if (isProgramNumber(wanted)) {
        // More than nine digits become count, which fails the range check below. Nine digits fit
        // even a 32-bit long, so stol cannot overflow.
        const long n = wanted.size() > 9 ? count : std::stol(wanted);
        if (n >= count) {
            throw ToolError("unknown program " + wanted + ": the module has programs 0 to " +
                            std::to_string(count - 1));
        }
        return static_cast<int>(n);
    }
    // The exact pass covers all names before case is ignored, so a later exact match beats an
    // earlier one that differs in case. Among equal names the lowest number wins.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (pass == 0 ? names[i] == wanted : equalIgnoringCase(names[i], wanted)) {
                return static_cast<int>(i);
            }
        }
    }
    throw ToolError("unknown program '" + wanted + "': the module's programs are " +
                    joinNames(names));
}

// A path given by the user is returned unchecked, leaving errors to the load; the default path is
// opened once for reading to give a more helpful message.
std::string modulePath(const std::string& named, const std::string& besideTool) {
    if (!named.empty()) {
        return named;
    }
    const std::string path = executableDirectory() + besideTool;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        std::fclose(file);
    } else {
        throw ToolError("no module at '" + path +
                        "': build the GravelmorKyx target, or name one with --module PATH");
    }
    return path;
}

int resolveParameter(Session& session, const std::string& name) {
    const int index = session.findParameter(name);
    if (index < 0) {
        // The names are collected only on failure, to list the choices.
        std::vector<std::string> names;
        for (int i = 0; i < session.parameterCount(); ++i) {
            names.push_back(session.parameterName(i));
        }
        throw ToolError("unknown parameter '" + name + "': the module's parameters are " +
                        joinNames(names));
    }
    return index;
}

} // namespace kyxhost
