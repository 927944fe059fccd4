/*
 * Turns a shop's proof policy into video and photo requirements, checks a picked proof file by
 * size and MIME type before upload, and sums up an order's stored proofs as facts.
 * readHandoverRequirements and handoverProofFacts build the two inputs that
 * handoverRequirementsMet, handoverComplete and handoverIntroduction combine. handoverMimeFor and
 * handoverExtensionFor map file names to MIME types and MIME types to stored extensions.
 * checkHandoverUpload uses the second map and throws FormatError on a bad size or type.
 */
#include "domain/handover/handover_rules.h"

#include "domain/records/format_error.h"

#include <QStringList>

using namespace Qt::StringLiterals;

HandoverRequirements readHandoverRequirements(const Record& policy) {
    const QJsonValue video = policy.value(u"video_required");
    HandoverRequirements requirements;
    // The older key `required` decides only when `video_required` is null or absent, so an
    // explicit false in `video_required` wins over `required` true.
    requirements.video = video.isNull() || video.isUndefined() ? isTrue(policy, u"required")
                                                               : isTrue(policy, u"video_required");
    requirements.photo = isTrue(policy, u"photo_required");
    return requirements;
}

QString handoverSizeMessage() {
    return u"Fichier vide ou de plus de 50 Mo."_s;
}

QString handoverTypeMessage() {
    return u"Format non accepté (vidéo MP4, MOV, WebM ; photo JPEG, PNG, WebP)."_s;
}

QString handoverForeignAnswerMessage() {
    return u"Réponse hors espace."_s;
}

QString handoverMimeFor(const QString& fileName, HandoverMediaKind kind) {
    const QString lower = fileName.toLower();
    // With no dot, lastIndexOf gives -1 and mid(0) takes the whole name, so "clip" becomes the
    // extension "clip" and falls to the kind's default; "Clip.MOV" is lower-cased to "mov" first.
    const QString extension = lower.mid(lower.lastIndexOf(u'.') + 1);
    if (extension == "mov"_L1)
        return u"video/quicktime"_s;
    if (extension == "webm"_L1)
        return u"video/webm"_s;
    if (extension == "png"_L1)
        return u"image/png"_s;
    if (extension == "webp"_L1)
        return u"image/webp"_s;
    if (extension == "jpg"_L1 || extension == "jpeg"_L1)
        return u"image/jpeg"_s;
    // Every extension not listed above ends here, "mp4" included.
    return kind == HandoverMediaKind::video ? u"video/mp4"_s : u"image/jpeg"_s;
}

std::optional<QString> handoverExtensionFor(const QString& mimeType) {
    if (mimeType == "video/quicktime"_L1)
        return u"mov"_s;
    if (mimeType == "video/webm"_L1)
        return u"webm"_s;
    if (mimeType == "video/mp4"_L1)
        return u"mp4"_s;
    if (mimeType == "image/jpeg"_L1)
        return u"jpg"_s;
    if (mimeType == "image/png"_L1)
        return u"png"_s;
    if (mimeType == "image/webp"_L1)
        return u"webp"_s;
    return std::nullopt;
}

QString checkHandoverUpload(qint64 sizeBytes, const QString& mimeType) {
    // Both bounds are inclusive: 1024 bytes and exactly 52 428 800 bytes pass, 1023 fails. Size is
    // tested first, so an empty file of an unknown type gets the size message.
    if (sizeBytes < kHandoverMinimumBytes || sizeBytes > kHandoverMaximumBytes)
        throw FormatError(handoverSizeMessage());
    const std::optional<QString> extension = handoverExtensionFor(mimeType);
    if (!extension)
        throw FormatError(handoverTypeMessage());
    return *extension;
}

bool isHandoverPhoto(const Record& proof) {
    return proof.value(u"media_kind") == u"photo"_s;
}

HandoverProofFacts handoverProofFacts(const Records& proofs) {
    HandoverProofFacts facts;
    facts.count = proofs.size();
    for (const Record& proof : proofs) {
        // Any media_kind other than "photo", a missing one included, marks a video.
        if (isHandoverPhoto(proof))
            facts.hasPhoto = true;
        else
            facts.hasVideo = true;
    }
    return facts;
}

bool handoverRequirementsMet(const HandoverRequirements& requirements, const HandoverProofFacts& facts) {
    return (!requirements.video || facts.hasVideo) && (!requirements.photo || facts.hasPhoto);
}

bool handoverComplete(const HandoverRequirements& requirements, const HandoverProofFacts& facts) {
    // Without requirements, one proof of either kind completes; with requirements the count is not
    // looked at.
    return requirements.any() ? handoverRequirementsMet(requirements, facts) : facts.count > 0;
}

QString handoverIntroduction(const HandoverRequirements& requirements, const HandoverProofFacts& facts) {
    QStringList missing;
    // With both kinds missing, the join below gives "une vidéo et une photo".
    if (requirements.video && !facts.hasVideo)
        missing << u"une vidéo"_s;
    if (requirements.photo && !facts.hasPhoto)
        missing << u"une photo"_s;
    if (missing.isEmpty())
        return u"Filmez ou photographiez la commande remise (devant la porte ou avec le client) : preuve de "
               u"livraison pour la boutique."_s;
    return u"Obligatoire avant de valider : "_s + missing.join(u" et "_s) +
           u" de la commande remise (devant la porte ou avec le client)."_s;
}

QString handoverEntryTitle(const Record& proof, qsizetype position) {
    const QJsonValue size = proof.value(u"size_bytes");
    // size_bytes may be a string or a number; a string that is not a number gives 0 and "0.0 Mo".
    // Example: 3 565 158 bytes / 1 048 576 gives "3.4 Mo".
    const double bytes = size.isString() ? size.toString().toDouble() : size.toDouble();
    // Fixed notation with a full stop whatever the locale.
    return (isHandoverPhoto(proof) ? u"Photo "_s : u"Vidéo "_s) + QString::number(position) + u" · "_s +
           QString::number(bytes / 1048576.0, 'f', 1) + u" Mo"_s;
}
