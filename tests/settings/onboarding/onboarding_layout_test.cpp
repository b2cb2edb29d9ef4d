#include "journal/settings/settings.h"
#include "kit/controls/press.h"
#include "kit/controls/step_kit.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/onboarding/onboarding.h"
#include "shell/caption_bar.h"
#include "support/widgets.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <typeinfo>

using namespace ovrin;
using S = OnboardingStep;

namespace {

// Where a label's text is painted: its measured block, aligned in its box.
QRect textRect(const TextLabel *l)
{
    const QRect box = l->contentsRect();
    const QSizeF s = measureText(l->text(), l->style(), box.width(), l->options());
    const Qt::Alignment a = l->options().align;
    double x = box.left(), y = box.top();
    if (a & Qt::AlignHCenter)
        x += (box.width() - s.width()) / 2;
    else if (a & Qt::AlignRight)
        x += box.width() - s.width();
    if (a & Qt::AlignVCenter)
        y += (box.height() - s.height()) / 2;
    else if (a & Qt::AlignBottom)
        y += box.height() - s.height();
    return QRectF(x, y, s.width(), s.height()).toAlignedRect();
}

// The part of `r` (in w's coordinates) that its ancestors up to `top` let be
// seen, in top's coordinates; empty when hidden.
QRect seen(const QWidget *w, QRect r, const QWidget *top)
{
    for (const QWidget *up = w; up && up != top; up = up->parentWidget()) {
        r = r.intersected(up->rect());
        r.translate(up->pos());
    }
    return r.intersected(top->rect());
}

// Whether `a` is painted above `b`: at their nearest common ancestor, a's
// branch comes later in the stacking order.
bool above(const QWidget *a, const QWidget *b)
{
    for (const QWidget *x = a; x; x = x->parentWidget()) {
        for (const QWidget *y = b; y; y = y->parentWidget()) {
            if (x->parentWidget() && x->parentWidget() == y->parentWidget() && x != y) {
                const QObjectList &order = x->parentWidget()->children();
                return order.indexOf(x) > order.indexOf(y);
            }
        }
    }
    return false;
}

bool shown(const QWidget *w, const QWidget *top) { return w->isVisibleTo(top) && !w->size().isEmpty(); }

// Widgets that paint something of their own: the kit's pressable boxes and
// every visible leaf that is more than a bare container.
std::vector<QWidget *> elements(QWidget *page)
{
    std::vector<QWidget *> out;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!shown(w, page) || typeid(*w) == typeid(QWidget))
            continue;
        bool leaf = true;
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            leaf = leaf && !shown(c, page);
        if (leaf || dynamic_cast<Press *>(w))
            out.push_back(w);
    }
    return out;
}

// Every fault of the page's layout: text under another element, cut off by
// its own box or cut short with "…", a scroll bar in the platform's look, keys
// cut by what holds them.
std::vector<std::string> faults(QWidget *page, const QRect &captionButtons)
{
    std::vector<std::string> out;
    const std::vector<QWidget *> all = elements(page);
    const auto name = [](const QWidget *w) {
        if (auto *l = dynamic_cast<const TextLabel *>(w))
            return "\"" + l->text().toStdString() + "\"";
        if (!w->accessibleName().isEmpty())
            return "\"" + w->accessibleName().toStdString() + "\"";
        return std::string(typeid(*w).name());
    };
    for (QWidget *label : page->findChildren<QWidget *>()) {
        if (!shown(label, page))
            continue;
        QRect text;
        if (auto *l = dynamic_cast<TextLabel *>(label); l && !l->text().trimmed().isEmpty()) {
            text = textRect(l);
            if (text.height() > l->contentsRect().height() + 1)
                out.push_back(name(l) + " is cut off by its own box");
            const QStringList lines = textLines(l->text(), l->style(), l->contentsRect().width(), l->options());
            if (!l->text().contains(QChar(0x2026)) && !lines.isEmpty() && lines.last().endsWith(QChar(0x2026)))
                out.push_back(name(l) + " ends in an ellipsis");
        } else if (dynamic_cast<TextLink *>(label)) {
            text = label->rect();
        } else {
            continue;
        }
        const QRect at = seen(label, text, page);
        if (at.isEmpty())
            continue;
        if (at.intersects(captionButtons))
            out.push_back(name(label) + " lies under the caption bar's buttons");
        for (QWidget *e : all) {
            if (e == label || e->isAncestorOf(label) || label->isAncestorOf(e) || !above(e, label))
                continue;
            // The frame a box draws over its own content (a sticker's outline).
            if (e->testAttribute(Qt::WA_TransparentForMouseEvents) && e->parentWidget()->isAncestorOf(label))
                continue;
            const QRect other = seen(e, dynamic_cast<TextLabel *>(e) ? textRect(static_cast<TextLabel *>(e)) : e->rect(), page);
            if (at.intersects(other))
                out.push_back(name(label) + " lies under " + name(e));
        }
    }
    // A scroll bar, where the content is taller than its view, is the app's
    // own: no neutral grey of the platform's bar in it.
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        QScrollBar *bar = area->verticalScrollBar();
        if (!shown(area, page) || !bar->isVisibleTo(page))
            continue;
        if (ovrin::test::platformGreyPixels(bar) > 0)
            out.push_back("a scroll bar in the platform's grey shows");
    }
    // A key is whole: nothing but a scrolling view clips it.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!dynamic_cast<Press *>(w) || !shown(w, page))
            continue;
        QRect r = w->rect();
        for (const QWidget *up = w; up && up != page; up = up->parentWidget()) {
            const QWidget *holder = up->parentWidget();
            r.translate(up->pos());
            if (!holder || (holder->parentWidget() && dynamic_cast<const QAbstractScrollArea *>(holder->parentWidget())))
                continue;
            if (!holder->rect().contains(r)) {
                out.push_back("a key " + name(w) + " is cut by " + name(holder));
                break;
            }
        }
    }
    return out;
}

struct Visit
{
    S step;
    bool written;
};

} // namespace

// Every step in every language at the usual window and at the smallest one:
// no text sits under another element or ends in "…", no key is cut off, and
// a scroll bar, where one is needed, is drawn in the app's look.
TEST(OnboardingLayout, NoTextUnderAnotherElementInAnyLanguage)
{
    setReducedMotion(true);
    const std::vector<Visit> visits{{S::hello, false}, {S::pick, false}, {S::demo, false}, {S::demo, true},
                                    {S::body, false},  {S::aim, false},  {S::you, false},  {S::photo, false},
                                    {S::account, false}, {S::done, false}};
    const Language before = language();
    for (const Language &lang : languages()) {
        useLanguage(lang);
        for (const QSize size : {QSize(1280, 860), QSize(900, 600)}) {
            QTemporaryDir dir;
            auto settings = Settings::at(dir.filePath("settings.json"));
            OnboardingServices services;
            services.signedIn = [] { return false; };
            services.today = [] { return QDate(2026, 12, 19); };
            Onboarding view(*settings, services, [](bool) {});
            view.resize(size);
            view.show();
            const QRect captionButtons(size.width() - 3 * CaptionBar::buttonWidth, 0, 3 * CaptionBar::buttonWidth,
                                       CaptionBar::height);
            for (const Visit &v : visits) {
                view.flow().go(v.step);
                if (v.written)
                    view.flow().writeOrNext();
                test::settleEvents(3);
                view.settle();
                QCoreApplication::processEvents();
                ASSERT_EQ(view.flow().step(), v.step);
                for (const std::string &f : faults(view.page(), captionButtons))
                    ADD_FAILURE() << lang.code.toStdString() << " " << size.width() << "×" << size.height() << " "
                                  << stepName(v.step).toStdString() << (v.written ? " (written)" : "") << ": " << f;
            }
        }
    }
    useLanguage(before);
    setReducedMotion(false);
}
