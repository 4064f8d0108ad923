// The backend inside a library takes the library's instance from its load notification, so that
// resources come from the library and not from the program that loaded it.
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

} // namespace
