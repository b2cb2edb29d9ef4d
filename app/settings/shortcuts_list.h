#pragma once
// The keyboard shortcuts section: it only informs; the shell owns the keys.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace ovrin {

struct ShortcutEntry
{
    QString label;
    QStringList keys;
};
std::vector<ShortcutEntry> shortcutEntries();

// Key caps, 4 apart, at the end of the row, wrapping when the row is narrow.
class KeyCaps : public QWidget
{
public:
    explicit KeyCaps(QStringList keys, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<QRectF> place(double width) const;
    QStringList keys;
};

QWidget *shortcutsPanel();

} // namespace ovrin
