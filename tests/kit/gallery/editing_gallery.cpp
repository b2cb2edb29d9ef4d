// The editing kit, step kit, sprites and avatars in their states, one PNG
// set per language (called by kit_gallery).

#include "editing_gallery.h"

#include "core/clock.h"
#include "kit/controls/step_kit.h"
#include "kit/motion/motion.h"
#include "kit/pictures/assets.h"
#include "kit/pictures/avatar.h"
#include "kit/pictures/sprite.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/note_area.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace ovrin;

namespace {

// Gives the grabbed pictures an opaque ground: each paint fills the whole widget with
// palette::paper.
class Paper : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::paper); }
};

// A toy food grammar: meal words yellow, amounts peach, kcal and macros muted.
NoteGrammar foodStyle()
{
    // The line rule marks a line as a heading only if it has no space and does not start with a
    // digit. In the sample text "Breakfast" and "Lunch" qualify, but "  1 banana …" does not
    // because it has spaces.
    NoteGrammar g;
    g.line = [](const QString &line) {
        return !line.contains(' ') && !line.front().isDigit() ? std::optional(noteHeading()) : std::nullopt;
    };
    // The rules are checked in order, so the digit test wins over the kcal test. "1", "250ml",
    // "1bowl" and also "105kcal" get noteNumber. "P1", "C27" and "F0" get noteDetail, since they
    // start with P, C or F followed by a digit. "banana" and other words get no style.
    g.word = [](const QString &token) -> std::optional<TextStyle> {
        if (token.front().isDigit())
            return noteNumber();
        if (token.endsWith("kcal") ||
            (token.size() > 1 && QStringLiteral("PCF").contains(token.front()) && token[1].isDigit()))
            return noteDetail();
        return std::nullopt;
    };
    return g;
}

// Stacks a caption in labelStyle 8 px above the body, with no outer margins, so sections line up
// on the root column's own margins.
QWidget *section(const QString &title, QWidget *body)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(new TextLabel(title, labelStyle()));
    l->addWidget(body);
    return w;
}

// The trailing stretch keeps every item at its natural width, packed to the left. `align` sets
// each item's vertical placement within the row.
QWidget *row(std::initializer_list<QWidget *> items, int spacing = 20, Qt::Alignment align = Qt::AlignTop)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *i : items)
        l->addWidget(i, 0, align);
    l->addStretch();
    return w;
}

// The note can save only when `pending` is true, so a draft and a plain note differ in their save
// state. The save and discard actions do nothing. The controllers passed in are locals of
// writeEditingGallery, and every note built from them is deleted with its page before that
// function returns.
TextNote *foodNote(HighlightController *c, bool pending)
{
    TextNote::Parts p;
    p.controller = c;
    p.pending = pending;
    p.canSave = [pending] { return pending; };
    p.onSave = [] {};
    p.onDiscard = [] {};
    p.saveLabel = l10n().foodUpdateMeals();
    p.hint = l10n().foodTextHint();
    p.help = l10n().foodTextHelp();
    return new TextNote(p);
}

// Two days to copy from. Yesterday has a summary line and three meals. The day before has an empty
// summary and no meals, so both a full and a bare choice are drawn. Every loader returns an empty
// string.
std::vector<CopyChoice> choices(const QDate &today)
{
    return {
        {today.addDays(-1), "1 840 kcal", "Oats 50g · Milk 250ml · Chicken salad · Rice 150g · Apple", [] { return QString(); },
         {{"Breakfast", [] { return QString(); }}, {"Lunch", [] { return QString(); }}, {"Dinner", [] { return QString(); }}}},
        {today.addDays(-2), "2 105 kcal", "", [] { return QString(); }, {}},
    };
}

// Events are processed first so pending layout and paint requests are done before the grab. The
// path is printed so the caller's output lists every picture written.
void save(QWidget *w, const QString &path)
{
    QCoreApplication::processEvents();
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

QWidget *stepFrame(const QString &code)
{
    (void)code;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // Three cards: work and eat are selected, train is not. A selected card gets a violet outline
    // and an ink one otherwise, and each card has its own tilt so the three do not sit alike.
    const struct
    {
        QString name, title, line;
        QColor fill;
        bool selected;
        double tilt;
    } kinds[] = {{"work", l10n().onboardingWork(), l10n().onboardingWorkLine(), palette::lavender, true, -1},
                 {"train", l10n().onboardingTrain(), l10n().onboardingTrainLine(), palette::paleOrange, false, 0.8},
                 {"eat", l10n().onboardingEat(), l10n().onboardingEatLine(), palette::paleGreen, true, -0.6}};
    for (const auto &k : kinds) {
        auto *inner = new QWidget;
        auto *l = new QHBoxLayout(inner);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
        l->addWidget(new Sprite(k.name, 60, k.selected), 0, Qt::AlignVCenter);
        auto *texts = new QWidget;
        auto *tl = new QVBoxLayout(texts);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->addWidget(new TextLabel(k.title, t(18, 800)));
        auto *line = new TextLabel(k.line, t(13, 500, palette::muted));
        line->setOptions({Qt::AlignLeft | Qt::AlignTop, 0, true});
        tl->addWidget(line);
        l->addWidget(texts, 1);
        // The card wraps the sprite and the texts. Its style is built per kind: fill, the outline
        // colour chosen by `selected`, 18 corner radius, the tilt and the inner margins.
        col->addWidget(new PickCard(k.selected, {}, inner, {k.fill, k.selected ? palette::violet : palette::ink, 18, k.tilt, QMarginsF(14, 12, 14, 12)}));
    }
    // A stepper row shown under the cards, with an empty action and no extra options.
    col->addWidget(new StepperRow(l10n().goalsWeight(), "72", "kg", nullptr, [] {}, {}));
    // The page is shown as step 1 of 5 with back and skip actions. The second BigKey gets an empty
    // action, unlike the first, so the two keys are drawn from different inputs.
    return new StepFrame({.back = [] {},
                          .progress = std::pair{1, 5},
                          .skip = [] {},
                          .eyebrow = l10n().onboardingPickEyebrow(),
                          .title = l10n().onboardingPickTitle(),
                          .eyebrowColor = palette::violet,
                          .lead = l10n().onboardingPickLead(),
                          .corner = new Sprite("eat", 88, true),
                          .body = body,
                          .actions = {new BigKey(l10n().onboardingThese(), [] {}, palette::violet, palette::white),
                                      new BigKey(l10n().goalsNext(), {}, palette::violet, palette::white),
                                      new TextLink(l10n().goalsWorkItOut(), [] {}, palette::muted, true, false)}});
}

} // namespace

// Animations run on a ManualClock installed in the AnimationDriver, so they move only when this
// function calls clock.advance. Reduced motion is switched off so they animate at all. Both are
// undone at the end, because main runs with reduced motion on and calls this once per language.
void writeEditingGallery(const QString &out, const QString &code, const QDate &today)
{
    // Sprites and entrances are caught mid-animation on a clock of our own.
    ManualClock clock(1'000'000);
    AnimationDriver::instance().setClock(&clock);
    setReducedMotion(false);
    preloadSprites();
    QCoreApplication::processEvents();

    // `drawn` is a copy of sample 04. `photo` is a generated picture with no extension, so the
    // format is named when saving it. The temporary directory and both files live until the
    // function returns, past every grab that uses them.
    QTemporaryDir dir;
    const QString drawn = dir.filePath("avatar.png"), photo = dir.filePath("avatar-photo");
    QFile::copy(assetFile("assets/avatar/samples/04.png"), drawn);
    {
        // A 300×200 gradient with a dark head (an ellipse) and shoulders (a rounded rect) stands
        // in for a portrait.
        QImage img(300, 200, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 300, 200);
        g.setColorAt(0, QColor(0x8EC5FF));
        g.setColorAt(1, QColor(0xFFD6B8));
        p.fillRect(img.rect(), g);
        p.setBrush(QColor(0x3A3550));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(150, 90), 45, 50);
        p.drawRoundedRect(QRectF(80, 140, 140, 90), 40, 40);
        // The painter is ended before save so all drawing is finished on the image before it is
        // written.
        p.end();
        img.save(photo, "JPG");
    }

    auto *root = new Paper;
    auto *col = new QVBoxLayout(root);
    col->setContentsMargins(28, 28, 28, 28);
    col->setSpacing(22);

    // One controller holds the sample meals and another is empty. Each is shared by several notes
    // on the pages below.
    HighlightController text(foodStyle(), QStringLiteral("Breakfast\n  1 banana 105kcal P1 C27 F0\n250ml milk 160kcal P8 C12 F9\nLunch\n1bowl beef noodles 450kcal"));
    HighlightController empty(foodStyle());
    // An open text tab over a pending draft. The copy box beside it builds its CopyBox lazily from
    // the lambda, which captures `today` by reference.
    auto *edit = new QuickBox(QuickTab::text, true, {}, foodNote(&text, true), {});
    edit->setFixedWidth(500);
    auto *copy = new QuickBox(QuickTab::copy, false, {}, foodNote(&empty, false), [&] {
        return new CopyBox(choices(today), l10n().foodCopyHelp(), l10n().foodCopyEmpty());
    });
    copy->setFixedWidth(480);
    col->addWidget(section("QUICK BOX: EDIT (DRAFT) · COPY", row({edit, copy})));

    // The same copy tab, but its CopyBox has no choices, so it shows its empty text.
    auto *none = new QuickBox(QuickTab::copy, false, {}, foodNote(&empty, false), [&] {
        return new CopyBox({}, l10n().foodCopyHelp(), l10n().foodCopyEmpty());
    });
    none->setFixedWidth(480);
    auto *plainNote = foodNote(&empty, false);
    plainNote->setFixedWidth(480);
    col->addWidget(section("COPY BOX WITHOUT CHOICES · EMPTY NOTE", row({none, plainNote})));

    // The key is passed through waiting(true, …) so the row shows it in its waiting state next to
    // the two QuickButtons and Thinking.
    auto *busyKey = new BigKey(l10n().onboardingThese(), [] {}, palette::yellow, palette::ink);
    busyKey->setFixedWidth(220);
    col->addWidget(section("QUICK BUTTON · DIRTY · THINKING · WAITING",
                           row({new QuickButton({}, false), new QuickButton({}, true), new Thinking, waiting(true, busyKey)},
                               24, Qt::AlignVCenter)));

    // Four sprites built with the flag true, then `still` with it false and a third one wrapped in
    // pop(…, 300). All are 120 px, so the frames can be compared side by side.
    std::vector<Sprite *> sprites;
    for (const char *n : {"ovrin", "work", "eat", "train"})
        sprites.push_back(new Sprite(n, 120, true));
    auto *still = new Sprite("ovrin", 120, false);
    auto *popping = pop(new Sprite("ovrin", 120, false), 300);
    col->addWidget(section("SPRITES MID-ANIMATION · STOPPED · POPPING IN",
                           row({sprites[0], sprites[1], sprites[2], sprites[3], still, popping}, 16)));

    // The three avatars reach three different states. `drawnAvatar` has an existing drawing.
    // `waitingAvatar` points at a drawing that does not exist but has a photo. `character` has
    // neither, so it falls back to the bundled default-f figure.
    auto *drawnAvatar = new Avatar("assets/avatar/default.png", 84, drawn, photo);
    auto *waitingAvatar = new Avatar("assets/avatar/default.png", 84, dir.filePath("gone.png"), photo);
    auto *character = new Avatar("assets/avatar/default-f.png", 84, {}, {});
    auto *samples = new QWidget;
    auto *sl = new QHBoxLayout(samples);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(6);
    // The `arg(i, 2, 10, '0')` call pads to two digits, so the paths run from samples/01.png to
    // samples/10.png.
    for (int i = 1; i <= 10; ++i)
        sl->addWidget(new Avatar(QStringLiteral("assets/avatar/samples/%1.png").arg(i, 2, 10, QLatin1Char('0')), 52));
    col->addWidget(section("AVATARS: DRAWN · WAITING PHOTO · DEFAULT · PICKER · SAMPLES",
                           row({drawnAvatar, waitingAvatar, character, new DefaultAvatarPicker("f", {}), samples}, 20,
                               Qt::AlignBottom)));

    // The width is fixed at 1100 while the height comes from the layout, so the picture is exactly
    // as tall as its content.
    root->resize(1100, root->sizeHint().height());
    root->show();
    QCoreApplication::processEvents();
    // Different sprites at different frames; the pop a little into its entrance.
    clock.advance(16);
    clock.advance(140);
    for (int i = 0; i < 4; ++i)
        clock.advance(40 + 30 * i);
    save(root, out + "/editing-" + code + ".png");
    delete root;

    // Each width gets a fresh page of height 820. Advancing 500 lets the step frame's entrance run
    // before the grab, and the page is deleted before the next width.
    for (const auto &[name, width] : {std::pair{"wide", 1200}, std::pair{"narrow", 420}}) {
        auto *page = new Paper;
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(stepFrame(code));
        page->resize(width, 820);
        page->show();
        QCoreApplication::processEvents();
        clock.advance(500);
        save(page, out + "/step-" + name + "-" + code + ".png");
        delete page;
    }

    // The large editor from a wide and from a compact window, and the note sheet.
    for (const auto &[name, width] : {std::pair{"large-wide", 1000}, std::pair{"large-compact", 560}}) {
        // For each width, the note is placed with a 20 px margin on every side (width − 40 wide,
        // 360 tall). enlarge is called only after the window is shown, and the grab comes 300
        // units later.
        auto *window = new Paper;
        window->resize(width, 760);
        auto *note = foodNote(&text, true);
        note->setParent(window);
        note->setGeometry(20, 20, width - 40, 360);
        window->show();
        note->enlarge();
        QCoreApplication::processEvents();
        clock.advance(300);
        save(window, out + "/" + name + "-" + code + ".png");
        delete window;
    }
    {
        auto *window = new Paper;
        window->resize(900, 760);
        window->show();
        // The overlay covers the whole window and builds its QuickBox lazily. It is grabbed twice:
        // 90 units after open, while still rising, and 2000 units later, when settled.
        auto *overlay = new QuickOverlay(new Paper, [&] {
            return new QuickBox(QuickTab::text, true, {}, foodNote(&text, true), {});
        }, {}, false, window);
        overlay->setGeometry(window->rect());
        overlay->show();
        overlay->open();
        QCoreApplication::processEvents();
        clock.advance(90);
        save(window, out + "/note-sheet-rising-" + code + ".png");
        clock.advance(2000);
        save(window, out + "/note-sheet-" + code + ".png");
        delete window;
    }
    // Puts back the system clock and the reduced motion that main set, so the next language's kit
    // pictures are drawn still again.
    AnimationDriver::instance().setClock(nullptr);
    setReducedMotion(true);
}
