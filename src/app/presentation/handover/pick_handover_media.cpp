/*
 * Wraps the desktop file picker for handover proofs. The dialog title depends on the kind, and the
 * filter allows only the listed photo and video extensions. A chosen path becomes a
 * PickedHandoverVideo holding the absolute path, the size and a MIME type; a cancelled pick yields
 * nullopt.
 */
#include "presentation/handover/pick_handover_media.h"

#include "platform/delivery_desktop.h"

#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<PickedHandoverVideo>> pickHandoverMedia(QWidget* parent, HandoverMediaKind kind) {
    const QString title = kind == HandoverMediaKind::photo ? u"Photo de la commande remise"_s
                                                           : u"Vidéo de la commande remise"_s;
    QCoro::Task<std::optional<QString>> picking = DeliveryDesktop::current().pickFile(
        parent, title, u"Photos et vidéos"_s,
        {u"mp4"_s, u"mov"_s, u"webm"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s});
    const std::optional<QString> path = co_await std::move(picking);
    if (!path)
        co_return std::nullopt;
    const QFileInfo file(*path);
    PickedHandoverVideo picked;
    picked.path = file.absoluteFilePath();
    // A missing or unreadable file counts as empty: the size check refuses it.
    picked.sizeBytes = file.isFile() ? file.size() : 0;
    // The type comes from the file name and the requested kind, not from the file's contents.
    picked.mimeType = handoverMimeFor(file.fileName(), kind);
    co_return picked;
}
