// Renders the program's SVG icon into the hicolor theme's sizes:
//
//   render_icon <icon.svg> <theme folder> <name> <size>...
//
// writes <theme folder>/<size>x<size>/apps/<name>.png for each size.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    // Set before QGuiApplication is made, so the rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Needs the SVG, the folder, the name and at least one size. Usage errors exit with 2, and
    // failures to read or write exit with 1.
    if (argc < 5) {
        std::fprintf(stderr, "usage: render_icon <icon.svg> <theme folder> <name> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: %s is not a picture\n", argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so "abc", "0" and "-16" are all refused.
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0) {
            std::fprintf(stderr, "render_icon: %s is not a size\n", argv[i]);
            return 2;
        }
        // Each size is rendered from the vector source at that size, on a transparent background.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, side, side));
        p.end();
        // %2 occurs twice and both take the side: 48 gives <folder>/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(side);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        // mkpath also creates missing parents and succeeds when the folder exists; the first
        // failure ends the run, and sizes already written stay.
        if (!QDir().mkpath(dir) || !image.save(file)) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
