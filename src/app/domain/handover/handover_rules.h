#pragma once

#include "domain/records/record.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What a shop requires before a courier may declare a delivery.
struct HandoverRequirements {
    bool video = false;
    bool photo = false;

    bool any() const { return video || photo; }
    friend bool operator==(const HandoverRequirements&, const HandoverRequirements&) = default;
};

// A policy record: video when `video_required` is true, or, when that key is null or absent, when the older
// key `required` is true; photo when `photo_required` is true. Anything else counts as not required.
HandoverRequirements readHandoverRequirements(const Record& policy);

enum class HandoverMediaKind { video, photo };

// A file the user picked to send as a proof: where it is, its size when picked and its type. The bytes stay
// on disk; the upload streams them.
struct PickedHandoverVideo {
    QString path;
    qint64 sizeBytes = 0;
    QString mimeType;
};

inline constexpr qint64 kHandoverMinimumBytes = 1024;
inline constexpr qint64 kHandoverMaximumBytes = 50 * 1024 * 1024;

// The messages of the proof format errors, shown as they are.
QString handoverSizeMessage();
QString handoverTypeMessage();
QString handoverForeignAnswerMessage();

// The type of a picked file from its name's extension (case ignored); an unknown or missing extension gives
// video/mp4 for a video and image/jpeg for a photo.
QString handoverMimeFor(const QString& fileName, HandoverMediaKind kind);

// The stored file's extension for an accepted type ("mov", "webm", "mp4", "jpg", "png", "webp"); nullopt
// for any other type.
std::optional<QString> handoverExtensionFor(const QString& mimeType);

// Checks a file before anything of it is read or sent: its size first, then its type. Answers the
// extension; throws FormatError with the size or the type message.
QString checkHandoverUpload(qint64 sizeBytes, const QString& mimeType);

// A proof record counts as a photo only when its media_kind is "photo"; anything else is a video.
bool isHandoverPhoto(const Record& proof);

// The proofs of an order as far as the requirements are concerned.
struct HandoverProofFacts {
    bool hasVideo = false;
    bool hasPhoto = false;
    qsizetype count = 0;
};
HandoverProofFacts handoverProofFacts(const Records& proofs);

// With requirements: every required kind is present; without: at least one proof exists.
bool handoverComplete(const HandoverRequirements& requirements, const HandoverProofFacts& facts);
// Every required kind is present (true when nothing is required): the gate's test.
bool handoverRequirementsMet(const HandoverRequirements& requirements, const HandoverProofFacts& facts);

// The dialog's introduction: what is still missing, or the general invitation.
QString handoverIntroduction(const HandoverRequirements& requirements, const HandoverProofFacts& facts);

// "Vidéo 2 · 3.4 Mo": the kind, the position in the whole list from 1, the size in MiB with one decimal and a
// full stop.
QString handoverEntryTitle(const Record& proof, qsizetype position);
