/*
 * Builds the settings page's shared controls: Press keys and buttons, labels set up for height for
 * width, margin-free layouts, a painted box around a QLineEdit, the goal NumberField built on it
 * and the language picker with its popup menu. FieldBox paints the frame and an animated focus
 * ring and leaves the text to the frameless line edit. NumberField runs each edit through
 * cleanGoalDigits before reporting the value.
 */
#include "settings/settings_page_parts.h"

#include "core/haptics.h"
#include "kit/kit_accessibility.h"
#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/settings_layout.h"
#include "settings/settings_page_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

// Large keys go to bigButton with 8 more padding; small ones get the fixed small measures.
Press *settingsKey(QWidget *child, std::function<void()> onTap, const QColor &fill, bool large)
{
    if (large)
        return bigButton(child, std::move(onTap), fill, theme::largeButtonPadding + 8);
    auto *button = new Press(child, std::move(onTap));
    button->setFill(fill);
    button->setRadius(theme::smallButtonRadius);
    button->setDepth(2);
    button->setBoxHeight(theme::smallButtonHeight);
    button->setPadding({theme::smallButtonPadding, 0, theme::smallButtonPadding, 0});
    return button;
}

Press *settingsButton(const QString &text, std::function<void()> onTap, const QColor &fill, bool large)
{
    auto *label = settingsText(text, t(large ? 16 : 14, 800));
    label->setOptions({.align = Qt::AlignCenter, .wrap = false});
    Press *button = settingsKey(label, std::move(onTap), fill, large);
    // The key's child is a label, so the key itself is given the text as its name.
    button->setAccessibleName(text);
    return button;
}

TextLabel *settingsText(const QString &text, const TextStyle &style)
{
    auto *label = new TextLabel(text, style);
    label->setOptions({});
    QSizePolicy policy = label->sizePolicy();
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    // A panel's title is a heading a reader can jump between.
    if (style == settingsH2())
        announceAsHeading(label);
    return label;
}

QHBoxLayout *settingsLine(QWidget *owner, int spacing)
{
    auto *l = new QHBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout *settingsStack(QWidget *owner, int spacing)
{
    auto *l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// The focus ring animates from 0 over ringMs and repaints on each tick; the eventFilter sets its
// target on each focus change of the line edit.
FieldBox::FieldBox(double height, double r, int ringMs, QWidget *parent)
    : QWidget(parent), line(new QLineEdit(this)), boxHeight(height), radius(r), focusRing(0, ringMs)
{
    focusRing.setOnTick([this] { update(); });
    line->setFrame(false);
    line->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent so the painted white box shows through the edit.
    line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; selection-background-color: %2; }")
                            .arg(palette::ink.name(), palette::lavender.name()));
    line->installEventFilter(this);
    // 3 px on each side are kept for the focus ring, hence the extra 6.
    setFixedHeight(int(boxHeight) + 6);
}

QSize FieldBox::sizeHint() const { return {200, int(boxHeight) + 6}; }
QSize FieldBox::minimumSizeHint() const { return {60, int(boxHeight) + 6}; }

void FieldBox::resizeEvent(QResizeEvent *)
{
    // 3 px ring margin plus 12 px padding: a box 96 wide and 44 high gives an edit 66 wide and 34
    // high.
    const int inset = 3 + 12;
    line->setGeometry(inset, 3 + 2, width() - 2 * inset, height() - 6 - 4);
}

bool FieldBox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == line && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        // Reads hasFocus rather than the event type, so the ring follows the edit's current state.
        focusRing.set(line->hasFocus() ? ringWidth : 0);
        update();
    }
    return QWidget::eventFilter(watched, e);
}

void FieldBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    // The ring is stroked outside the box: the rectangle grows by half the pen width and the
    // radius by the same amount, so the ring's inner edge meets the box edge.
    if (const double w = focusRing.value(); w > 0) {
        p.setPen(QPen(palette::yellow, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-w / 2, -w / 2, w / 2, w / 2), radius + w / 2, radius + w / 2);
    }
    p.setPen(QPen(palette::ink, theme::outline));
    p.setBrush(palette::white);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
}

NumberField::NumberField(const QString &text, const QString &hint, const QString &unit, std::function<void(int)> f,
                         QWidget *parent)
    : QWidget(parent), box(new FieldBox(38, 12)), onChanged(std::move(f))
{
    // 90 px for the box plus the 6 px ring margin.
    box->setFixedWidth(90 + 6);
    QLineEdit *e = box->edit();
    e->setAlignment(Qt::AlignCenter);
    e->setFont(t(16, 800).font());
    e->setPlaceholderText(hint);
    e->setText(text);
    // ImhDigitsOnly only hints to input methods; the textEdited handler does the filtering, and it
    // fires for typing but not for setText.
    e->setInputMethodHints(Qt::ImhDigitsOnly);
    // The hint is the field's description (Qt gives its placeholder as
    // one); its name is the row's label, so the goal is read as held.
    QObject::connect(e, &QLineEdit::textEdited, this, [this](const QString &typed) { changed(typed); });
    auto *l = settingsLine(this, 8);
    l->addWidget(box);
    l->addWidget(settingsText(unit, t(15, 700, palette::muted)), 0, Qt::AlignVCenter);
}

void NumberField::setText(const QString &text) { box->edit()->setText(text); }

void NumberField::changed(const QString &typed)
{
    const GoalDigits d = cleanGoalDigits(typed);
    if (d.changed) {
        // Writing back the cleaned text moves the cursor to its end.
        box->edit()->setText(d.text);
        box->edit()->setCursorPosition(int(d.text.size()));
    }
    if (onChanged)
        onChanged(d.value);
}

LanguagePicker::LanguagePicker(const QString &code, std::function<void(const QString &)> f, QWidget *parent)
    : QWidget(parent), current(code), onPick(std::move(f))
{
    auto *inner = new QWidget;
    auto *row = settingsLine(inner, 8);
    auto *label = settingsText(languageLabel(code), t(15, 700));
    label->setOptions({.wrap = false});
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(new StrokeIcon(QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>"), 16, 2.5, palette::ink), 0,
                   Qt::AlignVCenter);
    button = new Press(inner, [this] { open(); });
    button->setFill(palette::white);
    button->setDropColor(palette::ink);
    button->setRadius(12);
    button->setDepth(2);
    button->setBoxHeight(38);
    button->setPadding({14, 0, 12, 0});
    button->setToolTip(l10n().settingsLanguage());
    button->setAccessibleName(l10n().settingsLanguage());
    // The language chosen, which the button shows, is read after its name.
    button->setAccessibleDescription(languageLabel(code));
    auto *l = settingsLine(this, 0);
    l->addWidget(button);
}

QSize LanguagePicker::sizeHint() const { return button->sizeHint(); }

// Builds a new menu on each press and deletes it on close; the current language is bold and marked
// checked, and each action hands its code to onPick.
void LanguagePicker::open()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 2px solid %1; border-radius: 10px; "
                                       "padding: 4px; } QMenu::item { min-height: 40px; padding: 0 18px; color: %1; "
                                       "border-radius: 8px; } QMenu::item:selected { background: %2; }")
                            .arg(palette::ink.name(), palette::paleViolet.name()));
    // In the window's tree while open, below the button, the current language checked.
    announceMenu(button, menu);
    for (const LanguageChoice &choice : languageChoices()) {
        QAction *action = menu->addAction(choice.label);
        QFont f = t(15, choice.code == current ? 800 : 600).font();
        action->setFont(f);
        announceChecked(action, choice.code == current);
        // Copied so each action's lambda holds its own code.
        const QString code = choice.code;
        QObject::connect(action, &QAction::triggered, this, [this, code] {
            Haptics::tap();
            if (onPick)
                onPick(code);
        });
    }
    // Opens at the button's bottom-left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace ovrin
