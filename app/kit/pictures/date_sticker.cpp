/*
 * A calendar-page sticker. DateSticker sets up the card look and turns a passive Page child, which
 * paints the month strip, day number and weekday. Page reads its owner's date and strip colours on
 * each paint, so setters need only a repaint. The strip's colour depends on whether the date
 * equals the clock's today.
 */
#include "kit/pictures/date_sticker.h"

#include "core/clock.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {
// The page is fixed 88 wide; the other constants are the vertical gaps summed in sizeHint.
constexpr double pageWidth = 88;
constexpr double stripTop = 6, stripBottom = 4, rule = 2, dayGap = 6, weekdayGap = 2, bottom = 10;

TextStyle monthStyle(const QColor &c) { return t(14, 800, c).withSpacing(2.0); }
TextStyle dayStyle() { return t(44, 800).withHeight(1.0); }
TextStyle weekdayStyleOf() { return t(13, 800, palette::muted); }
// The line along the strip's foot comes below its padding, not within it.
double stripHeight() { return stripTop + monthStyle(palette::ink).lineHeight() + stripBottom + rule; }
} // namespace

class DateSticker::Page : public QWidget
{
public:
    explicit Page(DateSticker *owner) : QWidget(owner), sticker(owner) {}
    QSize sizeHint() const override
    {
        // Strip, gap, day line, gap, weekday line and bottom margin, rounded up.
        const double h = stripHeight() + dayGap + dayStyle().lineHeight() + weekdayGap + weekdayStyleOf().lineHeight()
            + bottom;
        return QSize(int(pageWidth), int(std::ceil(h)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double sh = stripHeight();
        p.fillRect(QRectF(0, 0, w, sh), sticker->stripFill());
        // The rule takes the strip's last `rule` pixels.
        p.fillRect(QRectF(0, sh - rule, w, rule), palette::ink);
        const TextOptions centred{.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = false};
        const QDate &d = sticker->day;
        // The month box excludes the strip's top and bottom padding.
        paintText(p, QRectF(0, stripTop, w, sh - stripTop - stripBottom), monthShortName(d.month()).toUpper(),
                  monthStyle(sticker->stripText()), centred);
        double y = sh + dayGap;
        paintText(p, QRectF(0, y, w, dayStyle().lineHeight()), QString::number(d.day()), dayStyle(), centred);
        y += dayStyle().lineHeight() + weekdayGap;
        paintText(p, QRectF(0, y, w, weekdayStyleOf().lineHeight()), weekdayShortName(d.dayOfWeek()).toUpper(),
                  weekdayStyleOf(), centred);
    }

private:
    DateSticker *sticker;
};

DateSticker::DateSticker(const QDate &date, double tilt, const QColor &hl, QWidget *parent)
    : Sticker(nullptr, parent), day(date), highlight(hl), clock(&Clock::system())
{
    page = new Page(this);
    setFill(palette::white);
    setRadius(18);
    setDrop(4);
    setDropColor(palette::ink);
    setBorder(palette::ink);
    setOutlineWidth(2);
    setPadding({});
    setExact(true);
    // The page is passive; painting it keeps it turned with the card.
    setPaintedContent(true);
    setTilt(tilt);
    setChild(page);
    // A calendar page keeps its size whatever room a layout offers.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DateSticker::setDate(const QDate &date)
{
    day = date;
    update();
}

void DateSticker::setHighlight(const QColor &c)
{
    highlight = c;
    update();
}

void DateSticker::setClock(const Clock *c)
{
    // Null restores the system clock, so clock is never null.
    clock = c ? c : &Clock::system();
    update();
}

// Today is asked on each call, so the highlight follows the clock at the next paint.
QColor DateSticker::stripFill() const { return day == clock->today() ? highlight : palette::white; }

QColor DateSticker::stripText() const
{
    // Only a violet strip takes white text; any other fill takes ink.
    return stripFill().rgba() == palette::violet.rgba() ? palette::white : palette::ink;
}

bool DateSticker::event(QEvent *e)
{
    // Names are localised at paint time, so a language change needs only a repaint.
    if (e->type() == QEvent::LanguageChange)
        update();
    return Sticker::event(e);
}

} // namespace ovrin
