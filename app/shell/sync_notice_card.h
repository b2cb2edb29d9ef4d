#pragma once

#include "kit/controls/clickable.h"

class QLabel;

namespace ovrin {

class SyncNotice;

// The sidebar's card for a SyncNotice: what holds sync up and that the writing
// is kept, on every page. A tap opens the settings, where sync is set up.
// Hidden while there is nothing to say.
class SyncNoticeCard : public Clickable
{
public:
    SyncNoticeCard(SyncNotice &notice, std::function<void()> openSettings, QWidget *parent = nullptr);

    // Follows the notice in the current language.
    void refresh();
    QString title() const;
    QString text() const;
    QString detail() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SyncNotice &notice;
    QLabel *head;
    QLabel *body;
    QLabel *said;
    QLabel *link;
};

} // namespace ovrin
