#pragma once

#include "planner/later_build.h"
#include "shell/shell_slots.h"

#include <QPointer>

namespace ovrin {

// A page whose one child, its content, fills it and gives it its height for
// a width. rebuild() and a change of language run build() later, as
// LaterBuild does.
class ContentPage : public Page
{
public:
    explicit ContentPage(QWidget *parent = nullptr);
    void rebuild() override;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    virtual void build() = 0;
    // Puts fresh in the place of the content the last build made.
    void setContent(QWidget *fresh);

    bool event(QEvent *) override;
    void changeEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QPointer<QWidget> content;
    LaterBuild later;
};

// A widget with no frame of its own whose one child each build makes anew.
class ContentColumn : public QWidget
{
public:
    explicit ContentColumn(QWidget *parent = nullptr);

protected:
    // Puts fresh in the place of the content the last build made.
    void setContent(QWidget *fresh);

private:
    QPointer<QWidget> content;
};

} // namespace ovrin
