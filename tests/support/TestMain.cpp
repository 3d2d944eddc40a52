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

    vorn::test::TestEnvironment environment;
    if (!listingOnly)
        environment.start(); // before Qt reads the bus addresses and platform
    else
        qputenv("QT_QPA_PLATFORM", "offscreen"); // widget tests list their cases without a display
    VornTestApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
