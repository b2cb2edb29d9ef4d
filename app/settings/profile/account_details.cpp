/*
 * Builds the account part of the profile panel from the ProfileModel's state when it is
 * constructed. It shows the signed-in address, the chosen server with its change step, the last
 * sync, the device and chatbot lists, CSV import, and a closing row for signing out or deleting
 * the account. When the model has a server change, a device removal, a sign-out or a deletion
 * armed, that appears as a question with a keep-it button beside the confirming one. Handlers that
 * change the account or import are left empty while the model is busy. Import uses the dialog set
 * through setCsvDialog, else the host's file dialogs, else a QFileDialog.
 */
#include "account_details.h"

#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/host_services.h"
#include "profile_model.h"
#include "profile_parts.h"
#include "settings/settings_layout.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace ovrin {

// One row of a device or chatbot list. The row's action receives id, and current marks this
// computer, which shows a label in place of the key.
struct ListItem
{
    QString id;
    QString title;
    QString detail;
    bool current = false;
};

namespace {

// When set, import calls this instead of any file dialog.
CsvDialog csvOverride;

void standardCsvDialog(QWidget *context, std::function<void(QStringList)> chosen)
{
    const QString filter = QStringLiteral("CSV (*.csv)");
    // The host's dialogs answer at once. Otherwise a non-modal QFileDialog deletes itself on close
    // and passes an empty list when cancelled.
    if (FileDialogs *dialogs = hostServices().fileDialogs()) {
        chosen(dialogs->openFiles(QString(), {filter}, startFolder(StartFolder::documents)));
        return;
    }
    auto *dialog = new QFileDialog(context ? context->window() : nullptr);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filter);
    prepareFileDialog(*dialog, StartFolder::documents);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
        chosen(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

// A missing or null key gives an empty string, a string passes as it is, and any other value comes
// back as its JSON text.
QString text(const Json &item, const char *key)
{
    const auto v = item.find(key);
    if (v == item.end() || v->is_null())
        return {};
    return v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString::fromUtf8(dumpJson(*v));
}

TextLabel *line(const QString &s, const TextStyle &style)
{
    auto *label = new TextLabel(s, style);
    label->setOptions({.maxLines = 1, .wrap = false, .ellipsis = true});
    // The Ignored width lets the label shrink below its text, so a long name ends in an ellipsis
    // instead of widening the panel.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

TextLabel *wrapped(const QString &s, const TextStyle &style)
{
    auto *label = new TextLabel(s, style);
    label->setOptions({.wrap = true});
    return label;
}

// Buttons that wrap onto further lines, aligned to the end, 10 apart both ways.
QWidget *endRow(std::initializer_list<QWidget *> children)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    for (QWidget *w : children)
        row->addWidget(w);
    return box;
}

} // namespace

// An empty function restores the standard dialogs, since import tests it before use.
void setCsvDialog(CsvDialog dialog)
{
    csvOverride = std::move(dialog);
}

AccountDetails::AccountDetails(ProfileModel &m, bool isWide, QWidget *parent) : QWidget(parent), model(m), wide(isWide)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    Sync &sync = model.sync();
    const bool busy = model.busy();

    if (sync.email())
        column->addWidget(wrapped(l10n().settingsSignedInAs(*sync.email()), t(13, 600, palette::muted)));

    // The server a person pointed this device at, and the way to another one.
    if (model.asksForServer()) {
        ProfileModel *pm = &model;
        // While busy, change is an empty function, and both the change key and the armed row's
        // sign-out use it.
        const auto change = busy ? std::function<void()>{} : std::function<void()>([pm] { pm->changeServer(); });
        // Changing signs this computer out at once, so it is asked first.
        if (model.changeArmed())
            column->addWidget(new SettingsRow(
                wrapped(l10n().settingsServerChangeConfirm(model.endpoint()), settingsBody()),
                endRow({panelButton(l10n().settingsKeepIt(), [pm] { pm->keepIt(); }),
                        panelButton(l10n().settingsSignOut(), change, true)})));
        else
            column->addWidget(new SettingsRow(wrapped(l10n().settingsServerAt(model.endpoint()), settingsBody()),
                                              panelButton(l10n().settingsServerChange(), change)));
    }

    // A narrow panel always shows the sync row with its key, which has no handler during a sync. A
    // wide panel shows the row only when the state is not idle and a last sync time exists, with a
    // 0 by 0 widget holding the control's place.
    if (!wide || (sync.state() != SyncState::idle && sync.lastSync())) {
        const QString when = sync.lastSync() ? l10n().settingsLastSyncedAt(clockTime(*sync.lastSync()))
                                             : l10n().settingsNotSyncedYet();
        QWidget *control = nullptr;
        if (!wide) {
            ProfileModel *pm = &model;
            control = panelButton(l10n().settingsSyncNow(),
                                  sync.state() == SyncState::syncing ? std::function<void()>{}
                                                                     : std::function<void()>([pm] { pm->syncNow(); }));
        } else {
            control = new QWidget;
            control->setFixedSize(0, 0);
        }
        column->addWidget(new SettingsRow(wrapped(when, settingsBody()), control));
    }

    QList<ListItem> devices;
    if (model.devices())
        for (const Json &d : *model.devices()) {
            if (!d.is_object())
                continue;
            // Only a JSON boolean true marks the current device, so "current": "yes" or a missing
            // key counts as another device; non-object entries are skipped.
            const auto current = d.find("current");
            devices << ListItem{text(d, "id"), text(d, "name"), deviceDetail(d),
                                current != d.end() && current->is_boolean() && current->get<bool>()};
        }
    // The import key holds the widget weakly, so a press after the widget is gone does nothing.
    QPointer<AccountDetails> self(this);
    ProfileModel *pm = &model;
    column->addWidget(list(l10n().settingsDevices(), l10n().settingsNone(), model.devices().has_value(), devices,
                           profileIcons::logOut, l10n().settingsSignOut(),
                           [pm](const QString &id) { pm->removeDevice(id); }, model.deviceArmed()));

    QList<ListItem> chatbots;
    if (model.chatbots())
        for (const Json &c : *model.chatbots()) {
            if (!c.is_object())
                continue;
            QStringList scope;
            if (const auto s = c.find("scope"); s != c.end() && s->is_array())
                for (const Json &x : *s)
                    scope << (x.is_string() ? QString::fromStdString(x.get<std::string>()) : QString::fromUtf8(dumpJson(x)));
            // Scope values are joined with spaces, so ["read", "write"] shows as read write, and
            // non-string values appear as their JSON text.
            chatbots << ListItem{text(c, "id"), text(c, "client"), scope.join(u' '), false};
        }
    column->addWidget(list(l10n().settingsChatbots(),
                           model.chatbotsEmptyText(),
                           model.chatbots().has_value(), chatbots, profileIcons::link, l10n().settingsDisconnect(),
                           [pm](const QString &id) { pm->disconnectChatbot(id); }));

    auto *importLabel = wrapped(model.importLabel(), settingsBody());
    column->addWidget(new SettingsRow(
        importLabel, panelButton(l10n().settingsImportButton(),
                                 busy ? std::function<void()>{} : std::function<void()>([self] {
                                     if (self)
                                         self->import();
                                 }))));
    column->addWidget(closingRow());
}

// Not loaded shows an ellipsis, and loaded but empty shows the empty text. Otherwise rows follow
// 10 px apart, and the row whose id equals asking becomes the confirm question.
QWidget *AccountDetails::list(const QString &title, const QString &empty, bool loaded, const QList<ListItem> &items,
                              const QString &icon, const QString &tooltip, std::function<void(const QString &)> action,
                              const std::optional<QString> &asking)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(line(title, t(14, 800)));
    column->addSpacing(4);
    if (!loaded || items.isEmpty()) {
        column->addWidget(wrapped(loaded ? empty : QStringLiteral("…"), t(14, 400, palette::muted)));
        return box;
    }
    const bool busy = model.busy();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ListItem &item = items[i];
        if (i > 0)
            column->addSpacing(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        const QString id = item.id;
        if (asking && *asking == id) {
            // The question takes the row's place; its yes sits where the key
            // was, so a second press there confirms.
            ProfileModel *pm = &model;
            row->addWidget(wrapped(l10n().settingsRemoveDeviceConfirm(item.title), settingsBody()), 1);
            row->addWidget(panelButton(l10n().settingsKeepIt(), [pm] { pm->keepIt(); }), 0, Qt::AlignTop);
            // The confirm button reuses the tooltip text and the same action, and it has no
            // handler while busy.
            row->addWidget(panelButton(tooltip, busy ? std::function<void()>{}
                                                     : std::function<void()>([action, id] { action(id); }),
                                       true),
                           0, Qt::AlignTop);
            column->addLayout(row);
            continue;
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(line(item.title, settingsBody()));
        if (!item.detail.isEmpty())
            texts->addWidget(line(item.detail, t(13, 400, palette::muted)));
        row->addLayout(texts, 1);
        if (item.current) {
            auto *here = new TextLabel(l10n().settingsThisComputer(), t(13, 600, palette::muted));
            here->setOptions({.wrap = false});
            row->addWidget(here, 0, Qt::AlignVCenter);
        } else {
            Press *key = iconButton(icon, tooltip,
                                    busy ? std::function<void()>{} : std::function<void()>([action, id] { action(id); }));
            row->addWidget(key, 0, Qt::AlignVCenter);
        }
        column->addLayout(row);
    }
    return box;
}

QWidget *AccountDetails::closingRow()
{
    ProfileModel *pm = &model;
    const bool busy = model.busy();
    // act blanks any handler while the model is busy; the keep-it buttons here are never passed
    // through it.
    const auto act = [busy](std::function<void()> f) { return busy ? std::function<void()>{} : f; };
    // Signing out stops the sync, as changing the server does: asked first alike.
    if (model.signOutArmed()) {
        // The question names the email, or the server endpoint when there is no email.
        const QString who = model.sync().email().value_or(model.endpoint());
        return new SettingsRow(wrapped(l10n().settingsSignOutConfirm(who), settingsBody()),
                               endRow({panelButton(l10n().settingsKeepIt(), [pm] { pm->keepIt(); }),
                                       panelButton(l10n().settingsSignOut(), act([pm] { pm->signOut(); }), true)}));
    }
    if (!model.deleteArmed())
        return endRow({panelButton(l10n().settingsSignOut(), act([pm] { pm->signOut(); })),
                       panelButton(l10n().settingsDeleteAccount(), act([pm] { pm->deleteAccount(); }), true)});
    // The sign-out question is checked first, so it wins when both are armed; the device word gets
    // its first letter upper-cased.
    QString device = l10n().bodyThisDevice(QStringLiteral("computer"));
    if (!device.isEmpty())
        device[0] = device[0].toUpper();
    auto *keep = panelButton(l10n().settingsKeepIt(), [pm] { pm->keepIt(); });
    auto *erase = panelButton(l10n().settingsDelete(), act([pm] { pm->deleteAccount(); }), true);
    return new SettingsRow(wrapped(l10n().settingsDeleteConfirm(device), settingsBody()), endRow({keep, erase}));
}

void AccountDetails::import()
{
    // The model is held weakly and an empty selection is dropped, so a cancelled or late answer
    // does nothing.
    QPointer<ProfileModel> pm(&model);
    const auto chosen = [pm](QStringList paths) {
        if (pm && !paths.isEmpty())
            pm->importFiles(paths);
    };
    if (csvOverride)
        csvOverride(this, chosen);
    else
        standardCsvDialog(this, chosen);
}

// Reports the layout's height for the given width, so wrapped labels can grow the panel.
int AccountDetails::heightForWidth(int w) const
{
    return layout()->totalHeightForWidth(w);
}

} // namespace ovrin
