#include <gtest/gtest.h>
#include <filesystem>

// The project's test set-up itself: the public test data lies beside the project.
TEST(Build, SharedTestDataIsReachable)
{
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SORREL_TESTDATA) / "README.md"));
}
