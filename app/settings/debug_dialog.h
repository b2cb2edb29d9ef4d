#pragma once
#include <functional>

class QWidget;

namespace ovrin {

// The hidden debug card over the window: "Show onboarding" calls onShow;
// "Cancel", Escape or a click beside the card close it and change nothing.
QWidget *openDebugDialog(QWidget *context, std::function<void()> onShow);

} // namespace ovrin
