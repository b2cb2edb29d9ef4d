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
    // Discovery and runs have no display; set before the application object exists.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLET_TEST", "1");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
