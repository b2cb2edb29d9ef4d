/*
 * Proxies the application's current style and changes only the tooltips: their delay, opacity,
 * frame width, see-through corners and a rounded ink panel. installTooltipStyle() wraps a fresh
 * style of the current style's name, sets it on the application, and gives tooltips an
 * ink-and-white palette and a semi-bold 12-size font. It returns early while the style it
 * installed still exists, or when there is no application yet.
 */
#include "tooltip_style.h"

#include "kit/text/text_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolTip>

namespace ovrin {

namespace {

class TooltipStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        // A 600 ms rest before a tip shows, and a tip that is fully opaque.
        if (hint == SH_ToolTip_WakeUpDelay)
            return 600;
        if (hint == SH_ToolTipLabel_Opacity)
            return 255;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // The 6 px frame is the padding between the text and the round box's edge.
        if (metric == PM_ToolTipLabelFrameWidth)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // The override hides the base class's other polish overloads; the using-declaration below
    // brings them back.
    void polish(QWidget *w) override
    {
        // The tip's corners are see-through so its box can be round.
        if (w->inherits("QTipLabel"))
            w->setAttribute(Qt::WA_TranslucentBackground);
        QProxyStyle::polish(w);
    }
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *p,
                       const QWidget *widget) const override
    {
        // Every other primitive is drawn by the base style.
        if (element != PE_PanelTipLabel) {
            QProxyStyle::drawPrimitive(element, option, p, widget);
            return;
        }
        // Saved and restored, so the label's text is drawn afterwards with the painter as it was.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(palette::ink);
        p->drawRoundedRect(QRectF(option->rect), 8, 8);
        p->restore();
    }
};

} // namespace

void installTooltipStyle()
{
    static QPointer<QStyle> installed;
    if (installed || !qApp)
        return;
    // Built from the current style's name, so the proxy wraps a new base style of the same kind.
    installed = new TooltipStyle(QApplication::style()->name());
    QApplication::setStyle(installed);
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, palette::ink);
    tips.setColor(QPalette::ToolTipText, palette::white);
    QToolTip::setPalette(tips);
    QToolTip::setFont(t(12, 600, palette::white).font());
}

} // namespace ovrin
