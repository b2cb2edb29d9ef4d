#pragma once

#include <QWidget>

class QLabel;

namespace ovrin {

class Store;

// The card the window shows while the journal cannot be saved or read whole:
// why, and that the text is kept (the Store tries again by itself). Hidden
// again once saves get through and every week reads.
class SaveBanner : public QWidget
{
public:
    static constexpr int maxWidth = 560;
    static constexpr int margin = 24;

    explicit SaveBanner(Store &store, QWidget *parent = nullptr);

    // Follows the Store's failure in the current language; call on every change.
    void refresh();
    QString text() const;
    // Where the card sits in a window of `size`: centred at the bottom, where
    // it covers the least of a page's headings.
    QRect placeIn(QSize size) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Store &store;
    QLabel *label;
};

} // namespace ovrin
