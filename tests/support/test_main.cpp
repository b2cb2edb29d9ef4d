#include <gtest/gtest.h>

#ifdef OVRIN_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Discovery and runs have no display; set before the application object
    // exists. A test run again on a private X display (support/x_desktop.h)
    // asks for that display's platform.
    const QByteArray platform = qgetenv("OVRIN_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    qputenv("QUILLET_TEST", "1");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
