/*
 * Overridden operations turn their calls into lines of text in a vector of strings, so a test can
 * compare order and arguments as plain words. The effect writes to a vector of its own or to one
 * handed in, and the editor to one handed in, so both can share a vector that shows how their
 * calls interleave. A shared vector must outlive both objects, because their destructors append to
 * it too. Some operations bypass the log: they answer fixed values or use public fields that a
 * test sets or reads.
 */
#pragma once

// A small effect and editor that log the operations the dispatcher reaches, with their arguments.

#include "host/AudioEffectExt.h"
#include "host/EditorInterface.h"
#include "platform/Numbers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gravelmor::host::testing {

class ProbeEffect : public AudioEffectExt {
public:
    explicit ProbeEffect(HostCallback callback = nullptr, std::vector<std::string>* log = nullptr)
        : AudioEffectExt(callback, 8, 8), log_(log != nullptr ? log : &ownLog_) {}
    // Readable afterwards just in a vector handed in, since ownLog_ goes with the effect; the
    // members still exist while this body runs.
    ~ProbeEffect() override { note("~ProbeEffect"); }

    // The value is logged but not kept, so getParameter does not give it back. setParameter(1,
    // 0.5f) logs "setParameter 1 0.500000".
    void setParameter(std::int32_t index, float value) override {
        note("setParameter " + std::to_string(index) + " " + decimal(value));
    }
    // Depends on the index alone, so the answer shows which index arrived: 2 gives 0.5, and from 5
    // on it exceeds 1.
    float getParameter(std::int32_t index) override { return 0.25f * static_cast<float>(index); }
    void processAccumulate(float**, float**, std::int32_t frames) override {
        note("processAccumulate " + std::to_string(frames));
    }
    void processReplace(float**, float**, std::int32_t frames) override {
        note("processReplace " + std::to_string(frames));
    }
    void open() override { note("open"); }
    void close() override { note("close"); }
    void setProgram(std::int32_t number) override {
        note("setProgram " + std::to_string(number));
        AudioEffectExt::setProgram(number);
    }
    // The text is appended unchecked and must not be null; setParameterFromText takes null and
    // logs it as "(null)".
    void setProgramName(char* text) override { note(std::string("setProgramName ") + text); }
    void getProgramName(char* out) override { writeNoted(out, "getProgramName"); }
    void getParameterLabel(std::int32_t index, char* out) override {
        writeNoted(out, "getParameterLabel " + std::to_string(index));
    }
    void getParameterDisplay(std::int32_t index, char* out) override {
        writeNoted(out, "getParameterDisplay " + std::to_string(index));
    }
    void getParameterName(std::int32_t index, char* out) override {
        writeNoted(out, "getParameterName " + std::to_string(index));
    }
    float getMeter() override { return meter; }
    // Hands out the address of the effect's own array, not a copy, so it is valid while the effect
    // lives. The 96 returned is the size of chunk and must change with it.
    std::int32_t getChunk(void** data, bool isPreset) override {
        note(std::string("getChunk ") + (isPreset ? "preset" : "bank"));
        *data = chunk;
        return 96;
    }
    std::int32_t setChunk(void*, std::int32_t byteCount, bool isPreset) override {
        note("setChunk " + std::to_string(byteCount) + (isPreset ? " preset" : " bank"));
        return 0;
    }
    void setSampleRate(float rate) override {
        note("setSampleRate " + decimal(rate));
        AudioEffectExt::setSampleRate(rate);
    }
    void setBlockSize(std::int32_t frames) override {
        note("setBlockSize " + std::to_string(frames));
        AudioEffectExt::setBlockSize(frames);
    }
    void suspend() override { note("suspend"); }
    void resume() override { note("resume"); }
    bool setParameterFromText(std::int32_t index, char* text) override {
        note("setParameterFromText " + std::to_string(index) + " " + (text ? text : "(null)"));
        return true;
    }
    bool setArrangement(std::intptr_t inputs, void* outputs) override {
        note("setArrangement " + std::to_string(inputs) + (outputs ? " ptr" : " null"));
        return true;
    }

    void note(const std::string& entry) { log_->push_back(entry); }
    const std::vector<std::string>& log() const { return *log_; }
    void clearLog() { log_->clear(); }

    float meter = 0.0f;
    unsigned char chunk[96] = {};

private:
    // std::to_string's "%f", in the "C" conventions whatever the test's locale.
    static std::string decimal(double v) {
        // Callers pass floats: at most 39 digits before the point, with sign, point, six decimals
        // and terminator, make 48 bytes.
        char text[64];
        platform::formatFixed(text, sizeof text, v, 6);
        return text;
    }
    // Needs room for two bytes at out. The text is the same for each getter; the log entry tells
    // them apart.
    void writeNoted(char* out, const std::string& entry) {
        note(entry);
        out[0] = 'x';
        out[1] = '\0';
    }

    std::vector<std::string> ownLog_;
    std::vector<std::string>* log_;
};

class ProbeEditor : public EditorInterface {
public:
    // Unlike the effect, the editor has no log to fall back on, so the pointer must not be null.
    ProbeEditor(AudioEffectBase* effect, std::vector<std::string>* log)
        : EditorInterface(effect), log_(log) {
        rect_ = Rect16{0, 0, 214, 311};
    }
    ~ProbeEditor() override { log_->push_back("~ProbeEditor"); }

    int getRect(Rect16** out) override {
        *out = &rect_;
        return 1;
    }
    int open(void* parentWindow) override {
        EditorInterface::open(parentWindow);
        log_->push_back("editor open");
        return 1;
    }
    void close() override { log_->push_back("editor close"); }
    void runUpdate() override { log_->push_back("runUpdate"); }
    // The key goes to lastKey instead of the log; 7 here and 8 in keyUp tell which handler's
    // answer came back.
    int keyDown(KeyRecord& key) override {
        lastKey = key;
        return 7;
    }
    int keyUp(KeyRecord& key) override {
        lastKey = key;
        return 8;
    }
    int setKnobMode(int mode) override {
        knobMode = mode;
        return 1;
    }
    bool wheel(float distance) override {
        lastWheel = distance;
        return wheelAnswer;
    }

    Rect16 rect_;
    KeyRecord lastKey{-1, 0, 0};
    int knobMode = -1;
    float lastWheel = 0.0f;
    bool wheelAnswer = true;

private:
    std::vector<std::string>* log_;
};

} // namespace gravelmor::host::testing
