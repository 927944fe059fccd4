#pragma once

#include "data/delivery_rpc.h"
#include "domain/handover/handover_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class BackendClient;

// The file storage side of the proofs: a file stored at a path of the proofs' bucket (streamed from disk,
// never overwriting an object, cache lifetime one hour), and a signed read link of a path. Production binds
// the backend client's storage; tests script it.
struct HandoverStorage {
    std::function<QCoro::Task<void>(QString objectPath, QString filePath, qint64 sizeBytes, QString mimeType)>
        upload;
    std::function<QCoro::Task<QString>(QString objectPath, int expiresInSeconds)> signedUrl;
};

// Through the backend client, which must outlive every call made; once it is gone a call fails with a
// NetworkError. The upload's deadline grows with the file (StorageClient::uploadTimeoutFor).
HandoverStorage backendHandoverStorage(BackendClient& client);

/**
 * The handover proofs of orders: the shop's policy, the proofs of an order, uploading and attaching a new
 * one, the customer's consent, and read links.
 *
 * Every database answer must be a record whose workspace_id is the workspace asked for; anything else is a
 * FormatError "Réponse hors espace.". An upload is checked (size, then type: FormatError with their
 * messages) before anything of the file is read or sent. Errors of the calls themselves propagate.
 *
 * The requirements of each workspace are kept for the whole program once read, replaced by every
 * savePolicy, and shared by all repositories of the same signed-in user; a repository of another user
 * starts the cache afresh. Stateless otherwise: no call touches the object after its first suspension.
 */
class HandoverVideoRepository {
public:
    static inline const QString bucket = QStringLiteral("trevando-handover-videos");
    static constexpr int signedUrlSeconds = 600;

    HandoverVideoRepository(DeliveryRpc rpc, HandoverStorage storage, QString userId);
    HandoverVideoRepository(BackendClient& client, QString userId);

    // trevando_handover_videos_v1: can_manage and videos (the proof records, oldest first; may be null).
    QCoro::Task<Record> list(QString workspaceId, QString deliveryId) const;
    // trevando_handover_policy_v1: video_required (or required), photo_required, can_manage.
    QCoro::Task<Record> policy(QString workspaceId) const;
    // The workspace's requirements: the cache, or the policy read once and kept.
    QCoro::Task<HandoverRequirements> requirements(QString workspaceId) const;
    // trevando_save_handover_policy_v2; the answer (shaped as policy's) replaces the cached requirements.
    QCoro::Task<Record> savePolicy(QString workspaceId, bool photo, bool video) const;
    // Stores the file at "<w>/<d>/<v4>.<ext>" and attaches it to the order. When the attach fails the
    // stored object stays.
    QCoro::Task<void> upload(PickedHandoverVideo picked, QString deliveryId, QString workspaceId) const;
    // trevando_set_handover_testimonial_v1; a null note when withdrawing.
    QCoro::Task<void> setTestimonial(QString workspaceId, QString proofId, bool consent,
                                     std::optional<QString> note) const;
    // A read link of the proof valid for ten minutes.
    QCoro::Task<QString> signedUrl(QString objectPath) const;

    // Empties the shared requirement cache (tests).
    static void forgetRequirements();

private:
    DeliveryRpc m_rpc;
    HandoverStorage m_storage;
    QString m_userId;
};
