/*
 * Turns XML layout documents into tables of parameters, bitmaps, templates and controls that
 * callers copy out as plain records. Both parse overloads end in feed, which hands blocks to the
 * XML parser; the element callbacks then fill the tables according to the element's name and its
 * parent's. Documents are read inside one root element that stays open, so a reader can take
 * several in turn: controls start afresh with each, the other tables carry over. Names are looked
 * up while reading, so parameters and bitmaps must come before the templates that use them. After
 * an error the parser is rebuilt, but the tables keep what was already read.
 */
#include "layout/LayoutReader.h"

#include "layout/LayoutError.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace gravelmor::layout {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A leading decimal integer as "%d" reads it (white space, a sign, digits), held to the 32-bit
// range instead of overflowing. Advances p past it; false when there are no digits.
bool integerPrefix(const char*& p, int32_t& out) {
    const char* s = p;
    while (isSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return false;
    int64_t v = 0;
    // Stops growing at 2^32, so a long digit string cannot overflow the 64-bit value.
    // "-99999999999" reaches 2^32, is negated, and is then clamped to -2147483648.
    for (; *s >= '0' && *s <= '9'; ++s)
        v = std::min<int64_t>(v * 10 + (*s - '0'), int64_t(1) << 32);
    v = negative ? -v : v;
    out = int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
    // The caller's pointer moves only on success; after a failure it still stands before the white
    // space and sign.
    p = s;
    return true;
}

// atoi: the leading integer, 0 without one.
int32_t integer(const char* text) {
    int32_t v = 0;
    return integerPrefix(text, v) ? v : 0;
}

// Up to n integers separated by single commas ("%d,%d,..."); stops at the first that is missing
// and leaves the rest of out as it was.
void integers(const char* text, int32_t* const* out, int n) {
    // White space may follow a comma but not precede it: "10, 20" gives both numbers, "10 ,20"
    // only the first. An empty place ends the list, so "10,20,,40" sets two values.
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (*text != ',')
                return;
            ++text;
        }
        int32_t v = 0;
        if (!integerPrefix(text, v))
            return;
        *out[k] = v;
    }
}

// atof in the "C" locale whatever locale the host has set: the leading decimal number, 0 without
// one; values beyond the float range become infinite.
float decimal(const char* text) {
    while (isSpace(*text))
        ++text;
    // from_chars refuses a leading plus, so it is skipped here. In "+-5" it stays, which makes the
    // conversion fail and the result 0 instead of -5.
    if (*text == '+' && text[1] != '-')
        ++text;
    const char* end = text + std::strlen(text);
    double v = 0.0;
    const auto result = std::from_chars(text, end, v, std::chars_format::general);
    // from_chars leaves v untouched when out of range, so the text decides the result: "1e-400"
    // becomes 0, "-1e400" minus infinity.
    if (result.ec == std::errc::result_out_of_range) {
        const bool tiny = std::strstr(text, "e-") || std::strstr(text, "E-");
        v = tiny ? 0.0 : (*text == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (result.ec != std::errc()) {
        v = 0.0;
    }
    // Converting a double beyond the float range is undefined, so a value such as 1e39 is made
    // infinite first.
    if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX))
        v = std::copysign(HUGE_VAL, v);
    return static_cast<float>(v);
}

// The result is the sort key used when the parameters element closes, so automatable parameters
// come first, then external ones, then those with any other style text.
int32_t styleNumber(const char* text) {
    if (std::strcmp(text, "automatable") == 0)
        return 0;
    if (std::strcmp(text, "external") == 0)
        return 1;
    return 2;
}

// Attributes arrive as alternating names and values ended by a null pointer; a null array counts
// as empty.
template <typename F> void eachAttribute(const char** attributes, F&& f) {
    if (!attributes)
        return;
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
        f(attributes[i], attributes[i + 1]);
}

} // namespace

// Keeps at most size - 1 characters and zeroes the rest, so the field is terminated and holds no
// stale bytes. With size 4, "Gain" is stored as "Gai"; null text is stored as empty.
void copyBounded(char* field, std::size_t size, const char* text) {
    if (size == 0)
        return;
    std::size_t n = 0;
    if (text)
        while (n + 1 < size && text[n])
            ++n;
    std::memcpy(field, text ? text : "", n);
    std::memset(field + n, 0, size - n);
}

// The root opened here is closed only in the destructor. Without it, a second document would be a
// second top-level element, which XML does not allow.
LayoutReader::LayoutReader() : XmlParser(true) {
    feed("<start>", 7);
}

LayoutReader::~LayoutReader() {
    // An exception leaving a destructor would end the program, so a failure while closing the root
    // is dropped.
    try {
        XmlParser::parse("</start>", 8, true);
    } catch (...) {
    }
}

// Starts a new parser at the state the constructor left: an empty element stack, then the root
// element. The tables are not touched.
void LayoutReader::open() {
    recreate();
    elementStack_.clear();
    openElements_ = 0;
    feed("<start>", 7);
}

void LayoutReader::feed(const char* data, std::size_t length) {
    bool ok = false;
    try {
        ok = XmlParser::parse(data, int(length), false);
    } catch (...) {
        // An exception from a callback, such as a full table, leaves the parser in the middle of a
        // document. It is restarted before the exception goes on, so the next parse begins
        // cleanly.
        open();
        throw;
    }
    if (!ok) {
        // The message and line must be taken before open, which replaces the parser that holds
        // them.
        LayoutError error(errorText(), currentLineNumber());
        open();
        throw error;
    }
}

void LayoutReader::parse(std::istream& in) {
    // Only controls are cleared, so a later document can refer to parameters and bitmaps declared
    // by an earlier one.
    controls_.clear();
    char buffer[ReadBufferSize];
    std::size_t total = 0;
    std::size_t length = 0;
    do {
        in.read(buffer, std::streamsize(sizeof buffer));
        length = std::size_t(in.gcount());
        // The document ends at its first zero byte. The shortened length is below the buffer size,
        // so the loop also stops after this block.
        if (const void* zero = std::memchr(buffer, 0, length))
            length = std::size_t(static_cast<const char*>(zero) - buffer);
        total += length;
        // Checked before the block is fed, so no more than MaxDocumentBytes ever reach the parser.
        // Earlier blocks may have left elements open, hence the restart.
        if (total > MaxDocumentBytes) {
            LayoutError error("layout document too large", currentLineNumber());
            open();
            throw error;
        }
        feed(buffer, length);
    } while (length == sizeof buffer);
}

void LayoutReader::parse(std::string_view text) {
    // Lets the stream read the caller's characters in place, without a copy. setg takes non-const
    // pointers, hence the cast; the text must stay alive until parse returns.
    struct ViewBuffer : std::streambuf {
        explicit ViewBuffer(std::string_view t) {
            char* p = const_cast<char*>(t.data());
            setg(p, p, p + t.size());
        }
    } buffer(text);
    std::istream in(&buffer);
    parse(in);
}

// The top of the stack is the current element, so its parent lies one below. The answer is null
// while only the root is open, and the pointer holds only until the stack changes.
const std::string* LayoutReader::parentElement() const {
    return elementStack_.size() >= 2 ? &elementStack_[elementStack_.size() - 2] : nullptr;
}

// The name is cut to the length of the stored names before the lookup, so an overlong name still
// finds its parameter. Unknown names give -1.
int32_t LayoutReader::findParameter(const char* name) const {
    char key[ParameterDescriptor::TextSize];
    copyBounded(key, name);
    const auto place = parameterPlaces_.find(key);
    return place == parameterPlaces_.end() ? -1 : place->second;
}

int32_t LayoutReader::bitmapId(std::string_view name) const {
    for (const BitmapEntry& b : bitmaps_)
        if (b.name == name)
            return b.id;
    return -1;
}

// Follows the latest template that had a background attribute; a template without one leaves the
// earlier choice in place.
int32_t LayoutReader::backgroundId() const {
    return bitmapId(currentBackground_);
}

// A negative n copies nothing and a large one stops at the table's end, so out needs room for the
// smaller of n and the count.
void LayoutReader::copyBitmapIds(int32_t* out, int32_t n) const {
    n = std::clamp(n, 0, bitmapCount());
    for (int32_t i = 0; i < n; ++i)
        out[i] = bitmaps_[std::size_t(i)].id;
}

void LayoutReader::copyControls(ControlRecord* out, int32_t n) const {
    n = std::clamp(n, 0, controlCount());
    std::copy_n(controls_.begin(), n, out);
}

void LayoutReader::copyDescriptors(ParameterDescriptor* out, int32_t n) const {
    n = std::clamp(n, 0, descriptorCount());
    std::copy_n(parameters_.begin(), n, out);
}

void LayoutReader::startElement(const char* name, const char** attributes) {
    // Pushed before the parent is looked up, because parentElement expects the new element on top.
    elementStack_.emplace_back(name);
    ++openElements_;
    const std::string* parent = parentElement();
    // Whatever its name, a direct child of parameters is a parameter; likewise a direct child of
    // template is a control, with the element name as its kind.
    if (parent && *parent == "parameters")
        readParameter(attributes);
    if (parent && *parent == "resources" && std::strcmp(name, "bitmap") == 0)
        readBitmap(attributes);
    if (std::strcmp(name, "template") == 0)
        readTemplate(attributes);
    if (parent && *parent == "template")
        readControl(name, attributes);
}

void LayoutReader::endElement(const char* name) {
    if (std::strcmp(name, "parameters") == 0 && !parameters_.empty()) {
        // Groups the parameters by style and keeps document order within a style, so track copies
        // stay behind their parameter. A (external), B and C (automatable) become B 0, C 1, A 2.
        std::stable_sort(parameters_.begin(), parameters_.end(),
                         [](const ParameterDescriptor& a, const ParameterDescriptor& b) {
                             return a.style < b.style;
                         });
        // Sorting moves the entries, so the name lookup and each index are rebuilt; controls read
        // later take their parameter number from index.
        parameterPlaces_.clear();
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            parameters_[i].index = int32_t(i);
            parameterPlaces_.emplace(parameters_[i].name, int32_t(i));
        }
    }
    // Popping an empty stack would be undefined, so the count, which moves in step with the stack,
    // guards it.
    if (openElements_ != 0) {
        elementStack_.pop_back();
        --openElements_;
    }
}

void LayoutReader::readParameter(const char** attributes) {
    ParameterDescriptor d;
    d.defaultValue = d.value;
    eachAttribute(attributes, [&](const char* key, const char* v) {
        if (std::strcmp(key, "min") == 0)
            d.min = decimal(v);
        else if (std::strcmp(key, "max") == 0)
            d.max = decimal(v);
        else if (std::strcmp(key, "step") == 0)
            d.step = decimal(v);
        else if (std::strcmp(key, "default") == 0)
            d.value = d.defaultValue = decimal(v);
        else if (std::strcmp(key, "label") == 0)
            copyBounded(d.label, v);
        else if (std::strcmp(key, "name") == 0)
            copyBounded(d.name, v);
        else if (std::strcmp(key, "size") == 0)
            d.size = integer(v);
        else if (std::strcmp(key, "nTracks") == 0)
            d.nTracks = integer(v);
        else if (std::strcmp(key, "style") == 0)
            d.style = styleNumber(v);
    });
    // More tracks than the reader holds parameters are refused before any is made: copies of a
    // name at the length limit all get the same cut name and would never fill the table.
    if (d.nTracks > int32_t(MaxParameters))
        throw LayoutError("too many parameters", currentLineNumber());
    // Entered before its copies, so new names land side by side, as readControl needs to bind them
    // together.
    enterParameter(d);
    // Track copies are named after the parameter with their number appended: Gain, Gain1, Gain2.
    for (int32_t i = 1; i < d.nTracks; ++i) {
        ParameterDescriptor copy = d;
        copyBounded(copy.name, (std::string(d.name) + std::to_string(i)).c_str());
        enterParameter(copy);
    }
}

void LayoutReader::enterParameter(const ParameterDescriptor& d) {
    // A repeated name replaces the whole earlier descriptor in its old position, so it succeeds
    // even when the table is full.
    const int32_t found = findParameter(d.name);
    if (found >= 0) {
        parameters_[std::size_t(found)] = d;
        return;
    }
    if (parameters_.size() >= MaxParameters)
        throw LayoutError("too many parameters", currentLineNumber());
    parameterPlaces_.emplace(d.name, int32_t(parameters_.size()));
    parameters_.push_back(d);
}

void LayoutReader::readBitmap(const char** attributes) {
    BitmapEntry entry;
    eachAttribute(attributes, [&](const char* key, const char* v) {
        if (std::strcmp(key, "name") == 0)
            entry.name = v;
        else if (std::strcmp(key, "path") == 0)
            entry.path = v;
        else if (std::strcmp(key, "id") == 0)
            entry.id = integer(v);
    });
    for (const BitmapEntry& b : bitmaps_)
        if (b.name == entry.name)
            return; // the first declaration of a name wins
    if (bitmaps_.size() >= MaxBitmaps)
        throw LayoutError("too many bitmaps", currentLineNumber());
    // A negative id is replaced by one derived from the table position: with two bitmaps already
    // stored, the next gets 1003.
    if (entry.id < 0)
        entry.id = 1001 + int32_t(bitmaps_.size());
    bitmaps_.push_back(std::move(entry));
}

void LayoutReader::readTemplate(const char** attributes) {
    TemplateEntry entry;
    eachAttribute(attributes, [&](const char* key, const char* v) {
        if (std::strcmp(key, "background") == 0) {
            currentBackground_ = v;
            entry.background = v;
        } else if (std::strcmp(key, "name") == 0) {
            entry.name = v;
        }
    });
    // Unlike bitmaps, a later template of the same name replaces the earlier one.
    for (TemplateEntry& t : templates_)
        if (t.name == entry.name) {
            t = std::move(entry);
            return;
        }
    if (templates_.size() >= MaxTemplates)
        throw LayoutError("too many templates", currentLineNumber());
    templates_.push_back(std::move(entry));
}

void LayoutReader::readControl(const char* kind, const char** attributes) {
    ControlRecord r;
    // Counts the controls already read in this document, so the first gets tag 0. It is needed
    // before the attributes are read because a parameter attribute stores it in the descriptors.
    const int32_t tag = int32_t(controls_.size());
    eachAttribute(attributes, [&](const char* key, const char* v) {
        if (std::strcmp(key, "name") == 0) {
            copyBounded(r.name, v);
        } else if (std::strcmp(key, "style") == 0) {
            copyBounded(r.style, v);
        } else if (std::strcmp(key, "fgColor") == 0) {
            copyBounded(r.foregroundColor, v);
        } else if (std::strcmp(key, "bgColor") == 0) {
            copyBounded(r.backgroundColor, v);
        } else if (std::strcmp(key, "size") == 0) {
            // "10,20,30,40" sets left, top, width and height in that order; a shorter list leaves
            // the remaining fields at their defaults.
            int32_t* const out[] = {&r.left, &r.top, &r.width, &r.height};
            integers(v, out, 4);
        } else if (std::strcmp(key, "fontsize") == 0) {
            int32_t* const out[] = {&r.fontSize};
            integers(v, out, 1);
        } else if (std::strcmp(key, "handle") == 0) {
            // An empty value keeps the record's default id, while a name that no bitmap has gives
            // -1.
            if (*v)
                r.handleId = bitmapId(v);
        } else if (std::strcmp(key, "background") == 0) {
            if (*v)
                r.backgroundId = bitmapId(v);
        } else if (std::strcmp(key, "parameter") == 0) {
            const int32_t p = findParameter(v);
            if (p >= 0) {
                ParameterDescriptor& d = parameters_[std::size_t(p)];
                r.parameter = d.index;
                // The track copies follow their parameter and are bound to the same control.
                const int32_t copies = std::max(d.nTracks, 1);
                // With three tracks and the parameter at place 4, places 4, 5 and 6 get this tag.
                // A track count of 0 still binds the parameter itself, and the size check stops
                // the run at the table's end.
                for (int32_t k = 0; k < copies && std::size_t(p + k) < parameters_.size(); ++k)
                    parameters_[std::size_t(p + k)].tag = tag;
            }
        } else if (std::strcmp(key, "group") == 0) {
            if (*v) {
                copyBounded(r.group, v);
                // The number of controls already in the group, so its members count from 0. The
                // comparison uses the cut name in r.group, since the stored names were cut the
                // same way.
                r.groupIndex = int32_t(
                    std::count_if(controls_.begin(), controls_.end(), [&](const ControlRecord& c) {
                        return std::strcmp(c.group, r.group) == 0;
                    }));
            }
        }
    });
    r.tag = tag;
    copyBounded(r.kind, kind);
    // A repeated name overwrites the earlier record where it stands, so the limit below applies
    // only to new names.
    for (ControlRecord& c : controls_)
        if (std::strcmp(c.name, r.name) == 0) {
            c = r;
            return;
        }
    if (controls_.size() >= MaxControls)
        throw LayoutError("too many controls", currentLineNumber());
    controls_.push_back(r);
}

} // namespace gravelmor::layout
