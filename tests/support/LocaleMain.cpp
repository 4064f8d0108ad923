// The main of the test programs whose texts must not depend on the process's locale. With
// --locale=NAME it first makes NAME the locale of the whole process, C and C++ alike, as GTK and
// Qt hosts do with the user's; a locale the system lacks, or one that writes numbers as the "C"
// locale does, fails the run at once instead of proving nothing.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <locale>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string option = "--locale=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option.c_str(), option.size()) != 0) {
            continue;
        }
        const char* name = argv[i] + option.size();
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            std::fprintf(stderr, "the locale %s is missing (scripts/setup generates it)\n", name);
            return 1;
        }
        if (std::setlocale(LC_ALL, nullptr) == nullptr ||
            std::strcmp(std::localeconv()->decimal_point, ".") == 0) {
            std::fprintf(stderr, "the locale %s writes numbers as the \"C\" locale does\n", name);
            return 1;
        }
        std::printf("Running under the locale %s\n", std::setlocale(LC_ALL, nullptr));
    }
    return RUN_ALL_TESTS();
}
