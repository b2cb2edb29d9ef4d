// Lays out every kit element in its states and writes one PNG per language:
//   kit_gallery [output folder]
// Runs without a display (offscreen).

#include "core/clock.h"
#include "editing_gallery.h"
#include "kit/controls/layer_switch.h"
#include "kit/controls/page_back.h"
#include "kit/controls/page_header.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/controls/press.h"
#include "kit/controls/seg.h"
#include "kit/controls/ticks.h"
#include "kit/controls/toggle.h"
#include "kit/fold.h"
#include "kit/motion/motion.h"
#include "kit/pictures/check_mark.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/sheets/phone_sheet.h"
#include "kit/text/cmd.h"
#include "kit/text/i18n.h"
#include "kit/text/kbd.h"
#include "kit/text/language_scope.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace ovrin;

namespace {

// Paints one InkBox at a 2 px inset. The size hint adds 8 px to each side of the box size, leaving
// room for the inset, the outline and the drops of up to 4 used in the gallery.
class Swatch : public QWidget
{
public:
    Swatch(InkBox box, QSize size) : box(std::move(box)), size(size) {}
    QSize sizeHint() const override { return size + QSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        box.paint(p, QRectF(QPointF(2, 2), QSizeF(size)));
    }

private:
    InkBox box;
    QSize size;
};

class Paper : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::paper); }
};

// Every section title uses labelStyle.
TextLabel *caption(const QString &s) { return new TextLabel(s, labelStyle()); }

// Items are vertically centred, 16 px apart by default, and kept to the left by a trailing
// stretch.
QWidget *row(std::initializer_list<QWidget *> items, int spacing = 16)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *i : items)
        l->addWidget(i, 0, Qt::AlignVCenter);
    l->addStretch();
    return w;
}

QWidget *section(const QString &title, QWidget *body)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(caption(title));
    l->addWidget(body);
    return w;
}

// Large and small buttons differ in every measure: radius 14 or 12, depth 3 or 2, height 46 or 38,
// and side padding 18 or 14. The label is always 16 px in weight 800.
Press *button(const QString &text, const QColor &fill, bool large = true)
{
    auto *b = new Press(new TextLabel(text, t(16, 800)));
    b->setFill(fill);
    b->setRadius(large ? 14 : 12);
    b->setDepth(large ? 3 : 2);
    b->setBoxHeight(large ? 46 : 38);
    b->setPadding(large ? QMarginsF(18, 0, 18, 0) : QMarginsF(14, 0, 14, 0));
    return b;
}

// The offscreen platform has no cursor, so hover is faked by sending an enter event at (5, 5)
// straight to the widget.
void hover(Press *p)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(p, &e);
}

// Hover is sent first, then a left press at the centre of the face. No release follows, so the
// button stays held down when the gallery is grabbed.
void press(Press *p)
{
    hover(p);
    const QPointF at = p->faceRect().center();
    QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(p, &e);
}

// Builds the whole kit sheet in one column, section by section. The two Press widgets that need a
// hover or a press keep pointers, so the events can be sent after layout.
QWidget *buildGallery(const QDate &today)
{
    auto *root = new Paper;
    auto *col = new QVBoxLayout(root);
    col->setContentsMargins(28, 28, 28, 28);
    col->setSpacing(22);

    // Header: sticker, title, rows, actions.
    auto *title = new TextLabel(monthYear(today), h1Style());
    // `1 - dayOfWeek()` steps back to the Monday of today's week, because Qt numbers Monday as 1.
    // For a Thursday (4) that is addDays(-3).
    auto *eyebrow = new TextLabel(rangeLabel(today.addDays(1 - today.dayOfWeek())).toUpper(), eyebrowStyle());
    // The header's caption row joins a short date with a fixed time of 15:05, so every language
    // shows the same clock text.
    auto *header = new PageHeader(new DateSticker(today, -5, palette::violet), title,
                                  {eyebrow, new TextLabel(weekdayDayMonthShort(today) + " · " + clockTime(QDateTime(today, QTime(15, 5))), captionStyle())},
                                  {new Pager("week", {}, {}, {})});
    col->addWidget(section("PAGE HEADER (WIDE)", header));

    // A 560 px wide copy of the header with a back link and a second pager shows how the header
    // fits a narrow page.
    auto *narrow = new QWidget;
    narrow->setFixedWidth(560);
    auto *nl = new QVBoxLayout(narrow);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(new PageHeader(new DateSticker(today.addDays(-1), 4, palette::mint),
                                 new TextLabel(dayMonthYearShort(today), h1Style()), {},
                                 {new PageBack("Back", {}), new Pager("twelveWeeks", {}, {}, {})}));
    col->addWidget(section("PAGE HEADER (NARROW)", narrow));

    // The same date with different tilts and colours. The last sticker is three days ahead with no
    // tilt, to show another day.
    col->addWidget(section("DATE STICKERS: WEEK · MONTH · YEAR · FOOD · TRAINING · OTHER DAY",
                           row({new DateSticker(today, -5, palette::violet), new DateSticker(today, 4, palette::violet),
                                new DateSticker(today, -3, palette::violet), new DateSticker(today, 4, palette::mint),
                                new DateSticker(today, -5, palette::orange),
                                new DateSticker(today.addDays(3), 0, palette::violet)},
                               28)));

    // The hovered and pressed buttons are built now, but only get their events once layout has
    // placed their faces, at the end of buildGallery.
    auto *hovered = button(l10n().uiPagerToday(), palette::yellow);
    auto *pressed = button(l10n().uiPagerToday(), palette::yellow);
    auto *smallWhite = button("OK", palette::white, false);
    auto *violet = button(number(12500), palette::violet, false);
    col->addWidget(section("PRESS: REST · HOVERED · PRESSED · SMALL · VIOLET · BACK",
                           row({button(l10n().uiPagerToday(), palette::yellow), hovered, pressed, smallWhite, violet,
                                new PageBack("Back", {})})));

    std::vector<QWidget *> layers;
    for (Layer l : {Layer::todos, Layer::training, Layer::food})
        layers.push_back(new LayerSwitch(l, {}));
    col->addWidget(section("LAYER SWITCH", row({layers[0], layers[1], layers[2]})));

    // The diff pills cover zero, a rise with its own label function and a drop.
    auto *pills = row({new StatPill(number(12500), "kcal this week"), new StatPill("5/7", "trained", palette::mint),
                       new StatPill(number(2200), "kcal a day · 6 logged", palette::white, palette::deepViolet, true),
                       new DiffPill(0), new DiffPill(4, [](const QString &n) { return n + " vs last week"; }),
                       new DiffPill(-3)});
    col->addWidget(section("STAT PILLS · DIFF PILLS", pills));

    // The loose and exact stickers share their drop and padding and differ only in setExact. The
    // check-mark sticker is exact too, with a 3 px padding.
    auto *checked = new Sticker(new CheckMark(22));
    checked->setFill(palette::violet);
    checked->setRadius(8);
    checked->setDrop(2);
    checked->setExact(true);
    checked->setPadding(QMarginsF(3, 3, 3, 3));
    auto *tilted = new Sticker(new TextLabel("tilt 4", t(15, 800)));
    tilted->setFill(palette::yellow);
    tilted->setDrop(3);
    tilted->setTilt(4);
    tilted->setPadding(QMarginsF(12, 8, 12, 8));
    auto *exact = new Sticker(new TextLabel("exact", t(15, 800)));
    exact->setExact(true);
    exact->setDrop(3);
    exact->setPadding(QMarginsF(4, 4, 4, 4));
    auto *loose = new Sticker(new TextLabel("padded", t(15, 800)));
    loose->setDrop(3);
    loose->setPadding(QMarginsF(4, 4, 4, 4));
    // The three Ticks use 3, 0 and 9 ticks out of 7, including the empty count and a count above
    // the total.
    col->addWidget(section("STICKERS · CHECK MARK · TOGGLES · TICKS",
                           row({loose, exact, tilted, checked, new Toggle(false, {}, "off"), new Toggle(true, {}, "on"),
                                new Ticks(7, 3), new Ticks(7, 0), new Ticks(7, 9)})));

    // Each variant copies `plain` and changes one or two fields. The circle changes shape, the
    // ring has a transparent fill, the flat box has no outline and the halo has no drop but a
    // yellow shadow.
    InkBox plain;
    plain.fill = palette::white;
    plain.radius = 12;
    plain.drop = 4;
    InkBox circle = plain;
    circle.circle = true;
    circle.fill = palette::lavender;
    InkBox ring = plain;
    ring.fill = palette::transparent;
    InkBox flat = plain;
    flat.width = 0;
    flat.fill = palette::mint;
    InkBox halo = plain;
    halo.drop = 0;
    halo.shadow = BoxShadow{palette::yellow, {0, 0}, 0, 3};
    col->addWidget(section("INK BOXES: DROP · CIRCLE · RING · NO OUTLINE · HALO",
                           row({new Swatch(plain, {60, 40}), new Swatch(circle, {40, 30}), new Swatch(ring, {60, 40}),
                                new Swatch(flat, {60, 40}), new Swatch(halo, {60, 40})})));

    // Key caps sit 6 px apart, closer than the default row spacing.
    auto *kbds = row({new Kbd(cmdName), new Kbd("T"), new Kbd("⇧"), new Kbd("Enter")}, 6);
    col->addWidget(section("ICONS · KEY CAPS",
                           row({new StrokeIcon(icons::chevronLeft, 18, 3, palette::ink),
                                new StrokeIcon(icons::chevronRight, 24, 2.4, palette::violet), new Sparkle(22),
                                new Flame(32), kbds})));

    QStringList styles;
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(4);
    tl->addWidget(new TextLabel(weekdayName(today.dayOfWeek()) + " " + dayMonthShort(today), t(28, 800)));
    tl->addWidget(new TextLabel(QStringLiteral("eyebrowStyle ") + monthShortName(5).toUpper(), eyebrowStyle()));
    tl->addWidget(new TextLabel("captionStyle · " + l10n().uiLayerTraining() + " · " + grams(2.5) + " g", captionStyle()));
    tl->addWidget(new TextLabel("microStyle " + weekdayLetter(1) + weekdayLetter(2) + weekdayLetter(7), microStyle()));
    tl->addWidget(new TextLabel(number(1234567), numberStyle()));
    QString weights;
    auto *weightRow = new QWidget;
    auto *wl = new QHBoxLayout(weightRow);
    wl->setContentsMargins(0, 0, 0, 0);
    // One label per font weight from 200 to 800, all at 20 px.
    for (int w : {200, 300, 400, 500, 600, 700, 800})
        wl->addWidget(new TextLabel(QString::number(w), t(20, w)));
    wl->addStretch();
    tl->addWidget(weightRow);
    // Fixed at 220 px on one line without wrapping, so the sentence has to end in an ellipsis.
    auto *ellipsis = new TextLabel("A long caption that does not fit its box and ends with an ellipsis", captionStyle());
    ellipsis->setOptions(TextOptions{.maxLines = 1, .wrap = false, .ellipsis = true});
    ellipsis->setFixedWidth(220);
    tl->addWidget(ellipsis);
    col->addWidget(section("TEXT", texts));

    // Hover and press after layout so the faces know their places.
    root->ensurePolished();
    // The root is sized to its layout so the buttons' face rectangles are final when press() reads
    // faceRect().
    root->adjustSize();
    hover(hovered);
    press(pressed);
    return root;
}

} // namespace

// The offscreen platform is set before QApplication exists, because the platform is chosen when it
// is built. Reduced motion keeps the kit pictures still. `today` is read once, so every language
// shows the same dates. For each language the kit sheet, the phone sheet and the editing pictures
// are written in that order.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerAppFonts();
    setReducedMotion(true);
    // The output folder is the first argument, or the current directory if there is none. mkpath
    // creates it, including missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    const QDate today = Clock::system().today();
    for (const char *code : {"en", "de", "ja"}) {
        useLanguage(resolveLanguage(code));
        QWidget *gallery = buildGallery(today);
        gallery->resize(1100, gallery->sizeHint().height());
        gallery->show();
        QCoreApplication::processEvents();
        const QString path = out + "/kit-" + code + ".png";
        gallery->grab().save(path);
        // The phone sheet over a small window.
        QWidget window;
        window.resize(560, 420);
        auto *bg = new Paper;
        bg->setParent(&window);
        bg->setGeometry(window.rect());
        window.show();
        showPhoneSheet(&window, [](PhoneSheet &) {
            auto *s = new Sticker(new TextLabel(weekdayDayMonthShort(QDate::currentDate()), t(20, 800)));
            s->setRadius(20);
            s->setPadding(QMarginsF(24, 60, 24, 60));
            return s;
        });
        QCoreApplication::processEvents();
        window.grab().save(out + "/sheet-" + code + ".png");
        // The gallery is deleted only after the phone sheet is grabbed, then writeEditingGallery
        // runs with the same language still active.
        delete gallery;
        writeEditingGallery(out, code, today);
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
