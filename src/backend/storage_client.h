#pragma once

#include "backend/session_http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

struct StorageUploadOptions {
    // Cache lifetime in seconds, sent as "max-age=<value>".
    QString cacheControl = QStringLiteral("3600");
    // Replace an existing object; false makes an existing object a refusal (httpStatus 409).
    bool upsert = false;
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
};

/**
 * Files in the backend's storage service: upload of bytes to a path of a bucket, and signed read
 * links. Refusals are BackendError with the service's code ("ResourceAlreadyExists"…) and, as
 * httpStatus, the status the service meant (409 for an existing object); transport failures are
 * TransportError.
 */
class StorageClient {
public:
    StorageClient(QUrl baseUrl, SessionHttp http);

    // Stores the bytes at bucket/path; returns the stored object's key ("<bucket>/<path>").
    QCoro::Task<QString> upload(QString bucket, QString path, QByteArray bytes, QString contentType,
                                StorageUploadOptions options = {}) const;
    // Stores the file at `filePath` the same way, read from disk while it is sent (never held whole in
    // memory). A file that cannot be opened fails with NetworkError before anything is sent.
    QCoro::Task<QString> uploadFile(QString bucket, QString path, QString filePath, QString contentType,
                                    StorageUploadOptions options = {}) const;

    // A deadline for an upload of `bytes` that a slow link still meets: 5 minutes, plus one minute per
    // started 4 MiB (18 minutes for 50 MiB, about 0.5 Mbit/s).
    static std::chrono::milliseconds uploadTimeoutFor(qint64 bytes);

    // A link that reads the object without credentials for `expiresInSeconds`, as a full URL.
    QCoro::Task<QUrl> createSignedUrl(QString bucket, QString path, int expiresInSeconds = 600,
                                      std::chrono::milliseconds timeout = kDefaultRequestTimeout) const;

    // The object path under the service root, each segment percent-encoded. Throws
    // std::invalid_argument for an empty, absolute or dot segment, or a control character.
    static QString objectPath(const QString& bucket, const QString& path);

private:
    QCoro::Task<QString> sendUpload(HttpRequest request, QString bucket, QString path, QString contentType,
                                    StorageUploadOptions options) const;

    QUrl m_baseUrl;
    SessionHttp m_http;
};
