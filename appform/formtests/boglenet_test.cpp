#include <gtest/gtest.h>
TEST(Boglenet, Placeholder) {}
