#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace ovrin {

class ProfileModel;
class Press;

// Asks the user for CSV files; the callback gets the chosen paths, empty when cancelled.
using CsvDialog = std::function<void(QWidget *context, std::function<void(QStringList)> chosen)>;
// Replaces the dialog (tests); an empty function restores the standard one.
void setCsvDialog(CsvDialog dialog);

// The account's details under the panel's disclosure row: who is signed in,
// the last sync, devices, chatbots, the CSV import, signing out and deleting
// the account. Built anew on every change of the model.
class AccountDetails : public QWidget
{
public:
    AccountDetails(ProfileModel &model, bool wide, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

private:
    QWidget *list(const QString &title, const QString &empty, bool loaded, const QList<struct ListItem> &items,
                  const QString &icon, const QString &tooltip, std::function<void(const QString &)> action,
                  const std::optional<QString> &asking = std::nullopt);
    QWidget *closingRow();
    void import();

    ProfileModel &model;
    bool wide;
};

} // namespace ovrin
