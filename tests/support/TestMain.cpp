#include "support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <cstring>

#ifdef VORN_TEST_GUI
#include <QApplication>
using VornTestApplication = QApplication;
#else
#include <QCoreApplication>
using VornTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    bool listingOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listingOnly = true;

    // CTest names the trees to each test; a test program run by hand finds the same ones.
    if (qEnvironmentVariableIsEmpty("VORN_BUILD_DIR"))
        qputenv("VORN_BUILD_DIR", VORN_TEST_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("VORN_SOURCE_DIR"))
        qputenv("VORN_SOURCE_DIR", VORN_TEST_SOURCE_DIR);
    vorn::test::TestEnvironment environment;
    if (!listingOnly)
        environment.start(); // before Qt reads the bus addresses and platform
    else
        qputenv("QT_QPA_PLATFORM", "offscreen"); // widget tests list their cases without a display
    VornTestApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
