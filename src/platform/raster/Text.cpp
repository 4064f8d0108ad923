#include "platform/raster/Raster.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace gravelmor::platform {

namespace raster {

// A rendered character: left and top place its box relative to the pen and the baseline, and
// coverage holds width * rows bytes from 0 to 255, without row padding.
struct Glyph {
    bool loaded = false;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<unsigned char> coverage;
};

// One face at one pixel size, with the glyphs rendered so far. Faces live for the process.
struct FaceEntry {
    // Not closed by this struct; it goes when library() shuts FreeType down.
    FT_Face face = nullptr;
    bool embolden = false;
    int ascent = 0;
    int descent = 0;
    int underlinePosition = 1;
    int underlineThickness = 1;
    std::array<Glyph, 256> glyphs;
};

} // namespace raster

struct FontObject {
    FontDescription description;
    raster::FaceEntry* face = nullptr;
    // The face for the last scale other than 1 that drew with the font.
    raster::FaceEntry* scaledFace = nullptr;
    double faceScale = 1.0;
};

namespace raster {

namespace {

// Windows-1252 characters 0x80..0x9F; the rest of the byte range is Latin-1.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 0x80 becomes 0x20AC through the table, while 0xE9 is returned as it is.
char32_t toUnicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c;
}

// Held by openFace while it searches and extends its two maps.
std::mutex cacheMutex;

FT_Library library() {
    // Done with the module's statics (at exit, or when a host unloads the module), and every
    // face with it: a module loaded again and again must not leave its fonts behind each time.
    struct Library {
        FT_Library handle = nullptr;
        Library() { FT_Init_FreeType(&handle); }
        ~Library() {
            if (handle) {
                FT_Done_FreeType(handle);
            }
        }
    };
    static Library lib;
    return lib.handle;
}

bool containsNoCase(const std::string& text, const char* word) {
    std::string a = text;
    std::string b = word;
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 0x7F can be.
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(b.begin(), b.end(), b.begin(), [](unsigned char c) { return std::tolower(c); });
    return a.find(b) != std::string::npos;
}

struct Match {
    ResolvedFace face;
    int weight = FC_WEIGHT_REGULAR;
};

// fontconfig's configuration belongs to the process, and the host may use it too (every GTK or
// Qt host does): a guest never shuts it down, at exit or at unload. Nor may the library go when
// the module is unloaded, unmapping the state it keeps for the process: once used here, it stays
// loaded for the life of the process (a host that loads the module again finds it as it was).
void keepFontconfigLoaded() {
    static const bool kept = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&FcFontMatch), &info) == 0 || !info.dli_fname) {
            return false;
        }
        // Never closed: the reference is the library's for the process.
        return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void)kept;
}

Match match(const std::string& family, bool bold, bool italic) {
    keepFontconfigLoaded();
    // Each query hands back what it took.
    Match result;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &status);
    if (found) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            result.face.file = reinterpret_cast<const char*>(file);
        }
        if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch) {
            result.face.family = reinterpret_cast<const char*>(name);
        }
        FcPatternGetInteger(found, FC_INDEX, 0, &result.face.index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &result.weight);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return result;
}

// The toolkit's sans face; "Arial" is aliased to a metric-compatible face by fontconfig.
constexpr const char* SansFamily = "Arial";

Match matchDescription(const FontDescription& d) {
    const bool bold = d.weight >= 600;
    const std::string family = d.face.empty() ? SansFamily : d.face;
    Match m = match(family, bold, d.italic);
    // A symbol request that finds no symbol face falls back to the sans face rather than to
    // whatever fontconfig's last resort is.
    if (containsNoCase(family, "symbol") && !containsNoCase(m.face.family, "symbol")) {
        m = match(SansFamily, bold, d.italic);
    }
    return m;
}

// Rounds to the nearest pixel for values that aren't negative: 1854 units at 12 pixels and 2048
// units per em give (22248 + 1024) / 2048 = 11.
int scaled(long fontUnits, int pixels, int unitsPerEm) {
    return int((fontUnits * pixels + unitsPerEm / 2) / unitsPerEm);
}

FaceEntry* openFace(const FontDescription& d) {
    // Two levels: requests already seen skip fontconfig, and requests that resolve to the same
    // file and size share one face and its glyphs.
    using RequestKey = std::tuple<std::string, bool, bool, int>;
    using FaceKey = std::tuple<std::string, int, int, bool>;
    static std::map<RequestKey, FaceEntry*> requests;
    static std::map<FaceKey, std::unique_ptr<FaceEntry>> faces;
    const bool bold = d.weight >= 600;
    // Height 0 stands for -12 and so shares its cache entries. The sign stays in both keys, since
    // 12 and -12 lead to different em sizes.
    const int height = d.height == 0 ? -12 : d.height;
    std::lock_guard<std::mutex> lock(cacheMutex);
    const RequestKey request{d.face, bold, d.italic, height};
    if (auto known = requests.find(request); known != requests.end()) {
        return known->second;
    }
    const Match m = matchDescription(d);
    // Failures are not put in the cache, so a later request searches again.
    if (m.face.file.empty()) {
        return nullptr;
    }
    // Bold is synthesised only if the matched file is itself lighter than demibold; otherwise a
    // real bold face would be thickened twice.
    const bool embolden = bold && m.weight < FC_WEIGHT_DEMIBOLD;
    const FaceKey key{m.face.file, m.face.index, height, embolden};
    if (auto it = faces.find(key); it != faces.end()) {
        // Another request had already led to this file, so only the shortcut is added and the
        // rendered glyphs are shared.
        requests.emplace(request, it->second.get());
        return it->second.get();
    }
    auto entry = std::make_unique<FaceEntry>();
    if (FT_New_Face(library(), m.face.file.c_str(), m.face.index, &entry->face) != 0) {
        return nullptr;
    }
    FT_Face face = entry->face;
    // Bitmap-only faces report 0 units per em, which would divide by zero below.
    const int upem = face->units_per_EM ? face->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const long winAscent = os2 ? long(os2->usWinAscent) : long(face->ascender);
    // FreeType's descender is normally negative below the baseline, whereas usWinDescent counts
    // downwards as positive, hence the minus.
    const long winDescent = os2 ? long(os2->usWinDescent) : long(-face->descender);
    int em = height < 0 ? -height : height;
    if (height > 0 && winAscent + winDescent > 0) {
        // A positive height asks for the cell height, ascent plus descent.
        em = int((long(height) * upem + (winAscent + winDescent) / 2) / (winAscent + winDescent));
    }
    em = std::max(em, 1);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
    entry->embolden = embolden;
    entry->ascent = scaled(winAscent, em, upem);
    entry->descent = scaled(winDescent, em, upem);
    // The font gives the position as negative below the baseline. The minimum of 1 keeps the line
    // under the baseline, and the one for thickness keeps it visible in small sizes.
    entry->underlinePosition = std::max(1, scaled(-face->underline_position, em, upem));
    entry->underlineThickness = std::max(1, scaled(face->underline_thickness, em, upem));
    // Taken before the move empties entry. The map holds the entry by pointer, so this address
    // stays valid as the map grows.
    FaceEntry* raw = entry.get();
    faces.emplace(key, std::move(entry));
    requests.emplace(request, raw);
    return raw;
}

const Glyph& glyph(FaceEntry& face, unsigned char c) {
    Glyph& g = face.glyphs[c];
    if (g.loaded) {
        return g;
    }
    // Set before loading, so a character that fails is not tried again; it stays empty with
    // advance 0 and takes no room in the text.
    g.loaded = true;
    if (FT_Load_Char(face.face, toUnicode(c), FT_LOAD_DEFAULT) != 0) {
        return g;
    }
    FT_GlyphSlot slot = face.face->glyph;
    // Has to happen between loading and rendering. It can also widen the advance, which is
    // therefore read afterwards.
    if (face.embolden) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return g;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    // Advances are in 1/64 pixel: 416 is 6.5 pixels, and (416 + 32) >> 6 rounds it to 7.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.coverage.resize(std::size_t(g.width) * std::size_t(g.rows));
    for (int y = 0; y < g.rows; ++y) {
        // Rows in FreeType's buffer lie pitch bytes apart, which may exceed the width, so they are
        // copied one by one to drop the padding.
        const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
        std::copy_n(row, g.width, &g.coverage[std::size_t(y) * g.width]);
    }
    return g;
}

// The characters drawn: without the no-prefix format a single '&' is dropped and "&&" is one.
std::string visibleText(const char* text, unsigned format) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (!(format & TextNoPrefix) && *p == '&') {
            // At the last character p[1] is the terminator, so a trailing '&' is dropped too.
            // "&Cut && Paste" gives "Cut & Paste".
            if (p[1] != '&') {
                continue;
            }
            ++p;
        }
        out += *p;
    }
    return out;
}

int textWidth(FaceEntry& face, const std::string& text) {
    int width = 0;
    // Read as unsigned char, so that bytes from 0x80 up index the 256 glyphs instead of turning
    // negative. Kerning is not applied.
    for (unsigned char c : text) {
        width += glyph(face, c).advance;
    }
    return width;
}

// Mixes each colour channel by coverage out of 255, with 127 added to round to nearest: 200 under
// 100 at coverage 64 gives (38200 + 6400 + 127) / 255 = 175. The top byte comes out 0.
std::uint32_t blend(std::uint32_t under, std::uint32_t over, unsigned coverage) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned a = under >> shift & 0xFF;
        const unsigned b = over >> shift & 0xFF;
        out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    return out;
}

} // namespace

Font stockFont() {
    // One object shared by every device that has no other font selected; deleteFont leaves it
    // alone.
    static FontObject font{[] {
        FontDescription d;
        d.height = -12;
        d.weight = 700;
        d.face = SansFamily;
        return d;
    }()};
    return &font;
}

ResolvedFace resolveFace(const FontDescription& description) {
    return matchDescription(description).face;
}

// Counts each '&' as a visible character, as drawText does with TextNoPrefix. Null text still
// yields the line height with width 0, while a null font or one without a usable face yields 0 for
// both.
TextExtent measureText(Font font, const char* text) {
    if (!font) {
        return {};
    }
    if (!font->face) {
        font->face = openFace(font->description);
    }
    if (!font->face) {
        return {};
    }
    return {text ? textWidth(*font->face, visibleText(text, TextNoPrefix)) : 0,
            font->face->ascent + font->face->descent};
}

void RasterDevice::drawText(const char* text, const DeviceRect& rect, unsigned format) {
    if (!target_ || !text || !font_) {
        return;
    }
    if (scale_ == 1.0) {
        if (!font_->face) {
            font_->face = openFace(font_->description);
        }
        if (font_->face) {
            drawDeviceText(*font_->face, visibleText(text, format), rect, format);
        }
        return;
    }
    // At a scale the glyphs are rendered at the scaled size into the scaled rectangle, and laid
    // out there: text is drawn, not enlarged.
    if (!font_->scaledFace || font_->faceScale != scale_) {
        FontDescription scaled = font_->description;
        const int height = scaled.height == 0 ? -12 : scaled.height;
        scaled.height = int(std::lround(height * scale_));
        if (scaled.height == 0) {
            scaled.height = height < 0 ? -1 : 1;
        }
        scaled.width = int(std::lround(scaled.width * scale_));
        font_->scaledFace = openFace(scaled);
        font_->faceScale = scale_;
    }
    if (font_->scaledFace) {
        const DeviceRect device{toDevice(rect.left), toDevice(rect.top), toDevice(rect.right),
                                toDevice(rect.bottom)};
        drawDeviceText(*font_->scaledFace, visibleText(text, format), device, format);
    }
}

void RasterDevice::drawDeviceText(FaceEntry& face, const std::string& visible,
                                  const DeviceRect& rect, unsigned format) {
    const int width = textWidth(face, visible);
    const int height = face.ascent + face.descent;
    int x = rect.left;
    if (format & TextCenter) {
        x = rect.left + (rect.right - rect.left - width) / 2;
    } else if (format & TextRight) {
        x = rect.right - width;
    }
    int y = rect.top;
    if ((format & TextVerticalCenter) && (format & TextSingleLine)) {
        y = rect.top + (rect.bottom - rect.top - height) / 2;
    }
    const int clipLeft = std::max(rect.left, 0);
    const int clipTop = std::max(rect.top, 0);
    const int clipRight = std::min(rect.right, target_->width);
    const int clipBottom = std::min(rect.bottom, target_->height);
    auto inside = [&](int px, int py) {
        return px >= clipLeft && px < clipRight && py >= clipTop && py < clipBottom;
    };
    if (mode_ == BackgroundMode::Opaque) {
        const std::uint32_t back = toPixel(background_);
        for (int py = std::max(y, clipTop); py < std::min(y + height, clipBottom); ++py) {
            for (int px = std::max(x, clipLeft); px < std::min(x + width, clipRight); ++px) {
                target_->at(px, py) = back;
            }
        }
    }
    const std::uint32_t ink = toPixel(text_);
    const int baseline = y + face.ascent;
    int penX = x;
    for (unsigned char c : visible) {
        const Glyph& g = glyph(face, c);
        for (int gy = 0; gy < g.rows; ++gy) {
            const int py = baseline - g.top + gy;
            for (int gx = 0; gx < g.width; ++gx) {
                const int px = penX + g.left + gx;
                const unsigned coverage = g.coverage[std::size_t(gy) * g.width + gx];
                if (coverage && inside(px, py)) {
                    std::uint32_t& dst = target_->at(px, py);
                    dst = coverage == 255 ? ink : blend(dst, ink, coverage);
                }
            }
        }
        penX += g.advance;
    }
    if (font_ && font_->description.underline) {
        for (int t = 0; t < face.underlineThickness; ++t) {
            const int py = baseline + face.underlinePosition + t;
            for (int px = x; px < x + width; ++px) {
                if (inside(px, py)) {
                    target_->at(px, py) = ink;
                }
            }
        }
    }
}

} // namespace raster

Font createFont(const FontDescription& description) {
    auto* font = new FontObject{description};
    return font;
}

void deleteFont(Font font) {
    // Only the description object is freed. Its face stays in the cache, where other fonts may be
    // using it.
    if (font && font != raster::stockFont()) {
        delete font;
    }
}

FontDescription describeFont(Font font) {
    return font ? font->description : FontDescription{};
}

} // namespace gravelmor::platform
