// The selfie invitation, the photo preview, the choice of AI and the closing page.
#include "onboarding_pages.h"
#include "onboarding_parts.h"

#include "journal/settings/settings.h"
#include "journal/sync/server_address.h"
#include "kit/controls/step_kit.h"
#include "kit/kit_accessibility.h"
#include "kit/pictures/assets.h"
#include "kit/pictures/avatar.h"
#include "kit/pictures/sprite.h"
#include "kit/pictures/sticker.h"
#include "kit/pictures/svg_icon.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_draft.h"
#include "settings/profile/sign_in_wait.h"
#include "settings/provider_setup.h"
#include "settings/settings_page_parts.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ovrin {

namespace {

// Sample avatars on the photo page. The grid fills five per row, so ten make two full rows, and
// the loop names the files 01 to 10.
constexpr int sampleStickers = 10;

// Decodes a bundled asset's bytes; when they cannot be decoded the image is simply null, which
// Picture treats as no image.
QImage assetImage(const QString &name)
{
    QImage image;
    image.loadFromData(readAsset(name));
    return image;
}

// A photo card with a stand-in person, a curved arrow, and where it leads.
class IdeaArrow : public QWidget
{
public:
    // The fixed 70 by 60 size is the box that paintEvent's hand-placed coordinates are drawn for,
    // and every point there lies inside it.
    IdeaArrow() { setFixedSize(70, 60); }

protected:
    // One cubic curve runs from the lower left at (6, 40) up and over to (60, 30). The head is a
    // separate two-stroke path whose corner is that same end point, so it sits on the curve's tip.
    // Round caps and joins soften the 2.5 px strokes.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath arc;
        arc.moveTo(6, 40);
        arc.cubicTo(20, 8, 46, 8, 60, 30);
        p.drawPath(arc);
        QPainterPath head;
        head.moveTo(50, 28);
        head.lineTo(60, 30);
        head.lineTo(62, 19);
        p.drawPath(head);
    }
};

// The fixed 116 by 140 size sets every proportion in paintEvent.
class PhotoStandIn : public QWidget
{
public:
    PhotoStandIn() { setFixedSize(116, 140); }

protected:
    // The translate, rotate, translate-back sequence turns the drawing 4 degrees counter-clockwise
    // about the widget's centre rather than its top-left corner, and the 6 px inset keeps the
    // tilted card's corners inside the widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-4);
        p.translate(-width() / 2.0, -height() / 2.0);
        const QRectF card(6, 6, width() - 12, height() - 12);
        p.setPen(QPen(palette::ink, theme::outline));
        p.setBrush(palette::white);
        p.drawRoundedRect(card, 10, 10);
        const QRectF photo = card.adjusted(8, 8, -8, -22);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::lavender);
        p.drawRoundedRect(photo, 6, 6);
        // Clipping to the photo area cuts the lower ellipse. With the card at (6, 6, 104, 128) the
        // photo is (14, 14, 88, 98) and the head circle has a radius of about 15 at y ≈ 55. The
        // lower ellipse is centred 9.8 px below the photo's bottom with a vertical radius of about
        // 37, so only its top 27 px show.
        p.setClipRect(photo);
        p.setBrush(palette::faded);
        const QPointF c(photo.center().x(), photo.top() + photo.height() * 0.42);
        p.drawEllipse(c, photo.width() * 0.17, photo.width() * 0.17);
        p.drawEllipse(QPointF(c.x(), photo.bottom() + photo.height() * 0.1), photo.width() * 0.38,
                      photo.height() * 0.38);
    }
};

// Centres a row of the photo card, the arrow and the avatar it leads to, with equal stretches on
// both sides. The avatar and its optional sparkle sit in a passive holder that Bob moves 8 px up
// and down every 1200 ms.
QWidget *idea(OnboardingFlow &flow)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(new PhotoStandIn, 0, Qt::AlignVCenter);
    layout->addWidget(new IdeaArrow, 0, Qt::AlignVCenter);
    // The body chosen in the draft shows here even when the goals were skipped.
    const bool female = flow.draft().body().female();
    auto *holder = new QWidget;
    auto *avatar = new Avatar(female ? QStringLiteral("assets/avatar/default-f.png")
                                     : QStringLiteral("assets/avatar/default.png"),
                              110, {}, {}, holder);
    // The object name tells which of the two images is shown, so the widget can be found by it.
    avatar->setObjectName(female ? QStringLiteral("avatarFemale") : QStringLiteral("avatarMale"));
    const QSize a = avatar->sizeHint();
    // The holder is 14 px wider and 8 px taller than the avatar. The avatar starts 8 px down, and
    // the 24 px sparkle at x = width − 12 overhangs its right edge by 12 px, so the sparkle stays
    // whole inside the holder.
    holder->setFixedSize(a + QSize(14, 8));
    avatar->setGeometry(0, 8, a.width(), a.height());
    // The sparkle stands for the drawing; a photo used as it is gets none.
    if (flow.drawsAvatars()) {
        auto *spark = new Sparkle(24, palette::ink.name(), holder);
        spark->setGeometry(a.width() - 12, 0, 24, 24);
    }
    layout->addWidget(new Bob(holder, 8, 1200, 0), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Wraps the tip text in a butter-coloured rounded sticker, set in 14 px semibold soft ink with a
// line height of 1.35.
QWidget *tip(const QString &text)
{
    auto *note = new Sticker(wrapped(text, t(14, 600, palette::inkSoft).withHeight(1.35)));
    note->setFill(palette::butter);
    note->setRadius(14);
    note->setPadding({14, 10, 14, 10});
    return note;
}

// The account page's card: the title with its badge, then the ticked points.
QWidget *accountCard(bool selected, const QString &title, const std::optional<QString> &badgeText,
                     const QStringList &points, std::function<void()> onTap)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    // The title takes the stretch, so the badge stays at the right edge, aligned to the top when
    // the title wraps.
    head->addWidget(wrapped(title, t(19, 800)), 1);
    if (badgeText)
        head->addWidget(badge(*badgeText), 0, Qt::AlignTop);
    col->addLayout(head);
    for (const QString &point : points) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Each point gets the green stroke icon, top-aligned so it stays beside the first line
        // when the point wraps.
        row->addWidget(new StrokeIcon(QStringLiteral("<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>"), 18, 3, palette::green),
                       0, Qt::AlignTop);
        row->addWidget(wrapped(point, t(14, 600, palette::inkSoft)), 1);
        col->addLayout(row);
    }
    // The card's accessible name is set to the title alone, not to the text of its points.
    auto *card = new PickCard(selected, std::move(onTap), content, PickCard::Look{palette::paleViolet, palette::violet});
    card->setAccessibleName(title);
    return card;
}

// A white or dark card of the closing page.
QWidget *ritualCard(bool night, const QString &eyebrow, const QString &line)
{
    // The night card inverts the day card: white text on an ink fill with a yellow moon, against
    // ink text on white with an orange sun. The eyebrow is upper-cased and letter-spaced by 1.
    const QColor ink = night ? palette::white : palette::ink;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QString sun = QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"4\"/><path d=\"M12 2v2M12 20v2M4.9 4.9l1.4 "
                                       "1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4\"/>");
    const QString moon = QStringLiteral("<path d=\"M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z\"/>");
    row->addWidget(new StrokeIcon(night ? moon : sun, 30, 2.2, night ? palette::yellow : palette::orange), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(wrapped(eyebrow.toUpper(), t(13, 800, night ? palette::keyText : palette::muted).withSpacing(1)));
    texts->addWidget(wrapped(line, t(19, 800, ink)));
    row->addLayout(texts, 1);
    auto *card = new Sticker(content);
    card->setFill(night ? palette::ink : palette::white);
    card->setRadius(20);
    card->setDrop(4);
    card->setPadding({18, 16, 18, 16});
    return card;
}

} // namespace

// Chooses the texts by whether the flow draws avatars. The first field says whether a drawing is
// promised, and the photo page's key reads either as the drawing request or as the goals' plain
// next.
PhotoTexts photoTexts(const OnboardingFlow &flow)
{
    const AppLocalizations &s = l10n();
    if (flow.drawsAvatars())
        return {true, s.onboardingYouLead(), s.onboardingSelfieTip(), s.onboardingPhotoTitle(), s.onboardingPhotoLead(),
                s.onboardingDrawMine()};
    return {false, s.onboardingYouLeadAsIs(), s.onboardingSelfieTipAsIs(), s.onboardingPhotoTitleAsIs(),
            s.onboardingPhotoLeadAsIs(), s.goalsNext()};
}

// The page's lambdas hold the flow by reference, so the flow has to outlive the page's widgets;
// the same holds for every page in this file.
QWidget *youPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    const PhotoTexts texts = photoTexts(flow);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    col->addWidget(idea(flow));
    col->addWidget(tip(texts.tip));
    if (flow.error())
        col->addWidget(errorLine(*flow.error()));
    col->addStretch(1);
    FramedPage page;
    page.eyebrow = l10n().onboardingYouEyebrow();
    page.title = l10n().onboardingYouTitle();
    page.lead = texts.youLead;
    page.body = body;
    const QString camera = QStringLiteral("<path d=\"M4 8h3l2-3h6l2 3h3v11H4z\"/><circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");
    // The main key asks the flow for a photo; the link jumps to the account step.
    page.actions = {mainKey(l10n().onboardingTakeSelfie(), [&flow] { flow.takePhoto(); },
                            new StrokeIcon(camera, 22, 2.2, palette::white)),
                    link(l10n().onboardingNotNowAvatar(), [&flow] { flow.go(OnboardingStep::account); })};
    return framed(flow, std::move(page));
}

QWidget *photoPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    const PhotoTexts texts = photoTexts(flow);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto *group = new QWidget;
    group->setFixedSize(190, 170);
    // A photo that fails to load leaves a null image, so the lavender circle shows empty.
    QImage photo;
    photo.load(flow.photoFile());
    auto *circle = new Picture(photo, 150, palette::lavender, true, group);
    circle->setGeometry(10, 0, 150, 150);
    if (texts.drawing) {
        auto *label = new TextLabel(l10n().onboardingToBeDrawn(), t(13, 800));
        label->setOptions({Qt::AlignCenter, 1, false});
        auto *sticker = new Sticker(label, group);
        sticker->setFill(palette::yellow);
        sticker->setRadius(12);
        sticker->setDrop(3);
        sticker->setPadding({10, 4, 10, 4});
        sticker->setTilt(-6);
        const QSize s = sticker->sizeHint();
        // The sticker is pinned to the group's bottom right corner by its own size hint and tilted
        // −6 degrees, so it overlaps the 150 px circle placed at (10, 0).
        sticker->setGeometry(group->width() - s.width(), group->height() - s.height(), s.width(), s.height());
    }
    auto *popRow = new QHBoxLayout;
    Entrance *entrance = pop(group, 0);
    // The group has no layout to tell its size.
    entrance->setFixedSize(group->size());
    popRow->addWidget(entrance, 0, Qt::AlignHCenter);
    col->addLayout(popRow);

    // Stickers drawn for others would promise one where nothing is drawn.
    if (texts.drawing) {
        col->addSpacing(6);
        col->addWidget(wrapped(l10n().onboardingStickersDrawn(), t(12, 800, palette::muted).withSpacing(1)));
        auto *samples = new QWidget;
        // The container gets one name and is set up to be announced as a single graphic, and each
        // sample's own name is cleared below, so the ten images are not read one by one.
        samples->setAccessibleName(l10n().onboardingStickersSemantics());
        announceAs(samples, QAccessible::Graphic);
        announceAsOne(samples);
        auto *grid = new QGridLayout(samples);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        for (int i = 1; i <= sampleStickers; ++i) {
            // Names are zero-padded to two digits and laid out five per row: i = 7 gives 07.png at
            // row 1, column 1.
            const QString name = QStringLiteral("assets/avatar/samples/%1.png").arg(i, 2, 10, QLatin1Char('0'));
            auto *avatar = new Avatar(name, 56);
            avatar->setAccessibleName({});
            grid->addWidget(avatar, (i - 1) / 5, (i - 1) % 5, Qt::AlignCenter);
        }
        col->addWidget(samples);
    }
    col->addStretch(1);

    FramedPage page;
    page.eyebrow = l10n().onboardingPhotoEyebrow();
    page.title = texts.photoTitle;
    page.lead = texts.photoLead;
    page.body = body;
    // The main key moves the flow on; the link asks for another photo.
    page.actions = {mainKey(texts.photoKey, [&flow] { flow.next(); }),
                    link(l10n().onboardingDifferentPhoto(), [&flow] { flow.takePhoto(); })};
    return framed(flow, std::move(page));
}

// The checks run in order and the first match wins. Not using the account asks to set up an AI,
// being signed in reads as next, and only after those can a wait be shown. For example, being busy
// with a failed browser falls through to the sign-in label, which names the own server's sign-in
// when the flow asks for a server.
QString accountKeyLabel(const OnboardingFlow &flow)
{
    if (!flow.useAccount())
        return l10n().onboardingSetUpAi();
    if (flow.signedIn())
        return l10n().goalsNext();
    // No browser opened, or the account is asked about: nothing waits for a browser.
    if (flow.busy() && !flow.browserFailed() && !flow.accountQuestion())
        return flow.checkingServer() ? l10n().serverChecking() : l10n().onboardingWaitingForBrowser();
    // A server of the person's own signs in on its own page, not through Google or Apple.
    return flow.asksForServer() ? l10n().settingsSignIn() : l10n().onboardingSignInGoogleApple();
}

QWidget *accountPage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    const bool signedIn = flow.signedIn();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    // A server of the person's own promises sync; whether it draws or chats is known only once it is asked.
    const QStringList points = flow.asksForServer()
                                   ? QStringList{l10n().onboardingOvrinSameJournal(), l10n().onboardingOwnServer()}
                                   : QStringList{flow.hasPhoto() ? l10n().onboardingOvrinPhoto()
                                                                 : l10n().onboardingOvrinSnap(),
                                                 l10n().onboardingOvrinSameJournal(), l10n().onboardingOvrinAgents()};
    // "Easiest" is the build's own service, one browser step; a server of the
    // person's own first needs its address.
    const bool easiest = !signedIn && !flow.asksForServer();
    // The account card is selected while the flow uses the account, and its title turns to the
    // signed-in text once signed in. It lists two points for an own server and three otherwise,
    // and the first of the three depends on whether a photo was taken.
    col->addWidget(accountCard(flow.useAccount(), signedIn ? l10n().onboardingSignedIn() : l10n().onboardingSignIn(),
                               easiest ? std::optional<QString>(l10n().onboardingEasiest()) : std::nullopt, points,
                               [&flow] { flow.chooseAccount(true); }));
    // What belongs to the sign-in sits under its card, before the other choice.
    auto *tail = new QWidget;
    // The tail is built apart so it can be dropped when empty, since an empty widget in the column
    // would still add a second 14 px gap between the two cards.
    auto *tailCol = new QVBoxLayout(tail);
    tailCol->setContentsMargins(0, 0, 0, 0);
    tailCol->setSpacing(14);
    if (signedIn && flow.useAccount() && flow.email())
        tailCol->addWidget(wrapped(l10n().settingsSignedInAs(*flow.email()), t(14, 600, palette::muted)));
    if (flow.asksForServer() && flow.useAccount() && !signedIn) {
        auto *server = new SetupField(l10n().settingsServerAddress(), flow.serverDraft(),
                                      [&flow](const QString &text) { flow.setServerDraft(text); },
                                      QString::fromLatin1(ServerAddress::kExample), QString(), false);
        server->setObjectName(QStringLiteral("serverAddress"));
        server->useTextFace();
        // While busy, the address is read-only and Return is ignored, so a sign-in already running
        // is not started again.
        server->box()->edit()->setReadOnly(flow.busy());
        QObject::connect(server->box()->edit(), &QLineEdit::returnPressed, server, [&flow] {
            if (!flow.busy())
                flow.signIn();
        });
        tailCol->addWidget(server);
    }
    // An account question wins over the browser wait, so at most one SignInWait is shown, and none
    // unless the account is chosen.
    if (const std::optional<QString> question = flow.accountQuestion(); question && flow.useAccount())
        tailCol->addWidget(new SignInWait(*question, [&flow] { flow.confirmAccount(); }, [&flow] { flow.cancelSignIn(); }));
    else if (const std::optional<QUrl> page = flow.signInPage(); page && flow.useAccount())
        tailCol->addWidget(new SignInWait(*page, flow.browserFailed(), [&flow] { flow.reopenSignIn(); },
                                          [&flow] { flow.cancelSignIn(); }));
    if (flow.error())
        tailCol->addWidget(errorLine(*flow.error()));
    if (tailCol->count() > 0)
        col->addWidget(tail);
    else
        delete tail;
    col->addWidget(accountCard(!flow.useAccount(), l10n().onboardingOwnAi(), std::nullopt,
                               {l10n().onboardingOwnAiKey(), l10n().onboardingOwnAiLocal(),
                                l10n().onboardingOwnAiStays(l10n().bodyThisDevice(QStringLiteral("computer")))},
                               [&flow] { flow.chooseAccount(false); }));
    col->addStretch(1);

    FramedPage page;
    // Where the sign-in brings no chat it is no answer to who writes it down: the page asks about sync.
    const bool chats = flow.chats();
    page.eyebrow = chats ? l10n().onboardingAccountEyebrow() : l10n().onboardingAccountEyebrowNoChat();
    page.title = chats ? l10n().onboardingAccountTitle() : l10n().onboardingAccountTitleNoChat();
    page.lead = chats ? l10n().onboardingAccountLead() : l10n().onboardingAccountLeadNoChat();
    page.body = body;
    // A failure or the browser's wait appears under the cards and moves none.
    page.bodyAtTop = true;
    // While the browser is open the key is drawn disabled and does nothing.
    std::function<void()> tap;
    // Not waiting on a sign-in, the key signs in. Waiting with a failed browser, it reopens the
    // browser. Waiting otherwise leaves tap empty. For example, using the account while not signed
    // in, busy and with the browser failed gives reopen.
    if (!(flow.useAccount() && !signedIn && flow.busy()))
        tap = [&flow] { flow.signIn(); };
    else if (flow.useAccount() && flow.browserFailed())
        tap = [&flow] { flow.reopenSignIn(); };
    // The not-now link goes straight to the closing step.
    page.actions = {mainKey(accountKeyLabel(flow), std::move(tap)),
                    link(l10n().onboardingNotNowAccount(), [&flow] { flow.go(OnboardingStep::done); })};
    return framed(flow, std::move(page));
}

// Picks one of two layouts by width. At 880 px or more (splitWidth), a left-aligned 220 px mascot
// and a 52 px title sit beside the cards with the key beneath them. At 879 px, a centred 170 px
// mascot and a 40 px title stack above the cards, and the key is fixed at the bottom.
QWidget *donePage(const PageInput &in)
{
    OnboardingFlow &flow = in.flow;
    const bool wide = in.width >= splitWidth;
    auto *heading = new QWidget;
    auto *headCol = new QVBoxLayout(heading);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(16);
    headCol->addWidget(pop(new Picture(assetImage(QStringLiteral("assets/mascot/done.png")), wide ? 220 : 170), 0), 0,
                       wide ? Qt::AlignLeft : Qt::AlignHCenter);
    headCol->addWidget(wrapped(l10n().onboardingDoneTitle(), t(wide ? 52 : 40, 800).withHeight(1.04).withSpacing(-1.2)));

    auto *cards = new QWidget;
    auto *cardCol = new QVBoxLayout(cards);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(14);
    cardCol->addWidget(ritualCard(false, l10n().onboardingMorning(), l10n().onboardingMorningLine()));
    cardCol->addWidget(ritualCard(true, l10n().onboardingNight(), l10n().onboardingNightLine()));

    QWidget *key = mainKey(l10n().onboardingStartToday(), [&flow] { flow.finish(); });
    if (wide)
        return split(heading, cards, {key}, false);
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addWidget(heading);
    stack->addWidget(cards);
    return fill(content, {key});
}

} // namespace ovrin
