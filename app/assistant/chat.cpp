/*
 * Runs the conversation behind the panel. send appends the user's bubble, then either hands the
 * visible bubbles to the service's chat or builds a provider format and starts a tool loop over
 * the provider history. Both paths end in finish, through reply, replied or failed; finish clears
 * running and flushes the notes held back during the reply. The provider history is rebuilt from
 * the bubbles whenever the provider changes, and each undo is recorded in it as a user note with
 * an "OK." answer. The generation counter lets late cloud undo answers tell whether their chat was
 * cleared.
 */
#include "assistant/chat.h"

#include "assistant/claude_format.h"
#include "assistant/openai_format.h"
#include "assistant/tool_loop.h"
#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "l10n/l10n.h"

#include <QDebug>
#include <algorithm>

namespace ovrin {

namespace {

QString weekdayName(const QDate &date)
{
    // Indexed by dayOfWeek() - 1, because QDate counts Monday as 1 and Sunday as 7, so Sunday maps
    // to names[6].
    static const char *const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    return QString::fromLatin1(names[date.dayOfWeek() - 1]);
}

QString screenPhrase(Screen screen)
{
    switch (screen) {
    case Screen::week: return QStringLiteral("the week of");
    case Screen::month: return QStringLiteral("the month of");
    case Screen::year: return QStringLiteral("the year of");
    case Screen::trends: return QStringLiteral("trends up to");
    case Screen::training: return QStringLiteral("training on");
    case Screen::food: return QStringLiteral("food on");
    // Settings breaks out to the return below the switch, which words it as "settings, on" before
    // the date.
    case Screen::settings: break;
    }
    return QStringLiteral("settings, on");
}

QString viewingText(Screen screen, const QDate &date)
{
    // Joins the screen phrase, the weekday and the ISO date, then tells the model that the shown
    // day is only what "this day" means, while logged food and training still default to today.
    return QStringLiteral("The app is showing ") + screenPhrase(screen) + u' ' + weekdayName(date) + u' '
           + isoDate(date)
           + QStringLiteral("; \"this day\" means that day, but what the user says they ate or did is for today "
                            "unless they say otherwise.");
}

} // namespace

// The tools and the cloud chat share the same settings and clock; viewing and onRemoteChange may
// be empty, and shown() and both remote paths check them before calling.
Chat::Chat(Store &s, Settings &settings, Viewing v, std::function<void()> remote, Clock &c, QObject *parent)
    : Notifier(parent), store(s), prefs(settings), tools(s, settings, c), viewing(std::move(v)), onRemoteChange(std::move(remote)),
      clock(c), cloud(settings, c)
{
}

Chat::~Chat() = default;

void Chat::send(const QString &typed, const QList<PhotoData> &photos)
{
    QString text = trim(typed);
    // A send while a reply runs, or with neither text nor photos, is dropped without adding any
    // bubble.
    if (running || (text.isEmpty() && photos.isEmpty()))
        return;
    // When settings aren't ready, the user's bubble still shows, followed by an error bubble with
    // the reason; running is never set, so no finish is needed.
    if (const std::optional<QString> missing = prefs.notReady()) {
        bubbles.append({.user = true, .content = text, .photos = photos});
        bubbles.append({.content = *missing, .error = true});
        notify();
        return;
    }
    // A photo-only send gets the localised photo-only text, so the user turn always carries words.
    if (text.isEmpty())
        text = l10n().agentPhotoOnly();
    bubbles.append({.user = true, .content = text, .photos = photos});
    // reply() subtracts startedMs to fill the took duration shown under the reply.
    startedMs = clock.nowMs();
    running = true;
    notify();

    const Provider provider = prefs.provider;
    // The service path sends the bubbles, not the provider history, so history stays untouched; a
    // reply with an undo token means the service changed the journal, so onRemoteChange runs after
    // its bubble is added.
    if (provider == Provider::ovrin) {
        const auto [date, screen] = shown();
        cloud.send(bubbles, photos, date, screen, this, [this](ChatMessage m) {
            const bool remote = m.undo.has_value();
            reply(std::move(m));
            if (remote && onRemoteChange)
                onRemoteChange();
            finish();
        });
        return;
    }
    std::shared_ptr<const ChatFormat> format;
    if (provider == Provider::claude)
        format = std::make_shared<ClaudeFormat>(prefs, trim(prefs.model));
    else
        format = std::make_shared<OpenAIFormat>(prefs);
    // On the first local send, or after a provider switch, history is rebuilt from the bubbles in
    // the new format; the user's new bubble is left out there because it is appended just below as
    // a proper user turn with its photos.
    if (historyProvider != provider) {
        rebuildHistory(format->keepsEmptyTurns());
        historyProvider = provider;
    }
    // sendMark records where this send's turns begin, so failed() can cut the history back to it.
    sendMark = history.size();
    history.append(format->userTurn(text, photos));
    tools.begin();
    // The hooks call back into the chat: progressed refreshes the panel, and replied and failed
    // each end the send through finish.
    const auto loop = std::make_shared<ToolLoop>(format, history, tools, prefs, clock, this,
                                                 ToolLoop::Hooks{.systemPrompt = [this] { return systemPrompt(); },
                                                                 .progressed = [this] { notify(); },
                                                                 .replied = [this](const QString &t) { replied(t); },
                                                                 .failed = [this](const QString &m) { failed(m); }});
    loop->request();
}

void Chat::rebuildHistory(bool keepEmpty)
{
    history.clear();
    // The condition i + 1 < size leaves out the last bubble, which is the message being sent.
    // Error bubbles never go back, and empty ones only when the format keeps empty turns. Only
    // text is carried, not older photos.
    for (qsizetype i = 0; i + 1 < bubbles.size(); ++i) {
        const ChatMessage &m = bubbles[i];
        if (!m.error && (keepEmpty || !m.content.isEmpty()))
            history.append(Json{{"role", m.user ? "user" : "assistant"}, {"content", m.content.toStdString()}});
    }
}

void Chat::clear()
{
    // Refused mid-reply, because the running loop's hooks still append to bubbles and history.
    if (running)
        return;
    bubbles.clear();
    history.clear();
    undoing.clear();
    // Bumping generation makes undone() ignore cloud undo answers from the cleared chat.
    ++generation;
    notify();
}

std::pair<QDate, Screen> Chat::shown() const
{
    // With no viewing callback it falls back to today on the week screen.
    return viewing ? viewing() : std::pair<QDate, Screen>{clock.now().date(), Screen::week};
}

QString Chat::systemPrompt() const
{
    const QDateTime now = clock.now();
    const QDate today = now.date();
    const auto [date, screen] = shown();
    QString s = QStringLiteral("You are Ovrin, the little agent inside the Ovrin app: the user's journal of to-dos, "
                               "training and food, a day at a time. You chat with the user and keep their journal "
                               "with your tools.\n\nNow: ");
    // HH:mm gives the local 24-hour time; the zone is added only when localTimeZone can name one.
    s += weekdayName(today) + u' ' + isoDate(today) + QStringLiteral(", ") + now.toString(QStringLiteral("HH:mm"));
    if (const std::optional<QString> zone = localTimeZone())
        s += QStringLiteral(" (") + *zone + u')';
    s += QStringLiteral(". Yesterday was ") + isoDate(addDays(today, -1))
         + QStringLiteral(". Work out other dates from these.\n");
    s += viewingText(screen, date);
    s += QStringLiteral("\nThe user's goals: ") + QString::number(prefs.kcalGoal) + QStringLiteral(" kcal and ")
         + QString::number(prefs.proteinGoal);
    s += QStringLiteral(
        " g protein a day.\n\n- When the user tells you clearly what they ate, did, or have to do, save it straight "
        "away with the tools; don't ask first. They can undo any reply. When you aren't sure what they mean or want, "
        "ask a short question rather than guess, offering what seems likely from their journal.\n- A photo of food is "
        "what they ate: estimate each item's amount, calories, protein, carbs and fat, and log it with log_food once "
        "with all the items. With no meal said, use the one for the time: now that's ");
    // The default meal follows the current time through mealAt, lowercased to fit the sentence.
    s += mealLabel(mealAt(now)).toLower();
    s += QStringLiteral(
        ".\n- To fix or remove food already logged, use edit_food; to reword, move or remove a to-do, use edit_todo; "
        "read the day with get_day first when you need to find something.\n- Log training as exercises and sets with "
        "log_training, marking what is still to do done: false; edit_training changes one exercise.\n- In training "
        "as get_day shows it, a line without a \"|\" is done; what comes after a \"|\" is planned: \"Pull-ups 10 8 | 6 "
        "5\" has two sets done.\n- For questions about the journal, read it with get_day, get_range or search before "
        "answering.\n- Reply in the language of the user's latest message (English to English, Chinese to Chinese), "
        "short and warm, like a friend who's a good assistant texting back: a sentence or two, plain text, no tables, "
        "headings or lists. What you saved shows as cards under your reply, so don't repeat it: no lists of items, "
        "calories, macros, sets or weights. Say what you did in a few words, then something human: a nudge, a cheer, "
        "what's next. Give a number only when they ask for one, or when one matters, like the protein still to go "
        "late in the day.");
    return s;
}

void Chat::replied(const QString &text)
{
    QString content = trim(text);
    // An empty reply that still saved changes gets the localised done text, so its bubble is never
    // blank.
    if (content.isEmpty() && !tools.changes().isEmpty())
        content = l10n().agentDone();
    reply({.content = content, .changes = tools.changes(), .before = tools.before()});
    finish();
}

void Chat::failed(const QString &message)
{
    qWarning().noquote() << "Chat reply failed:" << message;
    // Back to where the send began, so a half-finished exchange (a tool call
    // without its result) never reaches the provider again.
    history.resize(std::min(sendMark, history.size()));
    // The error bubble still carries whatever changes and before-days the tools recorded before
    // the failure, so those can be undone too.
    reply({.content = message, .changes = tools.changes(), .before = tools.before(), .error = true});
    finish();
}

void Chat::reply(ChatMessage message)
{
    // took is measured from the startedMs set in send; bubbles appended directly, such as the
    // not-ready and undo-failure errors, have no took.
    message.took = std::chrono::milliseconds(clock.nowMs() - startedMs);
    bubbles.append(std::move(message));
}

void Chat::finish()
{
    running = false;
    // Taking the notes out first matters: running is now false, so note() appends each one to
    // history instead of queuing it again.
    const QStringList notes = std::exchange(pendingNotes, {});
    for (const QString &n : notes)
        note(n);
    notify();
}

void Chat::undo(int index)
{
    // Ignores indexes out of range, bubbles already undone or with neither before-days nor token,
    // and bubbles whose cloud undo is still in flight.
    if (index < 0 || index >= bubbles.size() || !bubbles[index].undoable() || undoing.contains(index))
        return;
    const ChatMessage &m = bubbles[index];
    // A local reply is undone at once by writing the before-days back to the store; an exception
    // ends as an error bubble instead of escaping.
    if (!m.undo) {
        try {
            ToolEdits::restore(store, m.before);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Undo failed:" << QString::fromUtf8(e.what());
            return undoFailed(l10n().updaterSomethingWrong());
        }
        return undone(index, generation);
    }
    // Marks the bubble in flight so a second click is ignored, and captures the generation to
    // recognise a chat cleared meanwhile.
    undoing.insert(index);
    const quint64 gen = generation;
    cloud.undo(*m.undo, this, [this, index, gen](const std::optional<QString> &failure) {
        // After a clear, undoing was already emptied and may now hold the new chat's indexes, so
        // only the same generation removes the mark.
        if (gen == generation)
            undoing.remove(index);
        if (failure)
            return undoFailed(*failure);
        if (onRemoteChange)
            onRemoteChange();
        undone(index, gen);
    });
}

void Chat::undone(int index, quint64 gen)
{
    // A new chat started while the service undid it: the bubble is gone.
    if (gen != generation)
        return;
    // The note tells the model its saved items are gone; if a reply is running, note() holds it
    // until finish.
    ChatMessage &m = bubbles[index];
    m.undone = true;
    note(QStringLiteral("(The user undid the changes of your last reply: ") + changeTexts(m.changes)
         + QStringLiteral(".)"));
    notify();
}

void Chat::undoFailed(const QString &reason)
{
    // The failure shows as a new error bubble at the end rather than on the reply itself.
    bubbles.append({.content = l10n().agentCouldntUndo(reason), .error = true});
    notify();
}

void Chat::note(const QString &text)
{
    if (running) {
        pendingNotes.append(text);
        return;
    }
    // With an empty history there is nothing for the note to follow, so it is dropped; on the
    // service path the undone state reaches the model through the bubble text instead.
    if (history.isEmpty())
        return;
    // A user note with a fixed assistant answer keeps user and assistant turns alternating.
    history.append(Json{{"role", "user"}, {"content", text.toStdString()}});
    history.append(Json{{"role", "assistant"}, {"content", "OK."}});
}

} // namespace ovrin
