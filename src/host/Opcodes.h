#pragma once

// Opcodes of the record's dispatcher (host -> effect) and of the host callback (effect -> host).

#include "host/EffectRecord.h"

#include <cstdint>

namespace gravelmor::host {

enum Opcode : std::int32_t {
    OpOpen = 0,
    OpClose = 1,
    OpSetProgram = 2,
    OpGetProgram = 3,
    OpSetProgramName = 4,
    OpGetProgramName = 5,
    OpGetParameterLabel = 6,
    OpGetParameterDisplay = 7,
    OpGetParameterName = 8,
    OpGetMeter = 9,
    OpSetSampleRate = 10,
    OpSetBlockSize = 11,
    OpSetActive = 12,
    OpEditorGetRect = 13,
    OpEditorOpen = 14,
    OpEditorClose = 15,
    OpUnused16 = 16,
    OpUnused17 = 17,
    OpUnused18 = 18,
    OpEditorIdle = 19,
    OpUnused20 = 20,
    OpUnused21 = 21,
    OpIdentify = 22,
    OpGetChunk = 23,
    OpSetChunk = 24,

    // The extended protocol. Opcodes this effect answers with a fixed default are named by number.
    OpExtended25 = 25,
    OpExtended26 = 26,
    OpSetParameterFromText = 27,
    OpExtended28 = 28,
    OpExtended29 = 29,
    OpExtended30 = 30,
    OpExtended31 = 31,
    OpExtended32 = 32,
    OpExtended33 = 33,
    OpExtended34 = 34,
    OpGetCategory = 35,
    OpExtended36 = 36,
    OpExtended37 = 37,
    OpExtended38 = 38,
    OpExtended39 = 39,
    OpExtended40 = 40,
    OpExtended41 = 41,
    OpSetArrangement = 42,
    OpSetBlockSizeAndSampleRate = 43,
    OpExtended44 = 44,
    OpExtended45 = 45,
    OpExtended46 = 46,
    OpGetVendorText = 47,
    OpExtended48 = 48,
    OpExtended49 = 49,
    OpVendorMessage = 50,
    OpQueryCapability = 51,
    OpExtended52 = 52,
    OpExtended53 = 53,
    OpExtended54 = 54,
    OpExtended55 = 55,
    OpExtended56 = 56,
    OpExtended57 = 57,
    OpGetInterfaceVersion = 58,
    OpEditorKeyDown = 59,
    OpEditorKeyUp = 60,
    OpEditorSetKnobMode = 61,
    OpExtended62 = 62,
    OpExtended63 = 63,
    OpExtended64 = 64,
    OpExtended65 = 65,
    OpExtended66 = 66,
    OpExtended67 = 67,
    OpExtended68 = 68,
};

constexpr std::int32_t FirstExtendedOpcode = OpExtended25;
constexpr std::int32_t LastExtendedOpcode = OpExtended68;

enum HostOpcode : std::int32_t {
    HostOpParameterChanged = 0,
    HostOpVersion = 1,
    HostOpIdle = 3,
    HostOpPinStatus = 4,
    HostOpBeginEdit = 43,
    HostOpEndEdit = 44,
};

// HostOpPinStatus: value selects the pin direction; an answer of 0 means connected.
constexpr std::intptr_t PinInput = 0;
constexpr std::intptr_t PinOutput = 1;

// The mouse-wheel message of OpVendorMessage: index and value carry these ids, opt the distance.
constexpr std::int32_t WheelMessageIndex = fourCharId("stCA");
constexpr std::int32_t WheelMessageValue = fourCharId("Whee");

// The editor-scale message of OpVendorMessage: index and value carry these ids, opt the device
// pixels per panel pixel that the host's window has (2 on a screen of double density). Sent
// before the host asks for the editor rectangle; the rectangle is then that much larger.
constexpr std::int32_t ScaleMessageIndex = fourCharId("Kyx ");
constexpr std::int32_t ScaleMessageValue = fourCharId("Scal");

constexpr std::intptr_t InterfaceVersion = 2200;

} // namespace gravelmor::host
