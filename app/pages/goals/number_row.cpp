/*
 * A digits-only field with its unit label sits inside a StepperRow, and each number it reports
 * goes straight to onChanged. Typed numbers are sent as they are, and the stepper keys send
 * current minus or plus step. The owner decides the value and passes it back through setValue,
 * which leaves the text alone while the field has focus. Enter or losing focus runs commit, which
 * sends the typed number once more and then shows current in place of the text.
 */
#include "pages/goals/number_row.h"

#include "kit/controls/step_kit.h"
#include "kit/palette.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace ovrin {

namespace {

constexpr int fieldWidth = 76;
// Together with the validator's [0-9]* pattern, the text is empty or has one to four digits, so
// there is never a sign.
constexpr int maxDigits = 4;
const QColor cursorColor = palette::violet;

// Returns nothing where toInt fails, which here means the empty field, for example after every
// digit has been deleted; callers then send no change.
std::optional<int> parsed(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

NumberRow::NumberRow(const QString &label, const QString &unit, int value, int s, std::function<void(int)> onChanged,
                     QWidget *parent)
    : QWidget(parent), current(value), step(s), changed(std::move(onChanged))
{
    edit = new QLineEdit(QString::number(value));
    edit->setMaxLength(maxDigits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    edit->setFixedWidth(fieldWidth);
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setFont(t(26, 800).font());
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, palette::transparent);
    pal.setColor(QPalette::Text, palette::ink);
    pal.setColor(QPalette::Highlight, cursorColor);
    edit->setPalette(pal);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    edit->installEventFilter(this);

    auto *valueView = new QWidget;
    auto *line = new QHBoxLayout(valueView);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(edit, 0, Qt::AlignBaseline);
    auto *unitLabel = new TextLabel(unit, t(14, 700, palette::muted));
    unitLabel->setOptions({.wrap = false});
    line->addWidget(unitLabel, 0, Qt::AlignBaseline);
    line->addStretch(1);

    // textEdited fires only for user edits, not for setText, so setValue and commit never feed
    // back into changed.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString &text) {
        if (const auto v = parsed(text))
            changed(*v);
    });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] { commit(); });

    row = new StepperRow(
        label, {}, {}, valueView,
        [this] {
            // Clearing focus sends a FocusOut, which runs commit if the field had focus, so a
            // typed number is sent before the step. The step then works from current as it stands,
            // for example 120 and step 5 gives 115.
            edit->clearFocus();
            changed(current - step);
        },
        [this] {
            edit->clearFocus();
            changed(current + step);
        });
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(row);
}

Press *NumberRow::lessKey() const
{
    return row->lessKey();
}

Press *NumberRow::moreKey() const
{
    return row->moreKey();
}

void NumberRow::setValue(int value)
{
    current = value;
    if (!edit->hasFocus() && edit->text() != QString::number(value))
        edit->setText(QString::number(value));
}

void NumberRow::commit()
{
    // commit clears focus, and the FocusOut that follows comes back here through eventFilter; the
    // flag stops that second run.
    if (committing)
        return;
    committing = true;
    if (const auto v = parsed(edit->text()))
        changed(*v);
    // This puts current back even when nothing parsed, so an emptied field shows the last value
    // again.
    edit->setText(QString::number(current));
    edit->clearFocus();
    committing = false;
}

bool NumberRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}

} // namespace ovrin
