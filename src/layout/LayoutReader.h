#pragma once

#include "framework/ParameterStore.h"
#include "layout/ControlRecord.h"
#include "layout/XmlParser.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gravelmor::layout {

struct BitmapEntry {
    std::string name;
    std::string path;
    int32_t id = -1;
};

struct TemplateEntry {
    std::string name;
    std::string background;
};

// Turns decrypted layout documents into parameter descriptors, bitmap ids, control records and
// the panel background. All documents one reader parses form one XML stream inside an element of
// the reader's own, so their parameters, bitmaps and templates accumulate; only the control
// records start afresh with each document.
//
// A document is untrusted: every text is copied bounded into its field, a document is at most
// MaxDocumentBytes long, and each list has a ceiling, so a hostile one costs bounded time and
// memory. Faults leave parse() as LayoutError.
class LayoutReader : public XmlParser {
public:
    static constexpr std::size_t ReadBufferSize = 512;
    static constexpr std::size_t MaxDocumentBytes = 256 * 1024;
    static constexpr std::size_t MaxParameters = 4096;
    static constexpr std::size_t MaxBitmaps = 4096;
    static constexpr std::size_t MaxTemplates = 4096;
    static constexpr std::size_t MaxControls = 4096;

    LayoutReader();
    ~LayoutReader() override;

    void startElement(const char* name, const char** attributes) override;
    void endElement(const char* name) override;

    // Reads one document: up to the end of the stream or its first zero byte. After a syntax
    // error the lists keep what was read before it, and the reader starts a fresh stream for the
    // next document (its lines then count from that document's start).
    void parse(std::istream& in);
    void parse(std::string_view text);

    int32_t backgroundId() const;
    int32_t bitmapCount() const { return int32_t(bitmaps_.size()); }
    void copyBitmapIds(int32_t* out, int32_t n) const;
    int32_t controlCount() const { return int32_t(controls_.size()); }
    void copyControls(ControlRecord* out, int32_t n) const;
    int32_t descriptorCount() const { return int32_t(parameters_.size()); }
    void copyDescriptors(ParameterDescriptor* out, int32_t n) const;

    const std::string& currentBackground() const { return currentBackground_; }
    const std::vector<std::string>& elementStack() const { return elementStack_; }
    const std::vector<ControlRecord>& controls() const { return controls_; }
    const std::vector<ParameterDescriptor>& descriptors() const { return parameters_; }
    const std::vector<BitmapEntry>& bitmaps() const { return bitmaps_; }
    const std::vector<TemplateEntry>& templates() const { return templates_; }

    // The first descriptor with that name (compared as the descriptor field holds it), or -1.
    int32_t findParameter(const char* name) const;
    // The id of the bitmap with that name, or -1.
    int32_t bitmapId(std::string_view name) const;
    // The parent of the element being read (the one below the top of the stack), or null.
    const std::string* parentElement() const;

private:
    void open();
    void feed(const char* data, std::size_t length);
    void readParameter(const char** attributes);
    void enterParameter(const ParameterDescriptor& d);
    void readBitmap(const char** attributes);
    void readTemplate(const char** attributes);
    void readControl(const char* kind, const char** attributes);

    std::string currentBackground_;
    std::vector<std::string> elementStack_;
    std::vector<ControlRecord> controls_;
    std::vector<ParameterDescriptor> parameters_;
    // Each parameter's place in parameters_ by its (cut) name: documents of thousands of
    // parameters, or of tracks, are read in linear time.
    std::unordered_map<std::string, int32_t> parameterPlaces_;
    std::vector<BitmapEntry> bitmaps_;
    std::vector<TemplateEntry> templates_;
    int32_t openElements_ = 0;
};

// Copies text into a field of size bytes, cut at size - 1 and always terminated.
void copyBounded(char* field, std::size_t size, const char* text);
template <std::size_t N> void copyBounded(char (&field)[N], const char* text) {
    copyBounded(field, N, text);
}

} // namespace gravelmor::layout
