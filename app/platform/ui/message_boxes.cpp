/*
 * Supplies the modal boxes through messageBoxes(). It returns the replacement set by
 * setMessageBoxes when there is one, and otherwise a built-in Qt implementation that blocks in
 * exec until the user answers.
 */
#include "platform/ui/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace ovrin {

namespace {

class QtMessageBoxes : public MessageBoxes
{
public:
    void error(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
        // With a parent, only that window is blocked; without one, every window of the application
        // is.
        box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
    }

    bool ask(QWidget *parent, const QString &title, const QString &text, const QString &stay,
             const QString &proceed) override
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        QPushButton *go = box.addButton(proceed, QMessageBox::DestructiveRole);
        QPushButton *keep = box.addButton(stay, QMessageBox::RejectRole);
        // Default and escape both point at the stay button, so Enter, Escape or closing the box
        // all make ask return false.
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == go;
    }
};

MessageBoxes *replaced = nullptr;

} // namespace

MessageBoxes &messageBoxes()
{
    static QtMessageBoxes qt;
    return replaced ? *replaced : qt;
}

void setMessageBoxes(MessageBoxes *boxes)
{
    replaced = boxes;
}

} // namespace ovrin
