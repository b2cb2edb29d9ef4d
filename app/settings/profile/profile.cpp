/*
 * A settings panel that shows the avatar, the name, the sync badge and either the sign-in controls
 * or the account details, all drawn from a ProfileModel. Each model change queues one rebuild.
 * rebuild() makes a fresh content widget, puts it into the SettingsPanel at index 0, moves the
 * focus across from the old content and announces error labels that are new. The name editor and
 * the server field live as long as the panel and are reparented into each new build, so typed text
 * and focus survive. The avatar menu is an overlay on the window and is refilled on every rebuild
 * while it is open.
 */
#include "profile.h"

#include "account_details.h"
#include "avatar_crop.h"
#include "journal/sync/server_address.h"
#include "kit/control_keys.h"
#include "kit/controls/big_button.h"
#include "kit/controls/clickable.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/palette.h"
#include "kit/pictures/avatar.h"
#include "kit/pictures/sticker.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "profile_model.h"
#include "profile_parts.h"
#include "settings/provider_setup.h"
#include "settings/settings_layout.h"
#include "settings/settings_page_parts.h"
#include "sign_in_wait.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// Measures of the avatar menu card: the content width before the card's bleed, the offset from the
// avatar picture's bottom-left corner, the corner radius, the drop shadow and the inner padding.
constexpr int menuWidth = 300;
constexpr QPoint menuShift(-6, 8);
constexpr double menuRadius = 18;
constexpr double menuDrop = 4;
constexpr int menuInside = 8;

// Made without a parent; the layout it is added to takes it.
TextLabel *wrapped(const QString &s, const TextStyle &style)
{
    auto *label = new TextLabel(s, style);
    label->setOptions({.wrap = true});
    return label;
}

// Set like the note under the AI key's field.
TextLabel *keyringNote(const QString &s)
{
    return wrapped(s, t(12.5, 500, palette::muted));
}

// Forwards a tap on its child; for screen readers a button with a name.
class TapArea : public Clickable
{
public:
    // The child ignores the mouse, so every press lands on this Clickable and runs onTap.
    TapArea(QWidget *child, const QString &name, std::function<void()> onTap) : Clickable(std::move(onTap))
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::IBeamCursor);
        setAccessibleName(name);
        announceAsButton(this);
    }
};

// A column whose height follows its width, for cards that ask their content.
class Column : public QWidget
{
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
    }
};

// The avatar menu: a card over the window; a press outside it or Escape
// closes it. It holds the keyboard while open, its rows moved through by
// Tab or the arrows, and gives the focus back to what opened it.
class AvatarMenu : public QWidget
{
public:
    // The opener is read at construction, before this menu takes the focus, so that hideEvent can
    // give the focus back to it.
    AvatarMenu(QWidget *window, std::function<void()> onClose)
        : QWidget(window), closed(std::move(onClose)), opener(Clickable::focused())
    {
        // The overlay covers the whole window but paints nothing of its own; only the card is
        // visible.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        body = new Column;
        column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        card = new Sticker(body, this);
        card->setFill(palette::white);
        card->setBorder(palette::ink);
        card->setDropColor(palette::ink);
        card->setOutlineWidth(theme::outline);
        card->setDrop(menuDrop);
        card->setRadius(menuRadius);
        card->setPadding({menuInside, menuInside, menuInside, menuInside});
        Clickable::markKeyGroup(body);
        // The window's resizes keep the overlay covering it, and the body's layout requests move
        // the card again when rows change.
        window->installEventFilter(this);
        body->installEventFilter(this);
        // Covering the whole window is what lets mousePressEvent see presses outside the card.
        setGeometry(window->rect());
    }

    QVBoxLayout *rows() const { return column; }
    QWidget *cardWidget() const { return card; }

    // The card is widened by its bleed and shifted up and left by it, so that its content is
    // menuWidth wide and starts at the anchor. With a bleed of 2 on the left and 6 on the right,
    // the card is 308 wide and begins 2 px left of the anchor.
    void place(QPoint anchor)
    {
        at = anchor;
        const QMarginsF bleed = card->bleed();
        const int w = menuWidth + int(bleed.left() + bleed.right());
        const int h = card->heightForWidth(w);
        card->setGeometry(at.x() - int(bleed.left()), at.y() - int(bleed.top()), w, h);
    }

    // Rows leave the layout at once, but their widgets are deleted later by the event loop.
    void clear()
    {
        while (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    }

protected:
    // Presses inside the card go to its rows; only a press on the bare overlay closes the menu.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (!card->geometry().contains(e->position().toPoint()))
            closed();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            closed();
        else
            QWidget::keyPressEvent(e);
    }
    // Tab stays inside the menu while cycleFocusWithin can move it; otherwise the normal chain is
    // used.
    bool focusNextPrevChild(bool next) override
    {
        return cycleFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
    }
    void showEvent(QShowEvent *) override { cycleFocusWithin(this, true); }
    // The focus goes back to the opener only when it is still in the menu or nowhere, so a focus
    // placed elsewhere is not taken away.
    void hideEvent(QHideEvent *) override
    {
        if (opener && hasFocusInside())
            opener->setFocus(Qt::OtherFocusReason);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (watched == body && e->type() == QEvent::LayoutRequest)
            place(at);
        return QWidget::eventFilter(watched, e);
    }

private:
    // No focus widget at all also counts as inside.
    bool hasFocusInside() const
    {
        QWidget *f = QApplication::focusWidget();
        return !f || f == this || isAncestorOf(f);
    }

    std::function<void()> closed;
    QPointer<QWidget> opener;
    QWidget *body;
    QVBoxLayout *column;
    Sticker *card;
    QPoint at;
};

} // namespace

// Changes from the model only queue a rebuild; the first build runs here, after the editor and the
// server field exist, because rebuild() reparents both.
ProfilePanel::ProfilePanel(Settings &settings, Sync &sync, Clock &clock, QWidget *parent)
    : QWidget(parent), state(std::make_unique<ProfileModel>(settings, sync, clock))
{
    // Laid out by hand: a layout would hide the card's height-for-width from the page.
    panel = new SettingsPanel({}, this);
    // Height-for-width, so the page asks heightForWidth rather than trusting a fixed height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    editor = new QLineEdit(this);
    editor->hide();
    editor->setFrame(false);
    editor->setPlaceholderText(l10n().settingsYourName());
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, palette::transparent);
    pal.setColor(QPalette::Text, palette::ink);
    pal.setColor(QPalette::PlaceholderText, palette::faded);
    editor->setPalette(pal);
    // The filter on the editor ends the edit when the editor loses focus.
    editor->installEventFilter(this);
    // Enter only drops the focus; the FocusOut that the filter then sees saves the name.
    connect(editor, &QLineEdit::returnPressed, editor, [this] { editor->clearFocus(); });

    makeServerField();

    connect(state.get(), &Notifier::changed, this, [this] { schedule(); });
    rebuild();
}

// The menu's parent is the window, not this panel, so the panel must delete it. The QPointer is
// null when the menu is already gone.
ProfilePanel::~ProfilePanel()
{
    if (menuOverlay)
        delete menuOverlay;
}

// The height the content needs at a nominal width of 600.
QSize ProfilePanel::sizeHint() const
{
    return {600, heightForWidth(600)};
}

int ProfilePanel::heightForWidth(int w) const
{
    return panel->heightForWidth(w);
}

// Enter in the address field starts a sign-in unless one is already running.
void ProfilePanel::makeServerField()
{
    // Kept across builds like the name editor, so what is typed and the focus
    // survive; the text itself lives in the model.
    ProfileModel *pm = state.get();
    server = new SetupField(l10n().settingsServerAddress(), pm->serverDraft(),
                            [pm](const QString &text) { pm->setServerDraft(text); }, QString::fromLatin1(ServerAddress::kExample), QString(), false, this);
    server->useTextFace();
    server->hide();
    connect(server->box()->edit(), &QLineEdit::returnPressed, this, [pm] {
        if (!pm->busy())
            pm->signIn();
    });
}

// The pending flag folds every change within one turn into a single rebuild; rebuild() clears it.
void ProfilePanel::schedule()
{
    if (pending)
        return;
    pending = true;
    // Deferred: the change may come from a button of the content being replaced.
    QMetaObject::invokeMethod(this, [this] { rebuildNow(); }, Qt::QueuedConnection);
}

// Builds at once. A rebuild that is already queued still runs afterwards, because rebuild() has
// cleared pending.
void ProfilePanel::rebuildNow()
{
    rebuild();
}

// A rebuild happens only when the width crosses wideFrom: going from 600 to 500 rebuilds, going
// from 600 to 560 does not.
void ProfilePanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    panel->setGeometry(rect());
    if (wide() != builtWide)
        schedule();
}

// The server field is made again for the new language. Its text comes back from the model's draft,
// so nothing typed is lost.
void ProfilePanel::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange) {
        editor->setPlaceholderText(l10n().settingsYourName());
        delete server;
        makeServerField();
        schedule();
    }
    QWidget::changeEvent(e);
}

// While rebuilding, the editor is hidden and reparented, which can take its focus away; that focus
// loss must not count as finishing the edit.
bool ProfilePanel::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == editor && e->type() == QEvent::FocusOut && editing && !rebuilding)
        nameDone();
    // A press anywhere but in the field ends the editing, as Enter does.
    if (editing && e->type() == QEvent::MouseButtonPress && watched->isWidgetType() && watched != editor
        && !editor->isAncestorOf(static_cast<QWidget *>(watched)))
        editor->clearFocus();
    return QWidget::eventFilter(watched, e);
}

void ProfilePanel::rebuild()
{
    pending = false;
    builtWide = wide();
    rebuilding = true;
    ProfileModel &m = *state;
    // The editor and the server field go back to this panel before the old content is deleted;
    // left inside it, they would be deleted with it.
    editor->setParent(this); // kept across builds, so typing and focus survive
    editor->setVisible(false);
    // Read before hiding, because hiding the field drops its focus.
    const bool serverFocus = server->box()->edit()->hasFocus();
    server->setParent(this);
    server->setVisible(false);
    QPointer<QWidget> old = content;
    // On the first build nothing is announced, since no error is new to the reader.
    const bool first = !old;

    content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SettingsPanel::spacing);
    column->addWidget(topRow());

    if (m.drawing()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new Thinking, 0, Qt::AlignVCenter);
        row->addWidget(wrapped(l10n().settingsDrawing(), t(14)), 1, Qt::AlignVCenter);
        column->addLayout(row);
    }
    if (m.avatarError())
        column->addWidget(wrapped(*m.avatarError(), t(13, 600, palette::brown)));
    if (m.signedIn()) {
        if (const auto note = m.signInNote())
            column->addWidget(keyringNote(*note));
        column->addWidget(new Rule(2));
        QString counts;
        // Each list that has loaded adds its own " · " part; counts stays empty until then.
        if (m.devices())
            counts += QStringLiteral(" · ") + l10n().settingsDeviceCount(int(m.devices()->size()));
        // A server of the person's own connects no chatbots: a count of none would only puzzle.
        if (m.chatbots() && !m.asksForServer())
            counts += QStringLiteral(" · ") + l10n().settingsChatbotCount(int(m.chatbots()->size()));
        ProfileModel *pm = &m;
        column->addWidget(new DisclosureRow(counts, m.detailsOpen(), [pm] { pm->toggleDetails(); }));
        if (m.detailsOpen())
            column->addWidget(new AccountDetails(m, builtWide));
    } else {
        column->addWidget(signInRow());
    }
    if (m.message() && !m.messageIsError())
        column->addWidget(wrapped(*m.message(), t(13, 600, palette::darkGreen)));
    if (const auto error = m.errorLine()) {
        TextLabel *errorLabel = wrapped(*error, t(13, 600, palette::brown));
        errorLabel->setObjectName(QStringLiteral("error"));
        column->addWidget(errorLabel);
    }
    if (const auto hint = m.errorHint())
        column->addWidget(wrapped(*hint, t(13, 500, palette::muted)));

    // The content sits at index 0 of the SettingsPanel.
    panel->insert(0, content);
    // Shown now, not on the layout's next turn: a content not yet shown
    // measures as empty, and the page would lay the panel out as a bare card.
    content->show();
    if (old) {
        // The key that was pressed (the Account row, "Use this account") hands
        // the focus to what stands in its place.
        carryFocus(old, content);
        // The old content is deleted only after carryFocus has moved the focus out of it.
        delete old;
    }
    // An error that has just come (a sign-in that failed, a browser that did
    // not open) is heard where the keyboard is, not only seen.
    QStringList errors;
    // Only the label built from errorLine() is named "error". It is announced when it was not
    // shown by the last build, and the list is replaced each time, so an error that goes away and
    // comes back is announced again.
    for (TextLabel *label : content->findChildren<TextLabel *>())
        if (label->objectName() == QLatin1String("error")) {
            errors << label->text();
            if (!first && !toldErrors.contains(label->text()))
                announceAlert(label);
        }
    toldErrors = errors;
    // An open menu is refilled, so its rows follow the new state.
    if (menuOverlay)
        fillMenu();
    // Heights are cached up the chain; the new content may be taller or shorter.
    content->updateGeometry();
    panel->updateGeometry();
    panel->setGeometry(rect());
    updateGeometry();
    rebuilding = false;
    // The editor was placed in the new identity block by identity(). The server field gets its
    // focus back only if this build still shows it.
    if (editing)
        editor->setFocus();
    else if (serverFocus && server->isVisible())
        server->box()->edit()->setFocus();
}

// The avatar button is made anew on each build; its tap is off while a drawing runs.
QWidget *ProfilePanel::topRow()
{
    ProfileModel &m = *state;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    avatar = new AvatarButton(m.settings().defaultAvatarAsset(), m.settings().avatar(), m.settings().avatarPhoto(),
                              [this] { toggleMenu(); });
    avatar->setEnabledTap(!m.drawing());
    line->addWidget(avatar, 0, Qt::AlignVCenter);
    line->addSpacing(20);
    line->addWidget(identity(), 1, Qt::AlignVCenter);
    if (m.signedIn() && builtWide) {
        line->addSpacing(12);
        ProfileModel *pm = &m;
        // Only when signed in and wide. While a sync runs, the button gets an empty action.
        line->addWidget(panelButton(l10n().settingsSyncNow(), m.sync().state() == SyncState::syncing
                                                                   ? std::function<void()>{}
                                                                   : std::function<void()>([pm] { pm->syncNow(); })),
                        0, Qt::AlignVCenter);
    }
    return row;
}

// Signed out, this shows the sign-in title and lead. Signed in, it shows the name, as the editor
// or as a tappable label, and then the sync badge.
QWidget *ProfilePanel::identity()
{
    ProfileModel &m = *state;
    const bool small = compact(this);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m.signedIn()) {
        column->addWidget(wrapped(l10n().settingsSignInTitle(), small ? t(21, 800) : settingsH2()));
        column->addSpacing(6);
        column->addWidget(wrapped(m.signInLead(small), t(14, 400, palette::muted)));
        return block;
    }
    const TextStyle nameStyle = t(small ? 21 : 24, 800);
    if (editing) {
        editor->setFont(nameStyle.font());
        editor->setFixedHeight(int(nameStyle.lineHeight()));
        editor->setParent(block);
        column->addWidget(editor);
        editor->show();
    } else {
        auto *name = new TextLabel(m.name(), nameStyle);
        name->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
        // An Ignored width lets a long name be cut with an ellipsis rather than widen the row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setMinimumHeight(int(nameStyle.lineHeight()));
        column->addWidget(new TapArea(name, l10n().settingsYourNameLabel(m.name()), [this] { editName(); }));
    }
    column->addSpacing(8);
    const BadgeLook look = syncBadge(m.sync().state(), m.sync().lastSync());
    column->addWidget(new SettingsBadge(look.text, look.fill, look.ink), 0, Qt::AlignLeft);
    return block;
}

QWidget *ProfilePanel::signInRow()
{
    ProfileModel &m = *state;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    const bool busy = m.busy();
    const std::optional<QString> question = m.accountQuestion();
    // No browser opened: the key opens the page again rather than claim to wait for one.
    const bool noBrowser = busy && m.browserFailed();
    // If not busy, the label reads "sign in". If busy with an account question, it still reads
    // "sign in", but it is muted and has no action. If busy while the server is checked, it reads
    // "checking". If busy otherwise, it waits for the browser, unless the browser failed; then it
    // reads "sign in" and reopens the page.
    const QString text = !busy || noBrowser || question ? l10n().settingsSignIn()
                         : m.checkingServer()           ? l10n().serverChecking()
                                                        : l10n().settingsWaitingForBrowser();
    const bool live = !busy || noBrowser;
    auto *label = new TextLabel(text, t(15, 800, live ? palette::ink : palette::muted));
    label->setOptions({.align = Qt::AlignCenter, .wrap = false});
    ProfileModel *pm = &m;
    std::function<void()> press;
    if (!busy)
        press = [pm] { pm->signIn(); };
    else if (noBrowser)
        press = [pm] { pm->reopenSignIn(); };
    Press *button = bigButton(label, std::move(press), palette::yellow);
    button->setAccessibleName(label->text());
    button->setObjectName(QStringLiteral("signIn"));
    line->addWidget(button, 0, Qt::AlignVCenter);
    line->addWidget(wrapped(l10n().settingsOpensBrowser(), t(13)), 1, Qt::AlignVCenter);
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SettingsPanel::spacing);
    // Where the build names no service, the address of the person's own server comes first.
    if (m.asksForServer()) {
        server->setParent(block);
        // The address cannot change while a sign-in runs.
        server->box()->edit()->setReadOnly(busy);
        column->addWidget(server);
        server->show();
    }
    column->addWidget(row);
    if (const auto note = m.signInNote())
        column->addWidget(keyringNote(*note));
    // Never stuck on a browser that did not open or a tab closed too early.
    if (question)
        column->addWidget(new SignInWait(*question, [pm] { pm->confirmAccount(); }, [pm] { pm->cancelSignIn(); }));
    else if (const std::optional<QUrl> page = m.signInPage(); busy && !m.checkingServer() && page)
        column->addWidget(new SignInWait(*page, m.browserFailed(), [pm] { pm->reopenSignIn(); },
                                         [pm] { pm->cancelSignIn(); }));
    return block;
}

// A second tap closes the menu. No menu opens while a drawing runs.
void ProfilePanel::toggleMenu()
{
    if (menuOverlay) {
        closeMenu();
        return;
    }
    if (state->drawing())
        return;
    auto *menu = new AvatarMenu(window(), [this] { closeMenu(); });
    menuOverlay = menu;
    fillMenu();
    menu->show();
    menu->raise();
}

void ProfilePanel::closeMenu()
{
    if (menuOverlay) {
        // Hiding first lets hideEvent return the focus. The menu is deleted later because this can
        // run from the menu's own mousePressEvent or keyPressEvent.
        menuOverlay->hide();
        menuOverlay->deleteLater();
    }
    menuOverlay = nullptr;
}

void ProfilePanel::fillMenu()
{
    // Called only while menuOverlay is set.
    auto *menu = static_cast<AvatarMenu *>(menuOverlay.data());
    menu->clear();
    ProfileModel &m = *state;
    const AvatarMenuRows rows = m.menuRows();
    QPointer<ProfilePanel> self(this);
    // Each row closes the menu before acting. The QPointer guards against the panel being gone
    // when a row fires.
    menu->rows()->addWidget(new MenuItem(rows.photo, rows.photoEnabled, [self] {
        if (!self)
            return;
        self->closeMenu();
        self->photo();
    }));
    auto *left = new TextLabel(rows.allowance, t(12, 400, palette::muted));
    left->setOptions({.maxLines = rows.allowanceShort ? 2 : 0, .wrap = true, .ellipsis = rows.allowanceShort});
    auto *leftBox = new QWidget;
    auto *leftLine = new QVBoxLayout(leftBox);
    leftLine->setContentsMargins(10, 0, 10, 6);
    leftLine->addWidget(left);
    menu->rows()->addWidget(leftBox);
    if (rows.useDefault)
        menu->rows()->addWidget(new MenuItem(l10n().settingsAvatarUseDefault(), true, [self] {
            if (!self)
                return;
            self->closeMenu();
            self->state->useDefault();
        }));
    if (rows.picker) {
        Settings *settings = &m.settings();
        ProfileModel *pm = &m;
        auto *picker = new DefaultAvatarPicker(settings->defaultAvatar, [settings, pm](const QString &v) {
            // A failure to store the choice is shown as an avatar error, not thrown out of the
            // picker.
            try {
                settings->setDefaultAvatar(v);
            } catch (const std::exception &e) {
                pm->photoFailed(std::make_exception_ptr(e));
            }
        });
        auto *pickerBox = new QWidget;
        auto *pickerLine = new QHBoxLayout(pickerBox);
        pickerLine->setContentsMargins(10, 4, 10, 6);
        pickerLine->addWidget(picker);
        pickerLine->addStretch(1);
        menu->rows()->addWidget(pickerBox);
    }
    // The anchor is the avatar picture's bottom-left corner in window coordinates, moved by
    // menuShift.
    const QPoint corner = avatar->mapTo(window(), QPoint(0, avatar->avatar()->height()));
    menu->place(corner + menuShift);
}

void ProfilePanel::photo()
{
    QPointer<ProfilePanel> self(this);
    // When the picker returns neither a photo nor a failure, nothing changes.
    pickAvatarPhoto(this, [self](std::optional<PhotoData> photo, std::exception_ptr failure) {
        if (!self)
            return;
        if (failure)
            self->state->photoFailed(failure);
        else if (photo)
            self->state->photoChosen(*photo);
    });
}

// The edit starts from the stored name with the cursor at its end. The rebuild swaps in the
// editor, and rebuild() gives it the focus.
void ProfilePanel::editName()
{
    editor->setText(state->name());
    editor->setCursorPosition(int(editor->text().size()));
    editing = true;
    qApp->installEventFilter(this);
    schedule();
}

// The filter goes before saving, so further presses no longer end an edit that is over.
void ProfilePanel::nameDone()
{
    editing = false;
    qApp->removeEventFilter(this);
    state->saveName(editor->text());
    schedule();
}

} // namespace ovrin
