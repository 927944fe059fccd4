/*
 * Tests HandoverVideoRepository against one Script that answers both the database functions and
 * the storage. An upload first checks the picked file's size and type, then stores it under
 * workspace/order/random-id with an extension from its type, and only then attaches the stored
 * path. Every database answer must be an object whose workspace_id is the workspace asked for.
 * Handover requirements are cached per signed-in user across repository instances and replaced by
 * saves, which is why SetUp clears that cache before each test.
 */
#include "data/handover_video_repository.h"
#include "domain/records/format_error.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gmock/gmock.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Fixed ids in version-4 UUID form, used as the workspace and the order.
const QString W = u"11111111-1111-4111-8111-111111111111"_s;
const QString D = u"22222222-2222-4222-8222-222222222222"_s;

// The database functions and the storage, answered by a script; every call is remembered.
struct Script {
    struct Call {
        QString name;
        QJsonObject params;
    };
    QList<Call> calls;
    // The default answer names workspace W, so it passes the workspace check of every operation.
    std::function<QJsonValue(const Call&)> answer = [](const Call&) {
        return QJsonValue(QJsonObject{{u"workspace_id"_s, W}});
    };
    // uploads and uploadSizes grow together, one entry per attempted store.
    QStringList uploads; // object paths
    QList<qint64> uploadSizes;
    // When set, the store throws only after recording path and size, so a failed attempt is still
    // visible.
    bool uploadFails = false;
    // Lifetimes, in seconds, asked of signedUrl, in call order.
    QList<int> signedLifetimes;

    QStringList names() const {
        QStringList out;
        for (const Call& call : calls)
            out << call.name;
        return out;
    }
};

// The call is recorded first and then handed to answer, so a scripted answer can depend on the
// function name and params.
QCoro::Task<QJsonValue> scripted(std::shared_ptr<Script> script, QString name, QJsonObject params) {
    script->calls.append({name, params});
    co_return script->answer(script->calls.last());
}

QCoro::Task<void> scriptedUpload(std::shared_ptr<Script> script, QString path, qint64 size) {
    script->uploads << path;
    script->uploadSizes << size;
    if (script->uploadFails)
        throw std::runtime_error("storage refused");
    co_return;
}

// Returns a fake link built from the path, whatever the lifetime.
QCoro::Task<QString> scriptedSign(std::shared_ptr<Script> script, QString path, int seconds) {
    script->signedLifetimes << seconds;
    co_return u"http://backend/storage/v1/object/sign/"_s + path + u"?token=t"_s;
}

// The upload lambda ignores its second and fourth arguments and the RPC lambda ignores the
// timeout; user sets whose requirement cache is used.
HandoverVideoRepository repositoryOf(const std::shared_ptr<Script>& script, const QString& user = u"u-1"_s) {
    HandoverStorage storage;
    storage.upload = [script](QString path, QString, qint64 size, QString) {
        return scriptedUpload(script, std::move(path), size);
    };
    storage.signedUrl = [script](QString path, int seconds) {
        return scriptedSign(script, std::move(path), seconds);
    };
    return HandoverVideoRepository(
        [script](QString name, QJsonObject params, std::optional<std::chrono::milliseconds>) {
            return scripted(script, std::move(name), std::move(params));
        },
        storage, user);
}

// Gives a placeholder when the outcome succeeded or failed with anything other than a FormatError,
// so a wrong outcome shows up as a text mismatch.
QString formatMessage(const auto& outcome) {
    const std::optional<FormatError> error = errorAs<FormatError>(outcome);
    return error ? error->message() : u"<no format error>"_s;
}

class HandoverVideoRepositoryTest : public ::testing::Test {
protected:
    // The requirement cache outlives any one repository; without this a value cached in one test
    // would satisfy reads in the next.
    void SetUp() override { HandoverVideoRepository::forgetRequirements(); }
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

} // namespace

// An upper-case .JPEG name is stored with a lower-case .jpg extension and attached as image/jpeg
// with its 4096-byte size; duration_ms is sent as an explicit null.
TEST_F(HandoverVideoRepositoryTest, UploadStoresUnderWorkspaceAndOrderThenAttachesWhatWasStored) {
    const HandoverVideoRepository repository = repositoryOf(script);
    const PickedHandoverVideo picked{u"/tmp/Remise.JPEG"_s, 4096,
                                     handoverMimeFor(u"Remise.JPEG"_s, HandoverMediaKind::video)};

    succeeded(run(repository.upload(picked, D, W)));

    ASSERT_EQ(script->uploads.size(), 1);
    // Workspace, then order, then a lower-case version-4 UUID: a new random name for every upload.
    static const QRegularExpression path(
        u"^"_s + W + u"/"_s + D +
        u"/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg$"_s);
    EXPECT_TRUE(path.match(script->uploads[0]).hasMatch()) << script->uploads[0].toStdString();
    // Storing calls no database function before the attach, and the attach is the only call.
    ASSERT_EQ(script->names(), QStringList{u"trevando_attach_handover_video_v1"_s});
    const QJsonObject attach = script->calls[0].params;
    EXPECT_EQ(attach.value(u"w"_s).toString(), W);
    EXPECT_EQ(attach.value(u"d"_s).toString(), D);
    EXPECT_EQ(attach.value(u"object_path"_s).toString(), script->uploads[0]);
    EXPECT_EQ(attach.value(u"mime_type"_s).toString(), u"image/jpeg"_s);
    EXPECT_EQ(attach.value(u"size_bytes"_s).toInteger(), 4096);
    EXPECT_TRUE(attach.contains(u"duration_ms"_s) && attach.value(u"duration_ms"_s).isNull());
}

// 1023 bytes and 52428801 bytes (one over 50 × 1048576) are refused as empty or too large, and
// video/x-msvideo by type; 52428800 bytes passes the checks and reaches the store.
TEST_F(HandoverVideoRepositoryTest, RefusedFilesAndFailedStoresCallNothingFurther) {
    const HandoverVideoRepository repository = repositoryOf(script);
    const struct {
        qint64 size;
        const char* mime;
        const char* message;
    } refused[] = {
        {1023, "video/mp4", "Fichier vide ou de plus de 50 Mo."},
        {52428801, "video/mp4", "Fichier vide ou de plus de 50 Mo."},
        {2048, "video/x-msvideo", "Format non accepté (vidéo MP4, MOV, WebM ; photo JPEG, PNG, WebP)."},
    };
    for (const auto& c : refused) {
        const PickedHandoverVideo picked{u"/tmp/x"_s, c.size, QString::fromUtf8(c.mime)};
        EXPECT_EQ(formatMessage(run(repository.upload(picked, D, W))), QString::fromUtf8(c.message));
    }
    // A refused file never reaches the storage.
    EXPECT_TRUE(script->uploads.isEmpty());

    // A storage failure surfaces as the storage's own exception, and the attach is never called.
    script->uploadFails = true;
    EXPECT_TRUE(errorAs<std::runtime_error>(
        run(repository.upload(PickedHandoverVideo{u"/tmp/x.mp4"_s, 52428800, u"video/mp4"_s}, D, W))));
    EXPECT_EQ(script->uploadSizes, QList<qint64>{52428800});
    EXPECT_TRUE(script->calls.isEmpty()); // no attach after a failed store
}

// Four answers fail the same check in all five operations: another workspace, no workspace_id, an
// array, and null.
TEST_F(HandoverVideoRepositoryTest, EveryAnswerMustBeARecordOfTheWorkspaceAskedFor) {
    const HandoverVideoRepository repository = repositoryOf(script);
    const QJsonValue answers[] = {
        QJsonObject{{u"workspace_id"_s, u"33333333-3333-4333-8333-333333333333"_s},
                    {u"videos"_s, QJsonArray{}}},
        QJsonObject{{u"videos"_s, QJsonArray{}}},
        QJsonArray{QJsonObject{{u"workspace_id"_s, W}}},
        QJsonValue(QJsonValue::Null),
    };
    const PickedHandoverVideo picked{u"/tmp/x.mp4"_s, 2048, u"video/mp4"_s};
    for (const QJsonValue& answer : answers) {
        script->answer = [answer](const Script::Call&) { return answer; };
        const QString foreign = u"Réponse hors espace."_s;
        EXPECT_EQ(formatMessage(run(repository.list(W, D))), foreign);
        EXPECT_EQ(formatMessage(run(repository.policy(W))), foreign);
        EXPECT_EQ(formatMessage(run(repository.savePolicy(W, true, false))), foreign);
        EXPECT_EQ(formatMessage(run(repository.upload(picked, D, W))), foreign);
        EXPECT_EQ(formatMessage(run(repository.setTestimonial(W, u"p-1"_s, false, std::nullopt))), foreign);
    }
}

// The policy is read once for two repositories of the same user; a save replaces the cached value
// for both without a new read, and a different user reads again.
TEST_F(HandoverVideoRepositoryTest, RequirementsAreReadOncePerUserAndReplacedBySaves) {
    int policyReads = 0;
    script->answer = [&policyReads](const Script::Call& call) {
        if (call.name == u"trevando_handover_policy_v1"_s)
            ++policyReads;
        if (call.name == u"trevando_save_handover_policy_v2"_s)
            return QJsonValue(QJsonObject{{u"workspace_id"_s, W},
                                          {u"video_required"_s, call.params.value(u"video_required"_s)},
                                          {u"photo_required"_s, call.params.value(u"photo_required"_s)}});
        // An answer with only required true reads as video required and photo not required.
        return QJsonValue(QJsonObject{{u"workspace_id"_s, W}, {u"required"_s, true}});
    };
    const HandoverVideoRepository first = repositoryOf(script);
    const HandoverVideoRepository second = repositoryOf(script);

    EXPECT_EQ(valueOf(run(first.requirements(W))), (HandoverRequirements{.video = true, .photo = false}));
    EXPECT_EQ(valueOf(run(second.requirements(W))), (HandoverRequirements{.video = true, .photo = false}));
    EXPECT_EQ(policyReads, 1);

    // savePolicy's second argument goes out as photo_required and its third as video_required.
    valueOf(run(second.savePolicy(W, true, false)));
    const QJsonObject saved = script->calls.last().params;
    EXPECT_EQ(saved.value(u"photo_required"_s), QJsonValue(true));
    EXPECT_EQ(saved.value(u"video_required"_s), QJsonValue(false));
    // The save's answer echoes the sent flags, and first sees them at once though second made the
    // save.
    EXPECT_EQ(valueOf(run(first.requirements(W))), (HandoverRequirements{.video = false, .photo = true}));
    EXPECT_EQ(policyReads, 1);

    // Another signed-in user starts afresh.
    const HandoverVideoRepository other = repositoryOf(script, u"u-2"_s);
    EXPECT_EQ(valueOf(run(other.requirements(W))), (HandoverRequirements{.video = true, .photo = false}));
    EXPECT_EQ(policyReads, 2);
}

// Consent sends the note text or an explicit null; signed links are asked for 600 seconds, ten
// minutes.
TEST_F(HandoverVideoRepositoryTest, ConsentSendsTheNoteOrNullAndLinksLastTenMinutes) {
    const HandoverVideoRepository repository = repositoryOf(script);
    succeeded(run(repository.setTestimonial(W, u"p-1"_s, true, u"Accord oral"_s)));
    succeeded(run(repository.setTestimonial(W, u"p-1"_s, false, std::nullopt)));
    ASSERT_EQ(script->calls.size(), 2);
    EXPECT_EQ(script->calls[0].params,
              (QJsonObject{
                  {u"w"_s, W}, {u"video"_s, u"p-1"_s}, {u"consent"_s, true}, {u"note"_s, u"Accord oral"_s}}));
    // Together these checks tell an explicit null apart from a missing key.
    EXPECT_TRUE(script->calls[1].params.value(u"note"_s).isNull());
    EXPECT_TRUE(script->calls[1].params.contains(u"note"_s));

    const QString link = valueOf(run(repository.signedUrl(W + u"/"_s + D + u"/a.mp4"_s)));
    EXPECT_TRUE(link.startsWith(u"http://backend/storage/v1/object/sign/"_s));
    EXPECT_EQ(script->signedLifetimes, QList<int>{600});
}
