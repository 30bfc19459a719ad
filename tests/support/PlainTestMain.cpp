// Test entry point of the suites without Qt: the same throwaway home, and no application object.

#include "TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const scxtest::TThrowawayHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
