// GravelmorLayoutKyx.dll under Wine: its layout document is a "BINARY" resource of the module,
// and the editor builds its panel from it inside a real window of the host.
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <windows.h>

namespace {

std::string fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LayoutModule, CarriesItsStoredLayoutAsBinaryResource2000) {
    HMODULE module = LoadLibraryA(GRAVELMOR_LAYOUT_MODULE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(2000), "BINARY");
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    const std::string bytes(static_cast<const char*>(LockResource(loaded)),
                            SizeofResource(module, found));
    EXPECT_EQ(bytes, fileBytes(GRAVELMOR_STORED_LAYOUT));
    EXPECT_EQ(bytes.size() % 16, 0u);
    EXPECT_NE(bytes.find("<template"), 0u) << "stored encrypted";
    FreeLibrary(module);
}

TEST(LayoutModule, ItsEditorBuildsThePanelFromTheResource) {
    kyxhost::Module module = kyxhost::Module::load(GRAVELMOR_LAYOUT_MODULE);
    auto instance = module.instantiate();
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(instance->editorOpen(host), 1);
    // The panel's size comes from the layout's background bitmap: without the document the
    // editor would have no bitmaps and no size.
    const auto rect = instance->editorRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->right - rect->left, 311);
    EXPECT_EQ(rect->bottom - rect->top, 214);
    // The frame's window inside the host's.
    EXPECT_NE(GetWindow(host, GW_CHILD), nullptr);
    for (int i = 0; i < 5; ++i) {
        instance->editorIdle();
    }
    instance->editorClose();
    instance.reset();
    DestroyWindow(host);
}

} // namespace
