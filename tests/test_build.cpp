// The project's test set-up itself: the public test data's folder, when it is there, holds
// what the tests read from it (a wrong folder fails here instead of skipping quietly).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testdata.h"

TEST(Build, TestDataHoldsWhatTheTestsRead)
{
    SKIP_WITHOUT_TESTDATA();
    for (const char *file : { "klaus2m5-6502/6502_functional_test.bin", "klaus2m5-6502/6502_decimal_test.bin",
                              "klaus2m5-6502/6502_interrupt_test.bin", "singlestep-6502/v1/a9.json",
                              "open-roms/kernal_generic.rom", "open-roms/basic_generic.rom",
                              "open-roms/chargen_openroms.rom" }) {
        EXPECT_TRUE(std::filesystem::is_regular_file(testdata_path(file))) << testdata_path(file);
    }
}
