/*
 * Runs the handover proof calls through a remote procedure callable and a pair of storage
 * functions, and keeps one program-wide table of workspace requirements tagged with the user it
 * belongs to. Each database call goes through callOwn, which awaits the procedure and accepts the
 * answer only when it carries the requested workspace_id. requirements reads the table first and
 * otherwise reads the policy and stores the result; savePolicy replaces the entry with its own
 * answer. upload checks the file, stores it under a fresh path, then attaches that path to the
 * order. Every coroutine copies what it needs before its first co_await, so the repository is
 * never read after a suspension.
 */
#include "data/handover_video_repository.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/storage_client.h"
#include "domain/records/format_error.h"
#include "domain/records/random_identifier.h"

#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// One table for the program, for the signed-in user it was filled for.
struct RequirementCache {
    // The user whose repository last claimed the table; the entries belong to that user only.
    QString userId;
    QHash<QString, HandoverRequirements> entries;
};

// A function-local static, created on first use and shared by every repository in the program.
RequirementCache& requirementCache() {
    static RequirementCache cache;
    return cache;
}

// The cache's table for this user, emptied when another user filled it.
QHash<QString, HandoverRequirements>& entriesFor(const QString& userId) {
    // Claiming the table for another user drops its entries: filled for user A, then claimed for
    // B, it is emptied, and A's later inserts skip it because userId no longer matches.
    RequirementCache& cache = requirementCache();
    if (cache.userId != userId) {
        cache.userId = userId;
        cache.entries.clear();
    }
    return cache.entries;
}

// The record is accepted only when the answer is an object whose workspace_id is a string equal to
// the requested one; a missing, numeric or different workspace_id throws the same FormatError.
Record ownRecord(const QJsonValue& value, const QString& workspaceId) {
    const Record record = value.toObject();
    if (!value.isObject() || !record.value(u"workspace_id").isString() ||
        record.value(u"workspace_id").toString() != workspaceId)
        throw FormatError(handoverForeignAnswerMessage());
    return record;
}

// The arguments are taken by value so they live in the coroutine frame after the caller's
// temporaries are gone.
QCoro::Task<Record> callOwn(DeliveryRpc rpc, QString function, QJsonObject params, QString workspaceId) {
    QCoro::Task<QJsonValue> calling = rpc(function, params, std::nullopt);
    const QJsonValue value = co_await std::move(calling);
    co_return ownRecord(value, workspaceId);
}

} // namespace

HandoverStorage backendHandoverStorage(BackendClient& client) {
    // QPointer becomes null when the client is destroyed, so a call made after that throws the
    // cancellation error built by closed instead of using a dangling reference.
    QPointer<BackendClient> guarded(&client);
    const auto closed = [] {
        return NetworkError(QNetworkReply::OperationCanceledError, u"backend client closed"_s);
    };
    HandoverStorage storage;
    storage.upload = [guarded, closed](QString objectPath, QString filePath, qint64 sizeBytes,
                                       QString mimeType) -> QCoro::Task<void> {
        if (!guarded)
            throw closed();
        StorageUploadOptions options;
        options.cacheControl = u"3600"_s;
        options.upsert = false;
        // The deadline is derived from the file size, so a larger file gets a longer limit.
        options.timeout = StorageClient::uploadTimeoutFor(sizeBytes);
        // Started before the first suspension: the storage client is not touched afterwards.
        QCoro::Task<QString> sent = guarded->storage().uploadFile(HandoverVideoRepository::bucket, objectPath,
                                                                  filePath, mimeType, options);
        co_await std::move(sent);
    };
    storage.signedUrl = [guarded, closed](QString objectPath, int expiresInSeconds) -> QCoro::Task<QString> {
        if (!guarded)
            throw closed();
        QCoro::Task<QUrl> signing =
            guarded->storage().createSignedUrl(HandoverVideoRepository::bucket, objectPath, expiresInSeconds);
        const QUrl url = co_await std::move(signing);
        // Fully encoded so the returned text keeps its percent-escapes and can be used as a link
        // as it is.
        co_return url.toString(QUrl::FullyEncoded);
    };
    return storage;
}

HandoverVideoRepository::HandoverVideoRepository(DeliveryRpc rpc, HandoverStorage storage, QString userId)
    : m_rpc(std::move(rpc))
    , m_storage(std::move(storage))
    , m_userId(std::move(userId)) {
    // Claims the shared table for this user at once, dropping entries another user left in it.
    entriesFor(m_userId);
}

HandoverVideoRepository::HandoverVideoRepository(BackendClient& client, QString userId)
    : HandoverVideoRepository(backendDeliveryRpc(client), backendHandoverStorage(client), std::move(userId)) {
}

void HandoverVideoRepository::forgetRequirements() {
    // Resets the user too; the next construction or requirements call claims the table again.
    requirementCache() = {};
}

QCoro::Task<Record> HandoverVideoRepository::list(QString workspaceId, QString deliveryId) const {
    return callOwn(m_rpc, u"trevando_handover_videos_v1"_s,
                   QJsonObject{{u"w"_s, workspaceId}, {u"d"_s, deliveryId}}, workspaceId);
}

QCoro::Task<Record> HandoverVideoRepository::policy(QString workspaceId) const {
    return callOwn(m_rpc, u"trevando_handover_policy_v1"_s, QJsonObject{{u"w"_s, workspaceId}}, workspaceId);
}

QCoro::Task<HandoverRequirements> HandoverVideoRepository::requirements(QString workspaceId) const {
    const QString userId = m_userId;
    // Both entriesFor calls use the same user, so the second never clears what the first found.
    if (const auto cached = entriesFor(userId).constFind(workspaceId); cached != entriesFor(userId).cend())
        co_return *cached;
    QCoro::Task<Record> reading = policy(workspaceId);
    const Record answer = co_await std::move(reading);
    const HandoverRequirements read = readHandoverRequirements(answer);
    // Kept only while the same user is signed in.
    if (requirementCache().userId == userId)
        requirementCache().entries.insert(workspaceId, read);
    co_return read;
}

QCoro::Task<Record> HandoverVideoRepository::savePolicy(QString workspaceId, bool photo, bool video) const {
    const QString userId = m_userId;
    QCoro::Task<Record> saving = callOwn(
        m_rpc, u"trevando_save_handover_policy_v2"_s,
        QJsonObject{{u"w"_s, workspaceId}, {u"video_required"_s, video}, {u"photo_required"_s, photo}},
        workspaceId);
    const Record answer = co_await std::move(saving);
    // The same check as in requirements; the full answer is returned while only the requirements
    // read from it are cached.
    if (requirementCache().userId == userId)
        requirementCache().entries.insert(workspaceId, readHandoverRequirements(answer));
    co_return answer;
}

QCoro::Task<void> HandoverVideoRepository::upload(PickedHandoverVideo picked, QString deliveryId,
                                                  QString workspaceId) const {
    // Checked before anything of the file is read.
    const QString extension = checkHandoverUpload(picked.sizeBytes, picked.mimeType);
    // For workspace "w1", delivery "d7" and extension "mp4" the path is "w1/d7/<random id>.mp4"; a
    // new identifier is drawn on every call, so a repeated upload stores a new object.
    const QString objectPath = workspaceId + u'/' + deliveryId + u'/' + randomIdentifier() + u'.' + extension;
    // Copied before the storage await because the attach runs after a suspension.
    const DeliveryRpc rpc = m_rpc;
    QCoro::Task<void> storing = m_storage.upload(objectPath, picked.path, picked.sizeBytes, picked.mimeType);
    // A failed storage upload throws here, so the attach is never sent for a file that was not
    // stored.
    co_await std::move(storing);
    // The duration is sent as null.
    QCoro::Task<Record> attaching = callOwn(rpc, u"trevando_attach_handover_video_v1"_s,
                                            QJsonObject{{u"w"_s, workspaceId},
                                                        {u"d"_s, deliveryId},
                                                        {u"object_path"_s, objectPath},
                                                        {u"mime_type"_s, picked.mimeType},
                                                        {u"size_bytes"_s, picked.sizeBytes},
                                                        {u"duration_ms"_s, QJsonValue::Null}},
                                            workspaceId);
    co_await std::move(attaching);
}

QCoro::Task<void> HandoverVideoRepository::setTestimonial(QString workspaceId, QString proofId, bool consent,
                                                          std::optional<QString> note) const {
    QCoro::Task<Record> setting =
        callOwn(m_rpc, u"trevando_set_handover_testimonial_v1"_s,
                QJsonObject{{u"w"_s, workspaceId},
                            {u"video"_s, proofId},
                            {u"consent"_s, consent},
                            {u"note"_s, note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null)}},
                workspaceId);
    co_await std::move(setting);
}

QCoro::Task<QString> HandoverVideoRepository::signedUrl(QString objectPath) const {
    // Links last signedUrlSeconds, 600 seconds.
    return m_storage.signedUrl(std::move(objectPath), signedUrlSeconds);
}
