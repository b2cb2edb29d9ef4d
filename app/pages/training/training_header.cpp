/*
 * Builds the training page's head pieces and its empty-day note. The date tile passes the store,
 * navigation, kcal goal and training layer to a DayTile, and the sets pill wraps a one-line label
 * in a sticker. While editing, TimePill swaps its press for a number field and a unit label. A tap
 * starts the edit, Return or losing focus confirms through timePillResult, and Escape drops it, so
 * onSet hears only a real change. EmptyNote lays its wrapped text above a centred label-and-switch
 * row inside a dashed outline, and veils that row while no rest callback is set.
 */
#include "pages/training/training_header.h"

#include "planner/day_tile.h"

#include "journal/settings/settings.h"
#include "kit/controls/press.h"
#include "kit/controls/toggle.h"
#include "kit/palette.h"
#include "kit/pictures/date_sticker.h"
#include "kit/pictures/sticker.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/drop_face.h"
#include "pages/training/exercise_parts.h"
#include "pages/training/training_rules.h"
#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace ovrin {

namespace {

const QColor trainingOrange = palette::orange;

} // namespace

QWidget *trainingDateTile(ShellContext &context, const QDate &date)
{
    (void)date; // the tile follows Nav's date itself
    return new DayTile(context.store, context.nav, context.settings.kcalGoal, Layer::training, trainingOrange, -5);
}

QWidget *setsPill(int done, int total)
{
    auto *label = new TextLabel(l10n().trainingSetsDone(done, total), t(17, 800));
    label->setOptions({.wrap = false});
    auto *card = new Sticker(label);
    card->setPadding(QMarginsF(12, 6, 12, 6));
    card->setRadius(14);
    card->setDrop(3);
    return card;
}

TimePill::TimePill(std::optional<qint64> m, bool o, std::function<void(std::optional<qint64>)> set, QWidget *parent)
    : QWidget(parent), minutes(m), own(o), onSet(std::move(set))
{
    // With no minutes the pill invites adding a time in muted ink; with minutes it shows them in
    // ink.
    const QString text = minutes ? l10n().trainingMinutes(QString::number(*minutes)) : l10n().trainingAddTime();
    auto *label = new TextLabel(text, t(17, 800, minutes ? palette::ink : palette::muted));
    label->setOptions({.wrap = false});
    key = new Press(label, [this] { startEdit(); }, this);
    // An own time fills orange and a summed or unset one stays white; the tooltip names which of
    // the three cases holds.
    key->setFill(own ? trainingOrange : palette::white);
    key->setRadius(14);
    key->setPadding(QMarginsF(12, 6, 12, 6));
    key->setTooltip(own ? l10n().trainingTimeOwn() : minutes ? l10n().trainingTimeSummed() : l10n().trainingTimeUnset());
    edit = new NumberEdit(false, 3, this);
    edit->setPlaceholderText(u"0"_qs);
    edit->setFont(t(17, 800).font());
    edit->setStyleSheet(u"QLineEdit { background: transparent; color: %1; border: none; }"_qs.arg(palette::ink.name()));
    edit->hide();
    // Return and Enter confirm and Escape cancels, each reported as handled by returning true;
    // every other key returns false.
    edit->onKey = [this](QKeyEvent *e) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            finish();
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        return false;
    };
    // Losing focus confirms only while still editing, so focus lost after finish or cancel writes
    // nothing.
    edit->onFocus = [this](bool on) {
        if (!on && isEditing)
            finish();
    };
    unit = new TextLabel(u" "_qs + l10n().trainingMinutesUnit(), t(17, 800), this);
    unit->setOptions({.wrap = false});
    unit->hide();
    setFixedSize(sizeHint());
}

QSize TimePill::sizeHint() const
{
    const QSize k = key->sizeHint();
    // The edit layout is 12 padding, a 44-wide field, the unit's width and 12 padding, 40 high.
    // The hint is the larger of this and the press, so the fixed size fits both modes.
    const QSize e(12 + 44 + unit->sizeHint().width() + 12, 40);
    return k.expandedTo(e);
}

void TimePill::startEdit()
{
    edit->setText(minutes ? QString::number(*minutes) : QString());
    edit->selectAll();
    isEditing = true;
    key->hide();
    edit->show();
    unit->show();
    update();
    // Focus is given on the next turn of the event loop, after the field is shown; because the
    // field is the context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, edit, [e = edit] { e->setFocus(Qt::OtherFocusReason); });
}

void TimePill::finish()
{
    // isEditing is cleared before the field hides, so a focus loss caused by hiding it cannot
    // confirm a second time.
    if (!isEditing)
        return;
    isEditing = false;
    // Empty means the typed value equals the shown one. An inner none means clear: with 25 shown,
    // typing 0, blanks or non-numeric text removes the time.
    const auto write = timePillResult(edit->text(), minutes);
    edit->hide();
    unit->hide();
    key->show();
    update();
    if (write && onSet) {
        // The callback is copied first so it stays alive even if running it replaces onSet or
        // destroys this pill.
        const auto run = onSet;
        run(*write);
    }
}

// Unlike finish, nothing is written. The typed text stays in the field until the next startEdit
// replaces it.
void TimePill::cancel()
{
    isEditing = false;
    edit->hide();
    unit->hide();
    key->show();
    update();
}

void TimePill::resizeEvent(QResizeEvent *)
{
    key->setGeometry(0, 0, key->sizeHint().width(), key->sizeHint().height());
    // The field sits at 12 to 56 and the unit starts at 56, the same 12 and 44 that sizeHint
    // reserves.
    edit->setGeometry(12, 6, 44, 26);
    unit->setGeometry(56, 6, unit->sizeHint().width(), 26);
}

void TimePill::paintEvent(QPaintEvent *)
{
    // At rest the press paints itself. Only the edit mode draws the orange face behind the field,
    // inset 1 at the top and sides and 4 at the bottom.
    if (!isEditing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -4);
    paintDropFace(p, r, 3, 14, trainingOrange);
}

EmptyNote::EmptyNote(const QString &text, bool rest, std::function<void(bool)> onRest, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Preferred, parent)
{
    label = new TextLabel(text, t(15, 600, palette::muted), this);
    label->setOptions({.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = true});
    row = new QWidget(this);
    switchLabel = new TextLabel(l10n().trainingRestSwitch(), t(15, 800), row);
    switchLabel->setOptions({.wrap = false});
    // The toggle looks up this->onRest when tapped, so a later setOnRest takes effect without
    // rebuilding the toggle. A tap with no callback does nothing.
    toggle = new Toggle(rest, [this](bool v) {
        if (this->onRest)
            this->onRest(v);
    }, l10n().trainingRestSwitch(), row);
    // The label is centred vertically against the toggle with a gap of 10, and the row is fixed to
    // fit both exactly.
    const QSize ls = switchLabel->sizeHint(), ts = toggle->sizeHint();
    switchLabel->setGeometry(0, (ts.height() - ls.height()) / 2, ls.width(), ls.height());
    toggle->setGeometry(ls.width() + 10, 0, ts.width(), ts.height());
    row->setFixedSize(ls.width() + 10 + ts.width(), ts.height());
    // Routing through setOnRest sets up the veil and the mouse block for the first callback as
    // well.
    setOnRest(std::move(onRest));
}

void EmptyNote::setOnRest(std::function<void(bool)> rest)
{
    onRest = std::move(rest);
    const bool enabled = bool(onRest);
    // The veil is made the first time the callback is missing and kept afterwards. Later calls
    // only set its strength to 0 or 0.5 and raise it above the row's other children.
    if (!veil && !enabled)
        // Half faded over the page's paper, inside the dashed outline.
        veil = new Veil(row, palette::paper, 0);
    if (veil) {
        veil->setStrength(enabled ? 0 : 0.5);
        veil->raise();
    }
    // Without a callback the row lets mouse events pass through, so the toggle cannot be clicked.
    row->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

const QString &EmptyNote::text() const
{
    return label->text();
}

QSize EmptyNote::sizeHint() const
{
    return QSize(480, heightForWidth(480));
}

double EmptyNote::arrange(int width, bool apply) const
{
    // There is 28 of padding on each side: a width of 480 leaves 424 for the text, and a width
    // under 56 leaves 0. The same height sum is returned whether or not apply places the children.
    const double inner = std::max(0.0, width - 56.0);
    const int h = label->heightForWidth(int(inner));
    if (apply) {
        label->setGeometry(28, 28, int(inner), h);
        row->move(int((width - row->width()) / 2), 28 + h + 18);
    }
    return 28 + h + 18 + row->height() + 28;
}

void EmptyNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDashed(p, QRectF(rect()), palette::faded, 24, 2, 6, 5);
}

} // namespace ovrin
