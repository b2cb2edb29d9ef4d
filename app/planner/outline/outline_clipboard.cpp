/*
 * Reads the system clipboard's plain text and hands it to the callback before returning, with
 * nothing when there is no data or no text, and writes plain text back to it.
 */
#include "planner/outline/outline_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ovrin {

void OutlineClipboard::read(std::function<void(std::optional<QString>)> done)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        done(std::nullopt);
    else
        done(data->text());
}

void OutlineClipboard::write(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace ovrin
