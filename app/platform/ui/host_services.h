#pragma once

// The services the Ovrin program registers with the engine for the app: its
// window, file dialogs, screen information, URL launching and bring-to-front.
// The program implements these interfaces; the app finds them in hostServices().

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <string_view>

namespace ovrin {

enum class WindowEvent { focus, blur, close, resize, move };

// The main window, as the program shows it. Sizes and places are logical pixels;
// bounds are the frame's place and the client area's size.
class WindowControl
{
public:
    virtual ~WindowControl() = default;

    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual QRect bounds() const = 0;
    virtual void setBounds(const QRect &bounds) = 0;
    virtual void center() = 0;
    // With prevent-close on, a close request only reaches the listener as `close`.
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setSkipTaskbar(bool skip) = 0;
    virtual void setOpacity(double opacity) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual void minimize() = 0;
    // Back from minimised to the state before (maximised stays maximised).
    virtual void restore() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFocused() const = 0;
    // Moves the window with the pointer while the button is held (a drag area).
    virtual void startDragging() = 0;
    // One listener; a later call replaces it, an empty function removes it.
    virtual void setListener(std::function<void(WindowEvent)> listener) = 0;
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // nameFilters as "Images (*.png *.jpg)"; none chosen gives nullopt / an empty list.
    // Each dialog opens in `folder` (file_dialogs.h picks it).
    virtual std::optional<QString> openFile(const QString &title, const QStringList &nameFilters,
                                            const QString &folder) = 0;
    virtual QStringList openFiles(const QString &title, const QStringList &nameFilters, const QString &folder) = 0;
    virtual std::optional<QString> chooseDirectory(const QString &title, const QString &folder) = 0;
};

struct Display
{
    QRect bounds;
    QRect workArea;
    double scaleFactor = 1.0;
};

class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;
    virtual QList<Display> displays() const = 0;
    virtual Display primaryDisplay() const = 0;
    virtual QPoint cursorPosition() const = 0;
};

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // A web address or a local folder/file (file: URL) in the system's handler.
    virtual bool open(const QUrl &url) = 0;
};

class BringToFront
{
public:
    virtual ~BringToFront() = default;
    virtual void bringToFront() = 0;
};

// Where the app finds what the program registered. The program's plug-ins own
// the services; the engine forgets them when it shuts down.
class HostServices
{
public:
    WindowControl *windowControl() const { return windowControl_; }
    FileDialogs *fileDialogs() const { return fileDialogs_; }
    ScreenInfo *screenInfo() const { return screenInfo_; }
    UrlLauncher *urlLauncher() const { return urlLauncher_; }
    BringToFront *bringToFront() const { return bringToFront_; }

    void setWindowControl(WindowControl *service) { windowControl_ = service; }
    void setFileDialogs(FileDialogs *service) { fileDialogs_ = service; }
    void setScreenInfo(ScreenInfo *service) { screenInfo_ = service; }
    void setUrlLauncher(UrlLauncher *service) { urlLauncher_ = service; }
    void setBringToFront(BringToFront *service) { bringToFront_ = service; }

    // A plug-in's service under its registrar name. Names without a service
    // type here (web view, analytics core, secure storage) are only recorded.
    void publish(std::string_view registrarName, void *service);
    // Registrar names in the order the plug-ins registered.
    const QStringList &registered() const { return registered_; }
    void clear();

private:
    WindowControl *windowControl_ = nullptr;
    FileDialogs *fileDialogs_ = nullptr;
    ScreenInfo *screenInfo_ = nullptr;
    UrlLauncher *urlLauncher_ = nullptr;
    BringToFront *bringToFront_ = nullptr;
    QStringList registered_;
};

// The process's registry (there is one engine per process).
HostServices &hostServices();

} // namespace ovrin
