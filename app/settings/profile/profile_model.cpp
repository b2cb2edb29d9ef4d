/*
 * The state and actions behind the profile panel, built over Settings and Sync, plus free helpers
 * that turn server answers into text. Changes in either source, and each step of its own, reach
 * listeners through notify(). Account actions pass through run(), which marks the model busy,
 * clears the message and keeps the first outcome only. Avatar work passes through avatar(), which
 * keeps drawingNow and avatarFailure. Removing a device, signing out, changing the server and
 * deleting the account each need two calls: the first only arms the action, and keepIt() disarms
 * the others.
 */
#include "profile_model.h"

#include "journal/settings/settings.h"
#include "journal/sync/server_sign_in.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/quick_drafts.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <stdexcept>

namespace ovrin {

namespace {

// With 7 errors, 5 are listed and the message counts the 2 that are left out.
constexpr int shownImportErrors = 5;

// A string is shown bare; any other value is shown as dumped JSON.
QString jsonText(const Json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromUtf8(dumpJson(v));
}

long long count(const Json &answer, const char *map, const char *kind)
{
    const auto m = answer.find(map);
    if (m == answer.end() || !m->is_object())
        return 0;
    const auto n = m->find(kind);
    if (n == m->end() || !n->is_number())
        return 0;
    return n->is_number_integer() ? n->get<long long>() : static_cast<long long>(n->get<double>());
}

// Reads a chosen CSV file whole; a file that is not UTF-8 text is refused
// rather than sent garbled.
ImportFile readImport(const QString &path)
{
    const QString name = importName(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(l10n().settingsImportFailed(name + QStringLiteral(": ") + f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        throw std::runtime_error(l10n().settingsImportFailed(name + QStringLiteral(": not UTF-8")).toStdString());
    return ImportFile{text, name};
}

} // namespace

// A value outside the listed states gets an empty badge.
BadgeLook syncBadge(SyncState state, const std::optional<QDateTime> &lastSync)
{
    switch (state) {
    case SyncState::signedOut: return {l10n().settingsNotSignedIn(), palette::paleViolet, palette::muted};
    case SyncState::idle:
        return {lastSync ? l10n().settingsSyncedAt(clockTime(*lastSync)) : l10n().settingsSynced(), palette::paleGreen,
                palette::darkGreen};
    case SyncState::syncing: return {l10n().settingsSyncing(), palette::paleViolet, palette::muted};
    case SyncState::offline: return {l10n().settingsOffline(), palette::paleOrange, palette::brown};
    case SyncState::failed: return {l10n().settingsDidntSync(), palette::paleOrange, palette::brown};
    }
    return {};
}

QString emailLocalPart(const std::optional<QString> &email)
{
    if (!email)
        return {};
    const qsizetype at = email->indexOf(u'@');
    return at < 0 ? *email : email->left(at);
}

QString shownName(const QString &name, const std::optional<QString> &email)
{
    return name.isEmpty() ? emailLocalPart(email) : name;
}

QString nameToStore(const QString &typed, const std::optional<QString> &email)
{
    const QString name = typed.trimmed();
    return name == emailLocalPart(email) ? QString() : name;
}

// Any errors win over counts. Otherwise each kind adds its added and replaced counts, and a kind
// appears only when the sum is above 0.
ImportOutcome importOutcome(const Json &answer)
{
    QStringList errors;
    if (const auto e = answer.find("errors"); e != answer.end() && e->is_array())
        for (const Json &x : *e)
            errors << jsonText(x);
    if (!errors.isEmpty()) {
        const QString list = errors.mid(0, shownImportErrors).join(QStringLiteral("; "));
        if (errors.size() > shownImportErrors)
            return {l10n().settingsImportFailedMore(list, int(errors.size()) - shownImportErrors), true};
        return {l10n().settingsImportFailed(list), true};
    }
    QStringList kinds;
    const auto add = [&](const char *kind, QString (AppLocalizations::*text)(int) const) {
        const long long n = count(answer, "added", kind) + count(answer, "replaced", kind);
        if (n > 0)
            kinds << (l10n().*text)(int(std::min<long long>(n, INT_MAX)));
    };
    add("todos", &AppLocalizations::settingsImportedTodos);
    add("food", &AppLocalizations::settingsImportedFood);
    add("training", &AppLocalizations::settingsImportedTraining);
    add("notes", &AppLocalizations::settingsImportedNotes);
    if (kinds.isEmpty())
        return {l10n().settingsImportedNone(), false};
    return {l10n().settingsImported(kinds.join(QStringLiteral(", "))), false};
}

// Whatever follows the last backslash is kept too, so "C:\a\b.csv" gives "b.csv" even where
// QFileInfo splits on "/" only.
QString importName(const QString &path)
{
    const QString own = QFileInfo(path).fileName();
    return own.mid(own.lastIndexOf(u'\\') + 1);
}

// The value is milliseconds since the epoch; anything that is not a number gives empty text.
QString sinceText(const Json &created)
{
    if (!created.is_number())
        return {};
    const qint64 ms = created.is_number_integer() ? created.get<qint64>() : qint64(created.get<double>());
    return l10n().settingsSince(dayMonthYearShort(QDateTime::fromMSecsSinceEpoch(ms).date()));
}

// The created and last-used parts are joined if present; a device with neither gives empty text.
QString deviceDetail(const Json &device)
{
    QStringList parts;
    if (const QString since = sinceText(device.value("created", Json())); !since.isEmpty())
        parts << since;
    if (const auto used = device.find("lastUsed"); used != device.end() && used->is_number()) {
        const qint64 ms = used->is_number_integer() ? used->get<qint64>() : qint64(used->get<double>());
        parts << l10n().settingsLastUsed(dateTimeShort(QDateTime::fromMSecsSinceEpoch(ms)));
    }
    return parts.join(QStringLiteral(" · "));
}

AvatarMenuRows avatarMenuRows(bool drawn, bool waiting, bool available, const std::optional<AvatarAllowance> &allowance,
                              bool draws)
{
    AvatarMenuRows rows;
    rows.photo = drawn || waiting ? l10n().settingsAvatarNewFromPhoto()
                 : available      ? l10n().settingsAvatarMakeFromPhoto()
                                  : l10n().settingsAvatarChoosePhoto();
    // The photo row is off only when drawing is available and a known allowance has nothing left.
    rows.photoEnabled = !(available && allowance && allowance->left <= 0);
    if (!draws)
        rows.allowance = l10n().settingsAvatarNotOnServer();
    else if (!available)
        rows.allowance = l10n().settingsAvatarKeptUntilSignIn();
    else if (!allowance)
        rows.allowance = QStringLiteral(" ");
    else if (allowance->left < 1)
        rows.allowance = l10n().settingsAvatarQuotaDone();
    else
        rows.allowance = l10n().settingsAvatarQuotaLeft(allowance->left);
    rows.allowanceShort = available;
    // Using the default means dropping a waiting photo, or resetting a drawn avatar on the
    // service.
    rows.useDefault = waiting || (drawn && available);
    rows.picker = !drawn && !waiting;
    return rows;
}

QString callFailure(const CallError &error)
{
    if (error.kind == CallError::Kind::unauthorized)
        return l10n().syncSignedOutByServer();
    if (error.api)
        return error.api->text();
    return error.message;
}

// An AiError is caught before std::exception, so its message() is used rather than what().
QString failureText(std::exception_ptr failure, const QString &otherwise)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AiError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return otherwise;
    }
}

QString failureText(std::exception_ptr failure)
{
    return failureText(failure, l10n().avatarError(0));
}

// The draft starts from the saved address. A typed draft replaces it only when the build asks for
// a server.
ProfileModel::ProfileModel(Settings &s, Sync &y, Clock &c, QObject *parent)
    : Notifier(parent), prefs(s), account(y), clock(c), draft(s.serviceUrl.trimmed())
{
    typedServer = std::make_unique<QuickDrafts>(prefs, QStringLiteral("server"), clock);
    if (asksForServer())
        if (std::optional<QString> typed = typedServer->get(QStringLiteral("address")))
            draft = *typed;
    QObject::connect(&prefs, &Notifier::changed, this, [this] { changed(); });
    QObject::connect(&account, &Notifier::changed, this, [this] { changed(); });
    load();
}

ProfileModel::~ProfileModel() = default;

// When the text matches the saved address, the stored draft is cleared rather than kept.
void ProfileModel::setServerDraft(const QString &text)
{
    draft = text;
    // The address the settings hold needs no draft.
    const bool saved = text.trimmed() == prefs.serviceUrl.trimmed();
    typedServer->typed(QStringLiteral("address"), saved ? std::nullopt : std::optional<QString>(text));
}

// The client is made on first use and kept.
Avatars &ProfileModel::avatars()
{
    if (!avatarClient)
        avatarClient = std::make_unique<Avatars>(prefs, clock);
    return *avatarClient;
}

// Once this model has a message, the account's message is hidden. A success message therefore
// yields no error line even if the account holds one.
std::optional<QString> ProfileModel::errorLine() const
{
    if (msg)
        return msgError ? msg : std::nullopt;
    return account.message();
}

std::optional<QString> ProfileModel::errorHint() const
{
    const std::optional<QString> line = errorLine();
    if (!line || !account.account().timedOut(*line))
        return std::nullopt;
    return l10n().syncSignInTimeoutHint();
}

bool ProfileModel::drawn() const
{
    return QFileInfo::exists(prefs.avatar());
}

// A waiting photo counts only while no drawn avatar exists.
bool ProfileModel::waiting() const
{
    return !drawn() && QFileInfo::exists(prefs.avatarPhoto());
}

AvatarMenuRows ProfileModel::menuRows()
{
    return avatarMenuRows(drawn(), waiting(), avatars().available(), left, prefs.offers.avatars);
}

QString ProfileModel::endpoint() const
{
    QString url = prefs.serviceUrl.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString ProfileModel::chatbotsEmptyText() const
{
    if (asksForServer())
        return l10n().settingsChatbotsNoneOwnServer();
    return l10n().settingsChatbotsNone(endpoint() + QStringLiteral("/mcp"));
}

QString ProfileModel::importLabel() const
{
    if (asksForServer())
        return l10n().settingsImportCsvOwnServer();
    return l10n().settingsImportCsv(endpoint() + QStringLiteral("/import.md"));
}

// The lists and the avatar load again only on the step from signed out to signed in.
void ProfileModel::changed()
{
    if (signedIn() && !wasSignedIn)
        load();
    wasSignedIn = signedIn();
    notify();
}

void ProfileModel::load()
{
    wasSignedIn = signedIn();
    if (!signedIn())
        return;
    QPointer<ProfileModel> self(this);
    // A typed server may have gained or lost the drawing since it was last asked.
    ServerSignIn::refreshOffers(prefs, account, clock, [self] {
        if (self)
            self->loadAvatar();
    });
    // The chatbot list is asked only after the devices answer. Both lists are replaced together
    // only when both calls succeed, and a failure keeps the old lists.
    account.account().devices([self](const Json &tokens, const std::optional<CallError> &error) {
        if (!self || error || !tokens.is_array())
            return;
        self->account.account().connections([self, tokens](const Json &chatbots, const std::optional<CallError> &failed) {
            if (!self || failed || !chatbots.is_array())
                return;
            self->deviceList = tokens;
            self->chatbotList = chatbots;
            self->notify();
        });
    });
}

void ProfileModel::setAvatarFailure(std::exception_ptr failure)
{
    avatarFailure = failureText(failure);
}

void ProfileModel::loadAvatar()
{
    if (!avatars().available())
        return;
    QPointer<ProfileModel> self(this);
    const auto failed = [self](Avatars::Failure f) {
        if (!self)
            return;
        self->setAvatarFailure(f);
        self->notify();
    };
    // Refresh, then draw any waiting photo, then read the allowance. The first failure stops the
    // chain.
    avatars().refresh([self, failed](Avatars::Failure f) {
        if (!self || f)
            return failed(f);
        self->avatars().drawWaiting([self, failed](Avatars::Failure f) {
            if (!self || f)
                return failed(f);
            self->avatars().info([self, failed](AvatarAllowance a, Avatars::Failure f) {
                if (!self || f)
                    return failed(f);
                self->left = a;
                self->notify();
            });
        });
    });
}

// A step that throws before calling back finishes at once with that failure, so drawingNow cannot
// stay set.
void ProfileModel::avatar(std::function<void(Avatars::Counted)> step)
{
    drawingNow = true;
    avatarFailure.reset();
    notify();
    QPointer<ProfileModel> self(this);
    const Avatars::Counted finish = [self](AvatarAllowance a, Avatars::Failure f) {
        if (!self)
            return;
        if (f)
            self->setAvatarFailure(f);
        else
            self->left = a;
        self->drawingNow = false;
        self->notify();
    };
    try {
        step(finish);
    } catch (...) {
        finish({}, std::current_exception());
    }
}

void ProfileModel::run(Action action)
{
    running = true;
    msg.reset();
    msgError = false;
    notify();
    QPointer<ProfileModel> self(this);
    // Shared by the copies of finish, so only the first call counts. If an action calls finish and
    // then throws, the catch below is ignored.
    auto ended = std::make_shared<bool>(false);
    const Finish finish = [self, ended](std::optional<QString> text, std::optional<QString> error) {
        if (!self || *ended)
            return;
        *ended = true;
        self->running = false;
        self->msgError = error.has_value();
        self->msg = error ? error : text;
        self->notify();
    };
    try {
        action(finish);
    } catch (...) {
        finish(std::nullopt, failureText(std::current_exception()));
    }
}

void ProfileModel::signIn()
{
    cancelled = false;
    run([this](Finish finish) {
        // Saved first, so the sign-in works from the stored settings.
        prefs.save();
        QPointer<ProfileModel> self(this);
        ServerSignIn::start(
            prefs, account, draft, clock,
            [self](ServerSignIn::Step step) {
                if (!self)
                    return;
                self->checking = step == ServerSignIn::Step::checking;
                self->notify();
            },
            [self, finish](const std::optional<QString> &failure) {
                if (self) {
                    self->checking = false;
                    if (!failure)
                        self->typedServer->put(QStringLiteral("address"), std::nullopt);
                    // The person's own cancel is no failure to show.
                    if (std::exchange(self->cancelled, false))
                        return finish(std::nullopt, std::nullopt);
                }
                finish(std::nullopt, failure);
            });
    });
}

void ProfileModel::syncNow()
{
    if (account.state() != SyncState::syncing)
        account.now();
}

void ProfileModel::toggleDetails()
{
    open = !open;
    // Other devices join and leave from elsewhere: the lists are asked anew.
    if (open)
        load();
    notify();
}

// Without the service, the photo is only stored as the waiting photo, to be drawn once available()
// holds.
void ProfileModel::photoChosen(const PhotoData &photo)
{
    if (!avatars().available()) {
        try {
            avatars().keep(photo);
        } catch (...) {
            setAvatarFailure(std::current_exception());
            notify();
        }
        return;
    }
    avatar([this, photo](Avatars::Counted done) { avatars().make(photo, std::move(done)); });
}

void ProfileModel::photoFailed(std::exception_ptr failure)
{
    setAvatarFailure(failure);
    notify();
}

// The waiting photo is removed first. Settings are notified because a watched file changed. If
// removal fails, the drawn avatar is left alone.
void ProfileModel::useDefault()
{
    if (QFileInfo::exists(prefs.avatarPhoto())) {
        QFile photo(prefs.avatarPhoto());
        if (!photo.remove()) {
            avatarFailure = photo.errorString();
            notify();
            return;
        }
        prefs.notify();
    }
    if (drawn() && avatars().available())
        avatar([this](Avatars::Counted done) { avatars().reset(std::move(done)); });
}

void ProfileModel::saveName(const QString &typed)
{
    try {
        prefs.setName(nameToStore(typed, account.email()));
    } catch (const std::exception &e) {
        msg = QString::fromUtf8(e.what());
        msgError = true;
        notify();
    }
}

void ProfileModel::listAction(std::function<void(SyncAccount::Reply)> call)
{
    QPointer<ProfileModel> self(this);
    run([self, call](Finish finish) {
        // The model may be gone, so self is checked before reloading; finish guards itself.
        call([self, finish](const Json &, const std::optional<CallError> &error) {
            if (error)
                return finish(std::nullopt, callFailure(*error));
            if (self)
                self->load();
            finish(std::nullopt, std::nullopt);
        });
    });
}

std::optional<QUrl> ProfileModel::signInPage() const
{
    return account.account().signInPage();
}

bool ProfileModel::browserFailed() const
{
    return account.account().browserFailed();
}

void ProfileModel::reopenSignIn()
{
    account.account().reopen();
}

void ProfileModel::cancelSignIn()
{
    cancelled = true;
    account.account().cancelSignIn();
}

std::optional<QString> ProfileModel::accountQuestion() const
{
    const std::optional<SyncAccount::Unconfirmed> asked = account.account().unconfirmed();
    return asked ? std::optional<QString>(asked->question()) : std::nullopt;
}

void ProfileModel::confirmAccount()
{
    account.account().confirm();
}

std::optional<QString> ProfileModel::signInNote() const
{
    if (prefs.keepsKey())
        return std::nullopt;
    return l10n().settingsSignInNotKept();
}

QString ProfileModel::signInLead(bool compact) const
{
    if (!asksForServer())
        return compact ? l10n().settingsSignInLeadShort() : l10n().settingsSignInLead();
    // A server of the person's own syncs; it connects no chatbots, and draws
    // avatars only where it has said so.
    if (compact)
        return l10n().settingsSignInLeadOwnShort();
    const bool draws = prefs.offers.avatars && !prefs.serviceUrl.trimmed().isEmpty();
    return draws ? l10n().settingsSignInLeadOwnAvatar() : l10n().settingsSignInLeadOwn();
}

// The first call for an id arms it, and a second call for the same id removes the device. A call
// for another id moves the arming there.
void ProfileModel::removeDevice(const QString &id)
{
    if (removing != id) {
        keepIt();
        removing = id;
        notify();
        return;
    }
    removing.reset();
    listAction([this, id](SyncAccount::Reply reply) { account.account().removeDevice(id, std::move(reply)); });
}

void ProfileModel::disconnectChatbot(const QString &id)
{
    listAction([this, id](SyncAccount::Reply reply) { account.account().disconnect(id, std::move(reply)); });
}

void ProfileModel::signOut()
{
    if (!signingOut) {
        keepIt();
        signingOut = true;
        notify();
        return;
    }
    signingOut = false;
    run([this](Finish finish) { account.account().signOut([finish] { finish(std::nullopt, std::nullopt); }); });
}

void ProfileModel::changeServer()
{
    if (!changing) {
        keepIt();
        changing = true;
        notify();
        return;
    }
    changing = false;
    // Read before signing out, for the message that names the old server.
    const QString old = endpoint();
    run([this, old](Finish finish) {
        account.account().signOut([finish, old] { finish(l10n().settingsServerChanged(old), std::nullopt); });
    });
}

void ProfileModel::deleteAccount()
{
    if (!armed) {
        keepIt();
        armed = true;
        notify();
        return;
    }
    QPointer<ProfileModel> self(this);
    run([this, self](Finish finish) {
        account.account().deleteAccount([self, finish](const std::optional<CallError> &error) {
            // Disarmed only when the service answers, whatever the answer.
            if (self)
                self->armed = false;
            if (error)
                return finish(std::nullopt, callFailure(*error));
            finish(l10n().settingsAccountDeleted(l10n().bodyThisDevice(QStringLiteral("computer"))), std::nullopt);
        });
    });
}

// Clears every armed action, so at most one waits for its second call.
void ProfileModel::keepIt()
{
    armed = false;
    removing.reset();
    changing = false;
    signingOut = false;
    notify();
}

void ProfileModel::importFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QPointer<ProfileModel> self(this);
    run([this, self, paths](Finish finish) {
        // Every file is read before anything is sent, so one unreadable file stops the import.
        QList<ImportFile> files;
        for (const QString &path : paths)
            files << readImport(path);
        const auto report = [finish](const Json &answer, const std::optional<CallError> &error) {
            if (error)
                return finish(std::nullopt, callFailure(*error));
            const ImportOutcome o = importOutcome(answer);
            if (o.failed)
                finish(std::nullopt, o.text);
            else
                finish(o.text, std::nullopt);
        };
        // The files are sent first with true. Only an answer with ok set to true sends them again
        // with false, and that answer is reported. Any other first answer, including an error, is
        // reported as it stands.
        account.account().importCsv(files, true, [self, files, report](const Json &answer, const std::optional<CallError> &error) {
            const auto ok = answer.find("ok");
            if (!self || error || ok == answer.end() || !ok->is_boolean() || !ok->get<bool>())
                return report(answer, error);
            self->account.account().importCsv(files, false, report);
        });
    });
}

} // namespace ovrin
