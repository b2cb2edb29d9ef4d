/*
 * Builds the panel shown while browser sign-in waits, in one of two forms: the waiting form shows
 * the page's address in a read-only field with a copy key, an error line when no browser opened,
 * and Reopen and Cancel; the asking form shows a question with Yes and Cancel. Each constructor
 * stacks its parts in one vertical layout and ends with addKeys, which adds the key row and turns
 * on height-for-width so the widget's height follows its wrapped text.
 */
#include "sign_in_wait.h"

#include "kit/controls/press.h"
#include "kit/palette.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "profile_parts.h"
#include "settings/settings_page_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ovrin {

SignInWait::SignInWait(const QUrl &page, bool browserFailed, std::function<void()> reopen,
                       std::function<void()> cancel, QWidget *parent)
    : QWidget(parent), box(new FieldBox(44, 12))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(settingsText(l10n().signInWaitLead(), t(13, 500, palette::muted)));

    // FullyEncoded keeps any percent-escapes, so the text shown and copied is the encoded form of
    // the address.
    const QString address = page.toString(QUrl::FullyEncoded);
    QLineEdit *edit = box->edit();
    edit->setObjectName(QStringLiteral("signInPage"));
    // Read-only yet selectable, so the address can be copied by hand too.
    edit->setReadOnly(true);
    edit->setFont(t(14, 500).font());
    edit->setText(address);
    // setText leaves the cursor at the end, so a long address would show only its tail; moving it
    // to 0 shows the start.
    edit->setCursorPosition(0);
    edit->setAccessibleName(l10n().signInWaitLead());
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(box, 1, Qt::AlignVCenter);
    // The lambda holds its own copy of the string, so copying does not read the field back.
    Press *copy = panelButton(l10n().signInCopy(), [address] { QGuiApplication::clipboard()->setText(address); });
    copy->setObjectName(QStringLiteral("signInCopy"));
    line->addWidget(copy, 0, Qt::AlignVCenter);
    column->addLayout(line);

    if (browserFailed) {
        TextLabel *failed = settingsText(l10n().signInNoBrowser(), t(13, 600, palette::brown));
        // One of the panel's errors, which a reader is told of as it comes.
        failed->setObjectName(QStringLiteral("error"));
        column->addWidget(failed);
    }

    // Called last because its row must end the column, and because it sets the size policy that
    // heightForWidth depends on.
    addKeys(*column, l10n().signInOpenAgain(), QStringLiteral("signInReopen"), std::move(reopen), std::move(cancel));
}

SignInWait::SignInWait(const QString &question, std::function<void()> confirm, std::function<void()> cancel,
                       QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *asked = settingsText(question, t(14, 600));
    asked->setObjectName(QStringLiteral("signInQuestion"));
    // Read out first: it is what the yes answers.
    asked->setAccessibleName(question);
    column->addWidget(asked);
    addKeys(*column, l10n().signInConfirmYes(), QStringLiteral("signInConfirm"), std::move(confirm), std::move(cancel));
}

void SignInWait::addKeys(QVBoxLayout &column, const QString &first, const QString &firstName,
                         std::function<void()> firstPressed, std::function<void()> cancel)
{
    auto *keys = new QHBoxLayout;
    keys->setSpacing(10);
    Press *press = panelButton(first, std::move(firstPressed));
    press->setObjectName(firstName);
    Press *stop = panelButton(l10n().signInCancel(), std::move(cancel));
    stop->setObjectName(QStringLiteral("signInCancel"));
    keys->addWidget(press);
    keys->addWidget(stop);
    keys->addStretch(1);
    column.addLayout(keys);

    // With height-for-width in the policy, a parent layout asks heightForWidth and gives wrapped
    // lines their full height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SignInWait::heightForWidth(int w) const
{
    // Both constructors install the column layout, so layout() is set here; the total includes the
    // layout's margins.
    return layout()->totalHeightForWidth(w);
}

} // namespace ovrin
