#pragma once

#include <QLineEdit>
#include <functional>

namespace ovrin::test {

// A field that, as the app's editors do, hands over its text when it loses the focus.
class BlurField : public QLineEdit
{
public:
    explicit BlurField(std::function<void(const QString &)> commit, QWidget *parent = nullptr)
        : QLineEdit(parent), commit(std::move(commit))
    {
    }

protected:
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        commit(text());
    }

private:
    std::function<void(const QString &)> commit;
};

} // namespace ovrin::test
