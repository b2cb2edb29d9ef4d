#include "settings/debug_dialog.h"

#include "core/haptics.h"
#include "kit/controls/press.h"
#include "kit/sheets/update_modal.h"
#include "kit/text/text_paint.h"
#include "settings/settings_page_parts.h"

#include <QPointer>
#include <memory>
#include <QVBoxLayout>

namespace ovrin {

QWidget *openDebugDialog(QWidget *context, std::function<void()> onShow)
{
    Haptics::tap();
    // Fixed English: this card is for the developers, not the users.
    auto *content = new QWidget;
    auto *col = settingsStack(content, 12);
    col->addWidget(settingsText(QStringLiteral("Debug"), t(22, 800)));
    // The card is sized once its content is complete, so the buttons find it through this.
    auto card = std::make_shared<QPointer<UpdateModal>>();
    col->addWidget(settingsButton(QStringLiteral("Show onboarding"), [card, onShow = std::move(onShow)] {
        UpdateModal *self = *card;
        if (!self || self->closing())
            return;
        self->dismiss();
        if (onShow)
            onShow();
    }, palette::yellow, true));
    col->addWidget(settingsButton(QStringLiteral("Cancel"), [card] {
        if (UpdateModal *self = *card)
            self->dismiss();
    }, palette::white, true));
    auto *modal = new UpdateModal(context, content, 300, 16);
    *card = modal;
    return modal;
}

} // namespace ovrin
