/*
 * Lets the user pick a photo, turns it into a small JPEG and hands it back through a future.
 * pickPhoto takes the chosen path from dialogOverride when one is set, and from standardDialog
 * otherwise. A continuation on the application object then starts a worker that reads the file and
 * calls shrinkPhoto. A second continuation turns the bytes into PhotoData, or turns their absence
 * into an AiError. standardDialog uses the host's FileDialogs service when one is registered, and
 * a non-blocking QFileDialog otherwise.
 */
#include "photo.h"

#include "core/ai_error.h"
#include "l10n/l10n.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/host_services.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

namespace ovrin {

namespace {

// Empty until setOpenFileDialog sets it; pickPhoto checks it on each call.
OpenFileDialog dialogOverride;

QFuture<std::optional<QString>> standardDialog(const QString &label, const QStringList &extensions)
{
    // Shared, so the promise outlives this call while the dialog's finished handler still holds
    // it.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QStringList globs;
    for (const QString &e : extensions)
        globs << QStringLiteral("*.") + e;
    // The program's own dialog service when it registered one.
    if (FileDialogs *dialogs = hostServices().fileDialogs()) {
        // The service's answer is added and finished at once, so the future is already done on
        // return. Example filter: "Photos (*.jpg *.png)".
        promise->addResult(dialogs->openFile(QString(), {label + QStringLiteral(" (") + globs.join(u' ') + u')'},
                                             startFolder(StartFolder::pictures)));
        promise->finish();
        return promise->future();
    }
    // No parent; WA_DeleteOnClose below frees it once it closes.
    auto *dialog = new QFileDialog(nullptr);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(label + QStringLiteral(" (") + globs.join(u' ') + u')');
    prepareFileDialog(*dialog, StartFolder::pictures);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the context, so the connection goes away with the dialog. A cancel, or no
    // selection, gives an empty optional.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
        const QStringList files = dialog->selectedFiles();
        std::optional<QString> chosen;
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = files.front();
        promise->addResult(chosen);
        promise->finish();
    });
    // Shown without blocking the event loop.
    dialog->open();
    return promise->future();
}

// Two gigapixel-class photos are rare; the limit only keeps a broken header
// from asking for absurd memory.
constexpr int decodeLimitMb = 1024;

} // namespace

void setOpenFileDialog(OpenFileDialog dialog) { dialogOverride = std::move(dialog); }

std::optional<QByteArray> shrinkPhoto(const QByteArray &bytes, int longest)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // EXIF orientation is applied while reading, so the width and height below are the upright
    // ones.
    reader.setAutoTransform(true);
    // In megabytes: an image needing more makes read() return a null image, and so none.
    reader.setAllocationLimit(decodeLimitMb);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;

    const int w = image.width(), h = image.height();
    // Example: 4000×3000 with longest 1568 gives 1568×round(3000·1568/4000) = 1568×1176. max(1, …)
    // keeps a very thin image, such as 10000×3, from reaching a height of 0.
    if (std::max(w, h) > longest) {
        QSize target;
        if (w < h)
            target = QSize(std::max(1, int(std::lround(double(w) * longest / h))), longest);
        else
            target = QSize(longest, std::max(1, int(std::lround(double(h) * longest / w))));
        // Smooth scaling averages the source pixels when shrinking.
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha: transparent parts become white, not black.
    if (image.hasAlphaChannel()) {
        // The image is drawn over an opaque white canvas, so alpha blends into white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode gives none, as a failed decode does.
    if (!image.save(&buffer, "JPEG", 80))
        return std::nullopt;
    return out;
}

QFuture<std::optional<PhotoData>> pickPhoto()
{
    const QString label = l10n().photoFileType();
    const QStringList extensions = {"jpg", "jpeg", "png", "webp"};
    QFuture<std::optional<QString>> chosen =
        dialogOverride ? dialogOverride(label, extensions) : standardDialog(label, extensions);
    auto promise = std::make_shared<QPromise<std::optional<PhotoData>>>();
    promise->start();
    QFuture<std::optional<PhotoData>> result = promise->future();
    // Ends the future with an AiError instead of a value.
    auto fail = [promise](const QString &message) {
        promise->setException(AiError(message));
        promise->finish();
    };
    // The continuation runs in the application object's context, and an empty path ends the future
    // with an empty optional, not an error.
    chosen.then(QCoreApplication::instance(), [promise, fail](const std::optional<QString> &path) {
        if (!path) {
            promise->addResult(std::optional<PhotoData>());
            promise->finish();
            return;
        }
        // Reading, decoding and encoding run off the UI thread; only the path
        // goes over and only the JPEG bytes come back.
        QtConcurrent::run([file = *path]() -> std::optional<QByteArray> {
            QFile in(file);
            // A file that cannot be opened gives none, as an image that cannot be decoded does;
            // both become the unreadable-photo error.
            if (!in.open(QIODevice::ReadOnly))
                return std::nullopt;
            return shrinkPhoto(in.readAll());
        }).then(QCoreApplication::instance(), [promise, fail](const std::optional<QByteArray> &jpeg) {
            if (!jpeg) {
                fail(l10n().photoUnreadable());
                return;
            }
            // shrinkPhoto only writes JPEG, so the type is fixed.
            promise->addResult(std::optional<PhotoData>(PhotoData{*jpeg, QStringLiteral("image/jpeg")}));
            promise->finish();
        });
    });
    return result;
}

} // namespace ovrin
