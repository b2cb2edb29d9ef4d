#pragma once

#include "assistant/change.h"
#include "assistant/change_card_model.h"

#include <QDate>
#include <QLabel>
#include <QWidget>

namespace ovrin {

struct TextStyle;

// Text from the journal or the model as it came: never markup, optionally
// struck through. Selectable where the panel asks for it.
QLabel *plainLabel(const QString &text, const TextStyle &style, bool struck = false, QWidget *parent = nullptr);

// One change of a reply as a card: what changed, how, on which day, and the
// rows concerned. Pure presentation over changeCardModel.
class ChangeCard : public QWidget
{
public:
    ChangeCard(const Change &change, bool undone, const QDate &today, QWidget *parent = nullptr);

    const ChangeCardModel &model() const { return card; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ChangeCardModel card;
};

} // namespace ovrin
