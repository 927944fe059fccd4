/*
 * Tests the handover proof rules. They cover reading which proof kinds a policy requires, choosing
 * a MIME type from a file name, and checking an upload's size and type. They also cover judging
 * whether the proofs present meet the requirement, the introduction text shown, and each proof
 * entry's title. Each test runs a table of cases through one or a few free functions and streams
 * or traces the failing row's input. Records are built from JSON text or from a kind and a size,
 * so the tests share no state and can run in any order.
 */
#include "domain/handover/handover_rules.h"
#include "domain/records/format_error.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Text that does not parse as a JSON object gives an empty Record; every policy in the tables
// below is valid JSON.
Record json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The default of 2048 bytes lies inside the range the upload check accepts, so rows that leave it
// out only vary the kind.
Record proof(const char* kind, double size = 2048) {
    return Record{{u"media_kind"_s, QString::fromUtf8(kind)}, {u"size_bytes"_s, size}};
}

} // namespace

// The rows pin the precedence. "video_required" decides the video requirement when present and not
// null, and otherwise "required" stands in for it. "photo_required" has no fallback. Only JSON
// booleans count, so the text "true" and the number 1 both read as false.
TEST(HandoverRules, RequirementsReadTheOlderKeyOnlyWhenTheVideoKeyIsMissingOrNull) {
    const struct {
        const char* policy;
        bool video;
        bool photo;
    } cases[] = {
        {R"({})", false, false},
        {R"({"required": true})", true, false},
        {R"({"required": true, "video_required": null})", true, false},
        {R"({"required": true, "video_required": false})", false, false},
        {R"({"video_required": true, "photo_required": true})", true, true},
        {R"({"video_required": "true", "photo_required": 1})", false, false},
        {R"({"required": false, "photo_required": true})", false, true},
    };
    // Streaming the policy text names the row that failed.
    for (const auto& c : cases) {
        const HandoverRequirements read = readHandoverRequirements(json(c.policy));
        EXPECT_EQ(read.video, c.video) << c.policy;
        EXPECT_EQ(read.photo, c.photo) << c.policy;
    }
}

// Only the text after the last full stop counts, so "a.b.webp" reads as "webp". Case is ignored. A
// known extension wins over the kind, so "clip.webm" as a photo still gives video/webm. An unknown
// or absent extension falls back on the kind: video/mp4 for video and image/jpeg for photo. That
// is why "film.avi" and "photo.heic" get those defaults.
TEST(HandoverRules, MimeTypeFromTheLastExtensionWhateverItsCase) {
    const struct {
        const char* name;
        HandoverMediaKind kind;
        const char* mime;
    } cases[] = {
        {"porte.MOV", HandoverMediaKind::video, "video/quicktime"},
        {"clip.webm", HandoverMediaKind::photo, "video/webm"},
        {"remise.PNG", HandoverMediaKind::video, "image/png"},
        {"a.b.webp", HandoverMediaKind::video, "image/webp"},
        {"Remise.JPEG", HandoverMediaKind::video, "image/jpeg"},
        {"remise.jpg", HandoverMediaKind::video, "image/jpeg"},
        {"sans_point", HandoverMediaKind::video, "video/mp4"},
        {"sans_point", HandoverMediaKind::photo, "image/jpeg"},
        {"mov", HandoverMediaKind::photo, "video/quicktime"}, // no full stop: the whole name counts
        {"film.avi", HandoverMediaKind::video, "video/mp4"},
        {"photo.heic", HandoverMediaKind::photo, "image/jpeg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handoverMimeFor(QString::fromUtf8(c.name), c.kind), QString::fromUtf8(c.mime)) << c.name;
}

// Sizes from 1024 to 52428800 bytes (50 × 1024 × 1024) are accepted, both ends included. On
// success the function returns the extension matching the MIME type. The type is compared exactly
// as given, so "IMAGE/PNG" is refused with the format message, not the size one.
TEST(HandoverRules, UploadCheckRefusesTheSizeBeforeTheTypeAndNamesTheExtension) {
    const struct {
        qint64 size;
        const char* mime;
        const char* extension; // nullptr: refused
        bool sizeRefused;
    } cases[] = {
        {1023, "video/mp4", nullptr, true},        {1024, "video/mp4", "mp4", false},
        {52428800, "image/jpeg", "jpg", false},    {52428801, "image/jpeg", nullptr, true},
        {0, "application/pdf", nullptr, true}, // both wrong: the size speaks first
        {4096, "application/pdf", nullptr, false}, {4096, "video/quicktime", "mov", false},
        {4096, "video/webm", "webm", false},       {4096, "image/png", "png", false},
        {4096, "image/webp", "webp", false},       {4096, "IMAGE/PNG", nullptr, false},
    };
    // SCOPED_TRACE tags every failure inside the loop with the row's size and type.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.mime);
        if (c.extension) {
            EXPECT_EQ(checkHandoverUpload(c.size, QString::fromUtf8(c.mime)), QString::fromUtf8(c.extension));
            continue;
        }
        // A refused row must throw FormatError, and a normal return records a failure. The caught
        // message shows which of the two refusals fired.
        try {
            checkHandoverUpload(c.size, QString::fromUtf8(c.mime));
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.sizeRefused ? u"Fichier vide ou de plus de 50 Mo."_s
                                                     : u"Format non accepté (vidéo MP4, MOV, WebM ; photo "
                                                       u"JPEG, PNG, WebP)."_s);
        }
    }
}

// The rows pin two outcomes. Requirements are met once each required kind has a proof, and
// complete also needs at least one proof; so an empty list with nothing required is met but not
// complete. Any kind other than "photo", even "clip" or an empty text, counts as a video. The
// introduction is the general text when met, otherwise the list of missing items joined with " et
// ".
TEST(HandoverRules, CompletenessAndIntroductionFollowWhatIsRequiredAndPresent) {
    const QString general =
        u"Filmez ou photographiez la commande remise (devant la porte ou avec le client) : "
        u"preuve de livraison pour la boutique."_s;
    // Builds the expected text for unmet requirements around the missing items.
    const auto missing = [](const QString& items) -> QString {
        return u"Obligatoire avant de valider : "_s + items +
               u" de la commande remise (devant la porte ou avec le client)."_s;
    };
    const struct {
        HandoverRequirements required;
        Records proofs;
        bool complete;
        bool met;
        QString introduction;
    } cases[] = {
        {{}, Records{}, false, true, general},
        {{}, Records{proof("video")}, true, true, general},
        {{.video = true}, Records{proof("photo")}, false, false, missing(u"une vidéo"_s)},
        {{.video = true, .photo = true}, Records{}, false, false, missing(u"une vidéo et une photo"_s)},
        {{.video = true, .photo = true}, Records{proof("clip")}, false, false, missing(u"une photo"_s)},
        {{.photo = true}, Records{proof("photo")}, true, true, general},
        {{.video = true, .photo = true}, Records{proof("photo"), proof("")}, true, true, general},
    };
    for (const auto& c : cases) {
        // The facts are derived once from the proof list and passed to all three checks, so they
        // judge the same summary.
        const HandoverProofFacts facts = handoverProofFacts(c.proofs);
        SCOPED_TRACE(c.introduction.toStdString());
        EXPECT_EQ(handoverComplete(c.required, facts), c.complete);
        EXPECT_EQ(handoverRequirementsMet(c.required, facts), c.met);
        EXPECT_EQ(handoverIntroduction(c.required, facts), c.introduction);
    }
}

// The title is the kind word, the position passed in, and the size in mebibytes to one decimal
// with a full stop. Trace: 3565158 / 1048576 ≈ 3.39999962, shown as "3.4". 1024 bytes gives "0.0".
// A non-photo kind such as "other" is titled as a video. A size given as the text "2097152" is
// still read as 2.0.
TEST(HandoverRules, EntryTitleCountsThePositionInTheWholeListAndShowsMebibytesWithAFullStop) {
    const struct {
        Record proof;
        qsizetype position;
        const char* title;
    } cases[] = {
        {proof("video", 3565158), 2, "Vidéo 2 · 3.4 Mo"},
        {proof("photo", 1024), 1, "Photo 1 · 0.0 Mo"},
        {proof("photo", 52428800), 3, "Photo 3 · 50.0 Mo"},
        {proof("other", 1572864), 12, "Vidéo 12 · 1.5 Mo"},
        {Record{{u"media_kind"_s, u"photo"_s}, {u"size_bytes"_s, u"2097152"_s}}, 1, "Photo 1 · 2.0 Mo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handoverEntryTitle(c.proof, c.position), QString::fromUtf8(c.title));
}
