/*
 * Implements a two-state switch whose drawn state changes only through setValue. A tap hands the
 * opposite of the shown value to the callback and changes nothing itself. Three animations (track
 * colour, knob colour and knob position) each repaint the widget on every tick.
 */
#include "kit/controls/toggle.h"

#include "kit/accessibility.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/ink_box.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QPainter>

namespace ovrin {

Toggle::Toggle(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent)
    : Clickable({}, parent), on(value), changed(std::move(onChanged)),
      track(value ? palette::violet : palette::white, theme::colourMs),
      knobColor(value ? palette::white : palette::ink, theme::colourMs),
      knob(knobFor(value), theme::toggleSlideMs, easeOutBack())
{
    installKitAccessibility();
    setKeepsOtherButtons(true);
    // A tap asks for the other value than the one shown at that moment.
    setOnTap([this] {
        if (changed)
            changed(!on);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    for (auto *a : {&track, &knobColor})
        a->setOnTick([this] { update(); });
    knob.setOnTick([this] { update(); });
}

void Toggle::setValue(bool value)
{
    // A repeated value returns early, so no animation restarts and no state-change event is sent.
    if (value == on)
        return;
    on = value;
    track.set(on ? palette::violet : palette::white);
    knobColor.set(on ? palette::white : palette::ink);
    // knobFor gives 5 when off and 27 when on. With the 20-wide knob, that leaves 5 free at either
    // end of the 52-wide track.
    knob.set(knobFor(on));
    // Only the checked flag is set; it marks which state changed, not its new value.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    sendToReader(event);
    update();
}

void Toggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    InkBox trackBox;
    trackBox.fill = track.value();
    trackBox.radius = 15;
    trackBox.width = 2;
    trackBox.drop = 0;
    // The track is painted at a fixed 52 by 30 from the origin, matching sizeHint, whatever size
    // the widget gets.
    trackBox.paint(p, QRectF(0, 0, 52, 30));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(knobColor.value());
    // The knob is 20 across at y 5, so it is centred in the 30-high track.
    p.drawEllipse(QRectF(knob.value(), 5, 20, 20));
}

} // namespace ovrin
