// The application's entry point, which the engine calls with the program's
// arguments (UTF-8, without the program name).
#include "platform/ui/engine.h"

#include <QPalette>

namespace {

constexpr QRgb appBackground = 0xFFF4F1FF;

// The root view until the shell takes over start-up: the app's background.
QWidget *makeRootView()
{
    auto *root = new QWidget;
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(appBackground));
    root->setPalette(palette);
    root->setAutoFillBackground(true);
    return root;
}

} // namespace

extern "C" OVRIN_ENGINE_EXPORT void ovrin_main(int argc, const char *const *argv)
{
    (void)argc;
    (void)argv;
    ovrin::runApp(makeRootView());
}
