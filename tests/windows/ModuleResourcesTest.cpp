// The resources compiled into GravelmorKyx.dll, read back the way Windows hosts and the module's
// own version and bitmap code read them.
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Loads the module once for a whole suite instead of once per test. ModuleBitmaps inherits the
// static functions, so its suite loads and frees the module for itself.
class ModuleFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = LoadLibraryA(GRAVELMOR_MODULE_PATH); }
    static void TearDownTestSuite() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        module_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running with a null module, which the
        // resource functions would take to mean the test program itself.
        ASSERT_NE(module_, nullptr) << "cannot load " << GRAVELMOR_MODULE_PATH;
    }

    static HMODULE module_;
};

HMODULE ModuleFile::module_ = nullptr;

TEST_F(ModuleFile, ExportsTheEntryByName) {
    // The entry can be found only under its exported name; the second lookup checks that the other
    // name has not been exported too.
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module_, "main")), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "gravelmorModuleEntry")), nullptr);
}

// The version strings as a host's file properties (and the module's about box) find them: in
// the language and code page of the first translation entry.
std::string versionString(const char* path, const char* entry) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &unused);
    if (size == 0) {
        // Failures come back as bracketed text, so the comparison in the test prints the reason in
        // place of the expected string.
        return "<no version information>";
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) {
        return "<unreadable version information>";
    }
    void* translation = nullptr;
    UINT length = 0;
    // One translation entry is two 16-bit words, the language and then the code page, so fewer
    // than 4 bytes hold no complete entry.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
        length < 4) {
        return "<no translation>";
    }
    const auto* halves = static_cast<const WORD*>(translation);
    // Both words are written as four hex digits: language 0x0409 with code page 0x04b0 would ask
    // for \StringFileInfo\040904b0\FileVersion.
    char query[96];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", unsigned(halves[0]),
                  unsigned(halves[1]), entry);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query, &text, &length)) {
        return std::string("<no ") + query + ">";
    }
    // The text points into block, so it is copied into the returned string before block is freed.
    return static_cast<const char*>(text);
}

TEST_F(ModuleFile, VersionResourceCarriesTheProjectVersionAndNotice) {
    EXPECT_EQ(versionString(GRAVELMOR_MODULE_PATH, "FileVersion"), GRAVELMOR_VERSION_TEXT);
    EXPECT_EQ(versionString(GRAVELMOR_MODULE_PATH, "LegalCopyright"), GRAVELMOR_NOTICE_TEXT);
}

struct BitmapCase {
    int id;
    int width;
    int height;
    const char* file;
};

// Every third pixel in both directions of a bitmap as a device shows it.
std::vector<COLORREF> samples(HBITMAP bitmap, int width, int height) {
    // Both bitmaps are walked in the same order, so equal vectors mean equal pixels at equal
    // places. A 13 x 27 bitmap gives 5 columns by 9 rows, 45 samples.
    std::vector<COLORREF> out;
    HDC device = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(device, bitmap);
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 3) {
            out.push_back(GetPixel(device, x, y));
        }
    }
    // Puts the device's own bitmap back, so that the caller can delete the one it passed in.
    SelectObject(device, previous);
    DeleteDC(device);
    return out;
}

class ModuleBitmaps : public ModuleFile, public ::testing::WithParamInterface<BitmapCase> {};

// The panel's bitmaps are compiled in as they are committed.
TEST_P(ModuleBitmaps, LoadWithTheSizeAndPixelsOfTheirFiles) {
    const BitmapCase& c = GetParam();
    HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(c.id));
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    // The size is read from the loaded bitmap itself, because the sampling below uses the expected
    // size and would not notice a larger one.
    ASSERT_NE(GetObjectA(bitmap, sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, c.width);
    EXPECT_EQ(description.bmHeight, c.height);

    const std::string path = std::string(GRAVELMOR_ART_DIR) + "/" + c.file;
    // Zero width and height without the default-size flag load the file at its own size, so
    // nothing is scaled before the comparison.
    auto* file = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(file, nullptr) << path;
    // Both sides are read through the same kind of device context, so a colour conversion there
    // affects them alike.
    EXPECT_EQ(samples(bitmap, c.width, c.height), samples(file, c.width, c.height));
    DeleteObject(file);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(PanelBitmaps, ModuleBitmaps,
                         ::testing::Values(BitmapCase{1000, 311, 214, "1000-panel.bmp"},
                                           BitmapCase{1001, 311, 214, "1001-about.bmp"},
                                           BitmapCase{1002, 13, 27, "1002-slider-handle.bmp"},
                                           BitmapCase{1003, 11, 22, "1003-speaker-switch.bmp"},
                                           BitmapCase{1004, 11, 22, "1004-menu-button.bmp"},
                                           BitmapCase{1005, 32, 2016, "1005-knob-strip.bmp"},
                                           BitmapCase{1006, 41, 11, "1006-knob-field.bmp"},
                                           BitmapCase{1007, 35, 11, "1007-slider-field.bmp"},
                                           BitmapCase{1008, 76, 11, "1008-menu-field.bmp"},
                                           BitmapCase{1009, 186, 76, "1009-display.bmp"}));

// The test bitmaps are the tests' own, no longer the module's.
TEST_F(ModuleFile, CarriesNoTestBitmaps) {
    // A null result is the expected one: these identifiers must not exist in the module, while the
    // frame test finds 3003 in its own program.
    for (int id : {3001, 3002, 3003}) {
        EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(id)), nullptr) << id;
    }
}

TEST_F(ModuleFile, UnknownBitmapIdLoadsNothing) {
    EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(3999)), nullptr);
}

} // namespace
