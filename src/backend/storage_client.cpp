/*
 * Talks to the storage service over SessionHttp: it builds object URLs from a bucket and a path,
 * uploads bodies, and asks for signed read links. `upload` and `uploadFile` differ only in where
 * the body comes from, and both hand over to `sendUpload`, which sets method, URL, headers and
 * timeout, then extracts the stored key from the answer. A non-success status becomes
 * `BackendError::fromStorage`. A success whose body lacks the expected field becomes a
 * BackendError carrying the status.
 */
#include "backend/storage_client.h"

#include "backend/backend_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Each segment is encoded on its own, so slashes stay separators while spaces, reserved and
// non-ASCII characters are percent-encoded: "a b/c" gives "a%20b/c". Empty segments (from a
// leading, trailing or doubled slash), "." and "..", backslashes, and characters below 0x20 or DEL
// throw std::invalid_argument.
QString encodedSegments(const QString& value) {
    const QStringList segments = value.split(u'/');
    QStringList encoded;
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == "."_L1 || segment == ".."_L1 || segment.contains(u'\\')) {
            throw std::invalid_argument("invalid storage path");
        }
        for (const QChar c : segment) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                throw std::invalid_argument("invalid storage path");
            }
        }
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return encoded.join(u'/');
}

// A parse error or a non-object document gives an empty object, so callers see a missing field
// rather than an exception.
QJsonObject objectOf(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject{};
}

} // namespace

StorageClient::StorageClient(QUrl baseUrl, SessionHttp http)
    : m_baseUrl(std::move(baseUrl))
    , m_http(std::move(http)) {}

QString StorageClient::objectPath(const QString& bucket, const QString& path) {
    // encodedSegments would accept "a/b" as two segments, so a slash in the bucket is refused
    // before it gets there.
    if (bucket.contains(u'/')) {
        throw std::invalid_argument("invalid storage bucket");
    }
    return encodedSegments(bucket) + u'/' + encodedSegments(path);
}

QCoro::Task<QString> StorageClient::upload(QString bucket, QString path, QByteArray bytes,
                                           QString contentType, StorageUploadOptions options) const {
    HttpRequest request;
    request.body = std::move(bytes);
    return sendUpload(std::move(request), std::move(bucket), std::move(path), std::move(contentType),
                      std::move(options));
}

QCoro::Task<QString> StorageClient::uploadFile(QString bucket, QString path, QString filePath,
                                               QString contentType, StorageUploadOptions options) const {
    HttpRequest request;
    // The file is opened only when the request asks for its body, and a file that cannot be opened
    // yields nullptr. The lambda holds its own copy of the path.
    request.bodySource = [filePath]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        return file;
    };
    return sendUpload(std::move(request), std::move(bucket), std::move(path), std::move(contentType),
                      std::move(options));
}

// The step count is a ceiling division. 0 or negative bytes give 5 minutes, 1 byte gives 6,
// exactly 4 MiB gives 6, and 4 MiB + 1 gives 7. 50 MiB is 12.5 steps, rounded up to 13, which
// gives 18 minutes.
std::chrono::milliseconds StorageClient::uploadTimeoutFor(qint64 bytes) {
    constexpr qint64 step = 4 * 1024 * 1024;
    const qint64 steps = bytes <= 0 ? 0 : (bytes + step - 1) / step;
    return std::chrono::minutes(5) + std::chrono::minutes(steps);
}

QCoro::Task<QString> StorageClient::sendUpload(HttpRequest request, QString bucket, QString path,
                                               QString contentType, StorageUploadOptions options) const {
    request.method = "POST";
    request.url = QUrl(m_baseUrl.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) +
                           u"/storage/v1/object/"_s + objectPath(bucket, path),
                       QUrl::StrictMode);
    request.timeout = options.timeout;
    request.header("Content-Type", contentType.toUtf8())
        .header("cache-control", "max-age=" + options.cacheControl.toUtf8())
        .header("x-upsert", options.upsert ? "true" : "false");
    // Copied: this object may be gone once the request is under way.
    const SessionHttp http = m_http;
    const HttpResponse response = co_await http.send(std::move(request));
    if (!response.isSuccess()) {
        throw BackendError::fromStorage(response.status, response.body);
    }
    // The storage service names the stored object in "Key"; an empty or missing value is treated
    // as a malformed answer.
    const QString key = objectOf(response.body).value("Key"_L1).toString();
    if (key.isEmpty()) {
        throw BackendError({}, u"Invalid storage answer"_s, {}, {}, response.status);
    }
    co_return key;
}

QCoro::Task<QUrl> StorageClient::createSignedUrl(QString bucket, QString path, int expiresInSeconds,
                                                 std::chrono::milliseconds timeout) const {
    const QString root = m_baseUrl.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash) + u"/storage/v1"_s;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(root + u"/object/sign/"_s + objectPath(bucket, path), QUrl::StrictMode);
    request.timeout = timeout;
    request.body =
        QJsonDocument(QJsonObject{{u"expiresIn"_s, expiresInSeconds}}).toJson(QJsonDocument::Compact);
    request.header("Content-Type", "application/json");
    const HttpResponse response = co_await m_http.send(std::move(request));
    if (!response.isSuccess()) {
        throw BackendError::fromStorage(response.status, response.body);
    }
    // A path under the service root, never another host.
    const QString signedPath = objectOf(response.body).value("signedURL"_L1).toString();
    if (!signedPath.startsWith(u"/object/sign/"_s)) {
        throw BackendError({}, u"Invalid storage answer"_s, {}, {}, response.status);
    }
    const QUrl url(root + signedPath, QUrl::TolerantMode);
    if (!url.isValid()) {
        throw BackendError({}, u"Invalid storage answer"_s, {}, {}, response.status);
    }
    co_return url;
}
