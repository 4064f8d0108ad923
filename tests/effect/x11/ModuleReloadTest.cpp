// The module as a guest in a host that uses fontconfig itself, as every GTK or Qt host does:
// loaded, its panel opened (which draws text through fontconfig and FreeType) and closed, then
// unloaded, fifty times over. The host's fonts must work throughout and its own fontconfig
// shutdown at the end must find nothing of the module's left behind.
#include "XvfbEnvironment.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <string>

// gtest before Xlib: X.h's macros would break its templates.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gravelmor::testing::XvfbEnvironment);

constexpr int Cycles = 50;

// What a toolkit keeps of fontconfig while it runs: a sorted font set for its default face,
// whose patterns point into fontconfig's caches.
class HostFonts {
public:
    HostFonts() {
        FcInit();
        pattern_ = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(nullptr, pattern_, FcMatchPattern);
        FcDefaultSubstitute(pattern_);
        FcResult result = FcResultNoMatch;
        fonts_ = FcFontSort(nullptr, pattern_, FcTrue, nullptr, &result);
    }
    ~HostFonts() {
        if (fonts_) {
            FcFontSetDestroy(fonts_);
        }
        FcPatternDestroy(pattern_);
        // The host's own shutdown of its own library: it asserts if any cache is still held.
        FcFini();
    }
    HostFonts(const HostFonts&) = delete;
    HostFonts& operator=(const HostFonts&) = delete;

    int fontCount() const { return fonts_ ? fonts_->nfont : 0; }
    // The file of the best match, read from the kept set.
    std::string firstFile() const {
        FcChar8* file = nullptr;
        if (fontCount() == 0 ||
            FcPatternGetString(fonts_->fonts[0], FC_FILE, 0, &file) != FcResultMatch) {
            return {};
        }
        return reinterpret_cast<const char*>(file);
    }
    // A fresh query, as the host makes one whenever it lays out text.
    std::string matchFile() const {
        FcPattern* p = FcPatternDuplicate(pattern_);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, p, &result);
        std::string file;
        FcChar8* name = nullptr;
        if (found && FcPatternGetString(found, FC_FILE, 0, &name) == FcResultMatch) {
            file = reinterpret_cast<const char*>(name);
        }
        if (found) {
            FcPatternDestroy(found);
        }
        FcPatternDestroy(p);
        return file;
    }

private:
    FcPattern* pattern_ = nullptr;
    FcFontSet* fonts_ = nullptr;
};

TEST(ModuleReload, LoadOpenCloseUnloadFiftyTimesBesideTheHostsOwnFonts) {
    HostFonts fonts;
    ASSERT_GT(fonts.fontCount(), 0) << "fontconfig finds no sans-serif face";
    const std::string face = fonts.firstFile();
    ASSERT_EQ(fonts.matchFile(), face);

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr) << "no X server at DISPLAY";
    const ::Window parent =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 40, 40, 400, 300, 0, 0, 0x808080);
    XMapWindow(x, parent);
    XSync(x, False);

    for (int cycle = 0; cycle < Cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        {
            auto module =
                std::make_unique<kyxhost::Module>(kyxhost::Module::load(GRAVELMOR_MODULE_PATH));
            auto instance = module->instantiate();
            ASSERT_TRUE(instance);
            ASSERT_EQ(instance->editorOpen(reinterpret_cast<void*>(parent)), 1);
            // The first idles paint the panel, its value fields' and style menu's text included.
            for (int i = 0; i < 5; ++i) {
                instance->editorIdle();
            }
            instance->editorClose();
            instance.reset();
        }
        // The module file went with its last user: nothing of it pins it in the process.
        void* still = dlopen(GRAVELMOR_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (still) {
            dlclose(still);
        }
        ASSERT_EQ(still, nullptr) << "the module stays loaded after its last user went";
        // The host's fonts are as they were.
        ASSERT_EQ(fonts.firstFile(), face);
        ASSERT_EQ(fonts.matchFile(), face);
    }
    XDestroyWindow(x, parent);
    XCloseDisplay(x);
}

} // namespace
