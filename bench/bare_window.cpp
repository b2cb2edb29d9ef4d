// The yardstick of bench/app_start_cpu.sh: a bare Qt window of the program's size,
// painted with its background and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
