// The backend inside a library takes the library's instance from its load notification, so that
// resources come from the library and not from the program that loaded it.
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

using InstanceFunction = HINSTANCE (*)();
using WidthFunction = int (*)(int);

template <class Function> Function find(HMODULE module, const char* name) {
    FARPROC address = GetProcAddress(module, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    __builtin_memcpy(&function, &address, sizeof function);
    return function;
}

TEST(ModuleInstance, IsTheLibraryAndItsBitmapsAreTheLibrarys) {
    HMODULE library = LoadLibraryA(GRAVELMOR_INSTANCE_MODULE);
    ASSERT_NE(library, nullptr) << GetLastError();
    auto instance = find<InstanceFunction>(library, "backendInstance");
    auto width = find<WidthFunction>(library, "bitmapWidth");
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(width, nullptr);

    EXPECT_EQ(instance(), static_cast<HINSTANCE>(library));
    EXPECT_NE(instance(), GetModuleHandleA(nullptr));
    // 3003 is compiled into the library only; this program has no bitmap resources.
    EXPECT_EQ(width(3003), 16);
    EXPECT_EQ(width(3999), -1);
    EXPECT_EQ(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(3003)), nullptr);
    FreeLibrary(library);
}

// The window class belongs to the library too: its name carries the library's instance, and it
// is registered with that instance for as long as the library's window exists.
TEST(ModuleInstance, ChildWindowClassIsTheLibrarys) {
    HMODULE library = LoadLibraryA(GRAVELMOR_INSTANCE_MODULE);
    ASSERT_NE(library, nullptr) << GetLastError();
    auto open = find<HWND (*)(HWND)>(library, "openChildWindow");
    auto paints = find<int (*)()>(library, "childPaints");
    auto close = find<void (*)()>(library, "closeChildWindow");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(paints, nullptr);
    ASSERT_NE(close, nullptr);

    WNDCLASSA hostClass{};
    hostClass.lpfnWndProc = DefWindowProcA;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.lpszClassName = "GravelmorInstanceHost";
    ASSERT_NE(RegisterClassA(&hostClass), 0);
    HWND host = CreateWindowExA(0, hostClass.lpszClassName, "Host", WS_POPUP | WS_VISIBLE, 0, 0,
                                100, 80, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(host, nullptr);

    char expected[32];
    snprintf(expected, sizeof expected, "Plugin%08x",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(library)));
    HWND child = open(host);
    ASSERT_NE(child, nullptr);
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    EXPECT_STREQ(name, expected);
    WNDCLASSA description{};
    EXPECT_TRUE(GetClassInfoA(library, expected, &description));
    UpdateWindow(child);
    EXPECT_GE(paints(), 1) << "the library's window procedure paints";

    close();
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(GetClassInfoA(library, expected, &description));
    DestroyWindow(host);
    UnregisterClassA(hostClass.lpszClassName, GetModuleHandleA(nullptr));
    FreeLibrary(library);
}

} // namespace
