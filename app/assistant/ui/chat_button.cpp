/*
 * Builds the sidebar's chat pill on the kit's Press. A Row child holds the mascot and the label
 * and places both itself on every resize. setLabel changes the text and lays the row out again at
 * once. On a language change the accessible name is refreshed, and the label is fetched again if
 * setLabelSource was called. minimumSizeHint lets the pill narrow by as much as the label can give
 * up.
 */
#include "assistant/ui/chat_button.h"

#include "assistant/ui/ovrin_avatar.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QEvent>

namespace ovrin {

namespace {

constexpr double mascotSize = 36;
constexpr int gap = 10;
constexpr double buttonHeight = 48;

} // namespace

// The mascot and the label as one row as narrow as its content, centred; when
// the button is narrower the label takes what is left and shrinks its text.
class ChatButton::Row : public QWidget
{
public:
    Row(Settings &settings, const QString &label, QWidget *parent = nullptr)
        : QWidget(parent), mascot(new OvrinAvatar(settings, mascotSize, 0, {}, {}, this)),
          text(new TextLabel(label, t(15, 800, palette::white), this))
    {
        // Taps pass through the row to the Press beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setOptions({Qt::AlignLeft | Qt::AlignVCenter, 1, false, false, true});
    }

    TextLabel *label() const { return text; }

    QSize sizeHint() const override
    {
        const QSize t = text->sizeHint();
        return QSize(int(mascotSize) + gap + t.width(), std::max(int(mascotSize), t.height()));
    }
    // The minimum keeps only the mascot and the gap; the label may shrink to nothing.
    QSize minimumSizeHint() const override { return QSize(int(mascotSize) + gap, int(mascotSize)); }
    // Centres the row when it is wider than its content, and otherwise starts at 0. The label gets
    // its natural width, capped by what remains after the mascot and the gap. For example, width
    // 200 and natural 36 + 10 + 120 = 166 give left 17 and text width min(120, 137) = 120.
    void relayout()
    {
        const int natural = sizeHint().width();
        const int left = natural < width() ? (width() - natural) / 2 : 0;
        const int textWidth = std::max(0, std::min(text->sizeHint().width(), width() - left - int(mascotSize) - gap));
        mascot->move(left, (height() - int(mascotSize)) / 2);
        text->setGeometry(left + int(mascotSize) + gap, 0, textWidth, height());
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

private:
    OvrinAvatar *mascot;
    TextLabel *text;
};

ChatButton::ChatButton(Settings &settings, std::function<void()> onTap, const QString &label, QWidget *parent)
    : Press(nullptr, std::move(onTap), parent), row(new Row(settings, label))
{
    setChild(row);
    setFill(palette::ink);
    setDropColor(palette::violet);
    setRadius(buttonHeight / 2);
    setBoxHeight(buttonHeight);
    setDepth(4);
    setLift(1);
    setPadding({4, 0, 18, 0});
    setAccessibleName(l10n().chatWithOvrin());
}

void ChatButton::setLabel(const QString &label)
{
    row->label()->setText(label);
    // The row is laid out now rather than on a resize, which might not come if the row's size
    // stays the same.
    row->updateGeometry();
    row->relayout();
    updateGeometry();
}

QString ChatButton::label() const { return row->label()->text(); }
TextLabel *ChatButton::labelWidget() const { return row->label(); }
void ChatButton::setLabelSource(std::function<QString()> s) { source = std::move(s); }

// Keeps the pill's natural width but swaps the row's natural width for its minimum, so padding
// stays and only the label shrinks. For example, natural 230, row 166 and minimum 46 give 110.
QSize ChatButton::minimumSizeHint() const
{
    const QSize natural = sizeHint();
    return QSize(natural.width() - row->sizeHint().width() + row->minimumSizeHint().width(), natural.height());
}

void ChatButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        setAccessibleName(l10n().chatWithOvrin());
        if (source)
            setLabel(source());
    }
    Press::changeEvent(e);
}

} // namespace ovrin
