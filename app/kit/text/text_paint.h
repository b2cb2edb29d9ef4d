#pragma once

#include "kit/kept_use.h"
#include "kit/text/text_style.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

namespace ovrin {

struct TextOptions
{
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    int maxLines = 0;         // 0: unlimited
    bool wrap = true;         // false: one line per paragraph, never broken
    bool ellipsis = false;    // end the last shown line with "…" when text is cut
    bool shrinkToFit = false; // scale down (never up) to fit the width
    bool struck = false;      // painted struck through; laid out as it is
};

// The size the text takes within maxWidth (ignored when not wrapping or when
// <= 0); each line is the style's line height tall.
QSizeF measureText(const QString &text, const TextStyle &style, double maxWidth = 0, const TextOptions &options = {});

// The texts laid out last are kept, with their glyphs once painted, up to a bound
// (keptTextUse().bound bytes), the one used longest ago given up first; the few
// longest apart from them, by number (keptLongTextUse().bound of them).
KeptUse keptTextUse();
KeptUse keptLongTextUse();
void forgetKeptTexts();

// The lines the text shows within maxWidth, as paintText draws them.
QStringList textLines(const QString &text, const TextStyle &style, double maxWidth, const TextOptions &options = {});

// The characters laid out so far by measuring and painting, all texts together: a
// text is laid out no further than it can be shown, so that a megabyte's name
// costs what its head does.
qsizetype laidOutChars();

// Paints plain text into rect with the style's colour, line height and letter spacing.
void paintText(QPainter &p, const QRectF &rect, const QString &text, const TextStyle &style,
               const TextOptions &options = {});

// A plain-text label in one of the app's styles; mouse events pass through.
// Screens and tests find labels by type, which needs the label's own meta-object.
class TextLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TextLabel(const QString &text = {}, const TextStyle &style = t(14), QWidget *parent = nullptr);

    void setText(const QString &text);
    void setStyle(const TextStyle &style);
    void setOptions(const TextOptions &options);
    void setColor(const QColor &c);
    const QString &text() const { return content; }
    const TextStyle &style() const { return textStyle; }
    const TextOptions &options() const { return opts; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Measured
    {
        QString language;
        QFont font;
        std::optional<QSize> natural;
        int width;
        int height;
    };
    Measured &measures() const;

    QString content;
    TextStyle textStyle;
    TextOptions opts;
    mutable std::optional<Measured> measured;
    // The lines last painted, at laidWidth in laidLanguage and laidFont.
    std::shared_ptr<const void> laid;
    double laidWidth = -1;
    QString laidLanguage;
    QFont laidFont;
};

} // namespace ovrin
