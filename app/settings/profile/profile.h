#pragma once

#include "core/clock.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLineEdit;

namespace ovrin {

class AvatarButton;
class ProfileModel;
class Settings;
class SettingsPanel;
class SetupField;
class Sync;

// The profile and account panel at the top of the settings page: the avatar
// and its menu, the name, the sync badge and the way into the account. The
// settings page mounts it with the app's Settings and Sync:
//     column->addWidget(new ProfilePanel(ctx.settings, *ctx.sync.sync));
// It rebuilds itself whenever either of them, or its own state, changes.
class ProfilePanel : public QWidget
{
public:
    static constexpr int wideFrom = 520;

    ProfilePanel(Settings &settings, Sync &sync, Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~ProfilePanel() override;

    ProfileModel &model() const { return *state; }
    bool wide() const { return width() >= wideFrom; }
    AvatarButton *avatarButton() const { return avatar; }
    // The avatar menu while it is open.
    QWidget *menu() const { return menuOverlay; }
    QLineEdit *nameEditor() const { return editor; }
    // The server's address, while signing in asks for it.
    SetupField *serverField() const { return server; }
    bool editingName() const { return editing; }
    // Builds at once what a change has scheduled (tests).
    void rebuildNow();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void schedule();
    void makeServerField();
    void rebuild();
    QWidget *topRow();
    QWidget *identity();
    QWidget *signInRow();
    void toggleMenu();
    void closeMenu();
    void fillMenu();
    void photo();
    void editName();
    void nameDone();

    std::unique_ptr<ProfileModel> state;
    SettingsPanel *panel;
    QPointer<QWidget> content;
    AvatarButton *avatar = nullptr;
    QLineEdit *editor;
    SetupField *server;
    bool editing = false;
    bool pending = false;
    bool rebuilding = false;
    bool builtWide = false;
    // The errors a reader was told of: a rebuild that shows one again is not
    // a new one.
    QStringList toldErrors;
    QPointer<QWidget> menuOverlay;
};

} // namespace ovrin
