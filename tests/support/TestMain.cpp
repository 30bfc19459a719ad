// Test entry point of the suites that use Qt: the throwaway home, and a QApplication for the
// suites that need widgets (harmless for those that do not).

#include "TestHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const scxtest::TThrowawayHome home;
    ::testing::InitGoogleTest(&argc, argv);
    const QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
