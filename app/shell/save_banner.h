#pragma once

#include <QWidget>

class QLabel;

namespace ovrin {

class Settings;
class Store;

// The card the window shows while the journal cannot be saved or read whole:
// why, and that the text is kept (the Store tries again by itself). Hidden
// again once saves get through and every week reads. The settings and the
// drafts beside them, when they cannot be written, are told on the same card,
// each on a line of its own.
class SaveBanner : public QWidget
{
public:
    static constexpr int maxWidth = 560;
    static constexpr int margin = 24;

    SaveBanner(Store &store, const Settings &settings, QWidget *parent = nullptr);

    // Follows the failures in the current language; call on every change.
    void refresh();
    QString text() const;
    // Where the card sits in a window of `size`: centred at the bottom, where
    // it covers the least of a page's headings.
    QRect placeIn(QSize size) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Store &store;
    const Settings &settings;
    QLabel *label;
};

} // namespace ovrin
