#pragma once

// One effect instance, driven only through its record: typed calls for every dispatcher opcode
// and for the four other record functions. Texts come back as std::string, read from buffers
// larger than any text the protocol carries; chunks are copied out of the module's memory.
// The instance is closed (OpClose) by close() or by the destructor; after that only the
// recorded host calls remain readable.

#include "host/EffectRecord.h"
#include "host/Opcodes.h"
#include "kyxhost/Host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kyxhost {

using gravelmor::host::Rect16;

class Instance {
public:
    // Size of the buffers handed to the module for texts.
    static constexpr std::size_t TextBufferSize = 512;

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();

    EffectRecord& record();
    Host& host() { return *host_; }
    std::shared_ptr<Host> hostPointer() const { return host_; }
    bool isOpen() const { return record_ != nullptr; }

    // Any opcode, arguments unchanged.
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);

    // Opcodes 0..24.
    std::intptr_t open();
    // OpClose through the record; answers what the record function answered (1). The record
    // is gone afterwards.
    std::intptr_t close();
    std::intptr_t setProgram(std::intptr_t number);
    std::int32_t getProgram();
    // The name is passed in a buffer the module may write to, as the protocol allows.
    std::intptr_t setProgramName(const std::string& name);
    std::string getProgramName();
    std::string getParameterLabel(std::int32_t index);
    std::string getParameterDisplay(std::int32_t index);
    std::string getParameterName(std::int32_t index);
    std::intptr_t getMeter();
    std::intptr_t setSampleRate(float rate);
    std::intptr_t setBlockSize(std::intptr_t frames);
    std::intptr_t setActive(std::intptr_t value);
    std::intptr_t resume() { return setActive(1); }
    std::intptr_t suspend() { return setActive(0); }
    // OpEditorGetRect: the answer, and the rectangle the module pointed to (none for null).
    std::intptr_t editorGetRect(Rect16** out);
    std::optional<Rect16> editorRect();
    std::intptr_t editorOpen(void* parentWindow);
    std::intptr_t editorClose();
    std::intptr_t editorIdle();
    std::intptr_t identify();
    // OpGetChunk: the byte count and the module's pointer, or a copy of the bytes.
    std::intptr_t getChunk(void** data, bool currentProgramOnly);
    std::vector<std::uint8_t> getChunk(bool currentProgramOnly);
    std::intptr_t setChunk(const void* data, std::intptr_t byteCount, bool currentProgramOnly);
    std::intptr_t setChunk(const std::vector<std::uint8_t>& bytes, bool currentProgramOnly);

    // Opcodes 25..68 that carry a meaning; the others through extended().
    std::intptr_t extended(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    std::intptr_t setParameterFromText(std::int32_t index, const std::string& text);
    std::intptr_t getCategory();
    // The output arrangement record: its second 32-bit field is the channel count.
    std::intptr_t setArrangement(std::int32_t outputChannels);
    std::intptr_t setBlockSizeAndSampleRate(std::intptr_t frames, float rate);
    // The vendor text, or nothing when the module answers 0.
    std::optional<std::string> getVendorText();
    std::intptr_t vendorMessage(std::int32_t index, std::intptr_t value, void* ptr, float opt);
    // The mouse-wheel vendor message with the distance.
    std::intptr_t wheel(float distance);
    // The scale vendor message: the editor will draw in a window of this many device pixels
    // per panel pixel, as a host on a high-density screen tells it before it asks for the
    // rectangle. Answers whether the editor takes it (one that does not draws at 1).
    bool setEditorScale(double scale);
    std::intptr_t queryCapability(const std::string& capability);
    std::intptr_t getInterfaceVersion();
    std::intptr_t keyDown(std::int32_t character, std::uint8_t virtualKey, float modifiers);
    std::intptr_t keyUp(std::int32_t character, std::uint8_t virtualKey, float modifiers);
    std::intptr_t setKnobMode(std::intptr_t mode);

    // The other record functions.
    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);
    void processReplace(float** inputs, float** outputs, std::int32_t frames);
    void processAccumulate(float** inputs, float** outputs, std::int32_t frames);

private:
    friend class Module;
    Instance(std::shared_ptr<const void> library, EffectRecord* record, std::shared_ptr<Host> host);
    EffectRecord& live();
    std::string readText(std::int32_t opcode, std::int32_t index);

    std::shared_ptr<const void> library_; // keeps the module file loaded
    EffectRecord* record_;
    std::shared_ptr<Host> host_;
};

} // namespace kyxhost
