/*
 * Builds the kit's large keys as Press objects. The child overload sets the fill, the large height
 * and equal padding on the left and right. The text overload wraps a centred, unwrapped TextLabel,
 * picks violet or white by `main`, and names the key after its text; buttonText reads that text
 * back.
 */
#include "kit/controls/big_button.h"

#include "kit/controls/press.h"
#include "kit/text/text_paint.h"

namespace ovrin {

Press *bigButton(QWidget *child, std::function<void()> onTap, const QColor &fill, double padding)
{
    auto *button = new Press(child, std::move(onTap));
    // The ink drop, large radius, depth and lift are a Press's own defaults.
    button->setFill(fill);
    button->setBoxHeight(theme::largeButtonHeight);
    button->setPadding({padding, 0, padding, 0});
    return button;
}

Press *bigButton(const QString &text, bool main, std::function<void()> onTap)
{
    auto *label = new TextLabel(text, t(15, 800, main ? palette::white : palette::ink));
    label->setOptions({.align = Qt::AlignCenter, .wrap = false});
    Press *button = bigButton(label, std::move(onTap), main ? palette::violet : palette::white);
    button->setAccessibleName(text);
    return button;
}

QString buttonText(const Press *button)
{
    // The cast yields null for any child that is not a TextLabel, which gives the empty string.
    const auto *label = dynamic_cast<const TextLabel *>(button->child());
    return label ? label->text() : QString();
}

} // namespace ovrin
