#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace ovrin {

class Settings;

// The mascot's fill for a colour name: unknown names are lavender.
QColor ovrinFill(const QString &colorName);

// The assistant's round mascot in the face and colour the user chose, unless
// given ones override the settings (the settings page's look choices). It
// follows the settings: a new choice shows at once.
class OvrinAvatar : public QWidget
{
public:
    OvrinAvatar(Settings &settings, double size, double ring, std::optional<QString> face = {},
                std::optional<QString> color = {}, QWidget *parent = nullptr);

    QString faceName() const;
    QString colorName() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Settings &settings;
    double diameter;
    double ring;
    std::optional<QString> face;
    std::optional<QString> color;
};

} // namespace ovrin
