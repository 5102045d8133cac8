// The public test data (the 6502 test programs, the single-step traces, the free
// replacement ROMs) lies in the folder that the CMake option SORREL_TESTDATA names. Tests
// that need it skip, all with the same message, when it is not there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

std::filesystem::path testdata_dir(void);
// A file or folder in it.
std::filesystem::path testdata_path(const std::string &relative);
// Whether the folder is there (it holds a README.md).
bool testdata_present(void);
// The reason for the skip: the folder looked at and the option that names it.
std::string testdata_missing_message(void);

// In a test body or SetUp: skips the test when the data is not there.
#define SKIP_WITHOUT_TESTDATA()                               \
    do {                                                      \
        if (!testdata_present()) {                            \
            GTEST_SKIP() << testdata_missing_message();       \
        }                                                     \
    } while (0)
