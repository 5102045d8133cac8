// Pictures a test keeps for a person to look at: a PNG in the tests' output folder
// ($SORREL_TEST_OUTPUT, else build/test-output), made from a pixel function giving 0xRRGGBB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

void save_test_png(const std::string &name, int width, int height, const std::function<uint32_t(int x, int y)> &pixel);
