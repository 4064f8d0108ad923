// The resources compiled into GravelmorKyx.dll, read back the way Windows hosts and the module's
// own version and bitmap code read them.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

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
        ASSERT_NE(module_, nullptr) << "cannot load " << GRAVELMOR_MODULE_PATH;
    }

    static HMODULE module_;
};

HMODULE ModuleFile::module_ = nullptr;

TEST_F(ModuleFile, ExportsTheEntryByName) {
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(module_, "main")), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "gravelmorModuleEntry")), nullptr);
}

// The version strings as a host's file properties (and the module's about box) find them: in
// the language and code page of the first translation entry.
std::string versionString(const char* path, const char* entry) {
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &unused);
    if (size == 0) {
        return "<no version information>";
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) {
        return "<unreadable version information>";
    }
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
        length < 4) {
        return "<no translation>";
    }
    const auto* halves = static_cast<const WORD*>(translation);
    char query[96];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", unsigned(halves[0]),
                  unsigned(halves[1]), entry);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query, &text, &length)) {
        return std::string("<no ") + query + ">";
    }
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
    std::function<COLORREF(int x, int y)> pixel;
};

class ModuleBitmaps : public ModuleFile, public ::testing::WithParamInterface<BitmapCase> {};

TEST_P(ModuleBitmaps, LoadWithTheirSizeAndPixels) {
    const BitmapCase& c = GetParam();
    HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(c.id));
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    ASSERT_NE(GetObjectA(bitmap, sizeof description, &description), 0);
    EXPECT_EQ(description.bmWidth, c.width);
    EXPECT_EQ(description.bmHeight, c.height);

    HDC device = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(device, bitmap);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (GetPixel(device, x, y) != c.pixel(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                              << GetPixel(device, x, y) << ", expected " << c.pixel(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    SelectObject(device, previous);
    DeleteDC(device);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(
    TestBitmaps, ModuleBitmaps,
    ::testing::Values(BitmapCase{3001, 8, 6, [](int, int) { return RGB(255, 255, 255); }},
                      BitmapCase{3002, 8, 6, [](int, int) { return RGB(0, 0, 0); }},
                      BitmapCase{3003, 16, 12, [](int x, int y) {
                                     return (x + y) % 4 == 0 ? RGB(255, 255, 255)
                                                             : RGB(x * 8, y * 8, 0x40);
                                 }}));

TEST_F(ModuleFile, UnknownBitmapIdLoadsNothing) {
    EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(3999)), nullptr);
}

} // namespace
