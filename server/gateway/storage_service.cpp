/*
 * Serves stored objects under object/, object/sign/ and object/authenticated/. These cover uploads
 * of raw or multipart bodies, signed download links, and downloads, each with bucket and name
 * checked against fixed patterns. Permission comes from database functions run as the service
 * role, given the caller's user id. The bytes live under the data directory at
 * storage/objects/<bucket>/<name>. An upload writes a temporary file, inserts the storage.objects
 * row, renames the file into place and only then commits. A download reads the row for its
 * headers, reads the file on a worker thread, and answers a single byte range when asked. Errors
 * are JSON objects with statusCode, code, error and message.
 */
#include "storage_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

// 50 MiB, the largest object an upload may store.
constexpr qint64 kMaxObjectBytes = 52'428'800;
// 64 KiB allowed on top of the object for multipart headers and boundaries.
constexpr qint64 kMultipartAllowance = 64 * 1024;
// 604,800 seconds: signed links never last longer than seven days.
constexpr qint64 kMaxLinkSeconds = 7LL * 24 * 3600;
// Claims for the service-role transactions that run the storage checks and row changes.
constexpr auto kServiceClaims = R"({"role":"service_role"})";

// The C locale keeps day and month names in English, as HTTP dates need.
QByteArray httpDate(const QDateTime& at) {
    return QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

GatewayResponse accessDenied(const QString& message) {
    return storageError("403", QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"), message);
}

GatewayResponse noSuchKey() {
    return storageError("404", QStringLiteral("NoSuchKey"), QStringLiteral("not_found"),
                        QStringLiteral("Object not found"));
}

GatewayResponse internalError() {
    return storageError("500", QStringLiteral("InternalError"), QStringLiteral("Internal Server Error"),
                        QStringLiteral("Internal Server Error"));
}

GatewayResponse invalidJwt(const QString& message) {
    return storageError("400", QStringLiteral("InvalidJWT"), QStringLiteral("InvalidJWT"), message);
}

// Splits on ';' and compares parameter names case-insensitively, stripping surrounding quotes. For
// example, name on form-data; name="file"; filename="a.png" gives file, and does not match
// filename.
QByteArray headerParameter(const QByteArray& header, QByteArrayView name) {
    for (const QByteArray& part : header.split(';')) {
        const QByteArray trimmed = part.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0 && trimmed.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            QByteArray value = trimmed.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// For example, "Text/Plain; charset=utf-8" gives "text/plain".
QByteArray bareMimeType(const QByteArray& contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

GatewayResponse uploadRefusal(const Caller& caller) {
    // Only a token rejected as expired gets the exp message. Anonymous and other refused callers
    // get the row-level security message.
    return accessDenied(caller.failure == Jwt::Failure::Expired && caller.kind == Caller::Kind::Rejected
                            ? QStringLiteral("\"exp\" claim timestamp check failed")
                            : QStringLiteral("new row violates row-level security policy"));
}

// Stored header values are echoed in answers: printable ASCII only.
bool isPrintableHeaderValue(const QByteArray& value) {
    // Accepts only bytes 0x20 through 0x7e. A tab (0x09), CR, LF or any byte from 0x80 up is
    // refused.
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f;
    });
}

// Only a POST on plain object/ paths uploads. The sign and authenticated prefixes are excluded.
bool isUploadRoute(const GatewayRequest& request, const QString& rest) {
    return request.method == "POST" && rest.startsWith(QLatin1String("object/")) &&
           !rest.startsWith(QLatin1String("object/sign/")) &&
           !rest.startsWith(QLatin1String("object/authenticated/"));
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves no partial file at path.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// A file that cannot be opened gives nullopt, which serve answers with 500.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

// statusCode goes only into the JSON. The HTTP status is 500 for "500" and 400 for everything
// else, so "404" is sent as HTTP 400 with statusCode "404".
GatewayResponse storageError(const QByteArray& statusCode, const QString& code, const QString& error,
                             const QString& message) {
    return GatewayResponse::json(statusCode == "500" ? 500 : 400,
                                 QJsonObject{{QLatin1String("statusCode"), QString::fromLatin1(statusCode)},
                                             {QLatin1String("code"), code},
                                             {QLatin1String("error"), error},
                                             {QLatin1String("message"), message}});
}

StorageService::StorageService(GatewayContext& context)
    : m_context(context) {}

qint64 StorageService::uploadBodyLimit() {
    // 52,428,800 + 65,536 = 52,494,336 bytes.
    return kMaxObjectBytes + kMultipartAllowance;
}

// The answer to a head announcing a larger upload: the status is 413 itself, since the HTTP layer refuses
// it before the body (and the storage rules) are read.
GatewayResponse StorageService::tooLarge() {
    GatewayResponse response =
        storageError("413", QStringLiteral("EntityTooLarge"), QStringLiteral("Payload too large"),
                     QStringLiteral("The object exceeded the maximum allowed size"));
    // storageError would send 400. The status is raised to 413 so the refusal can be sent before
    // the body is read.
    response.status = 413;
    return response;
}

// For example, "u1/a.png" passes. "a//b" fails on its empty segment, "../x" on its ".." segment,
// and "a b" on the space.
bool StorageService::isSafeObjectName(const QString& name) {
    if (name.isEmpty() || name.size() > 1024 || name.startsWith(QLatin1Char('/')) ||
        name.endsWith(QLatin1Char('/')))
        return false;
    for (const QString& segment : name.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._\\-/]+$"));
    return allowed.match(name).hasMatch();
}

// Name segments become directories under the bucket's directory.
QString StorageService::objectPath(const QString& bucket, const QString& name) const {
    return QDir(m_context.config().dataDir)
        .filePath(QStringLiteral("storage/objects/%1/%2").arg(bucket, name));
}

QString StorageService::spoolDirectory() const {
    return QDir(m_context.config().dataDir).filePath(QStringLiteral("storage/tmp"));
}

// Runs before the upload body is read, so only a signed-in user's upload is received. Every other
// route passes here and is checked in handle.
std::optional<GatewayResponse> StorageService::checkHead(const GatewayRequest& request,
                                                         const QString& rest) const {
    if (!isUploadRoute(request, rest))
        return std::nullopt;
    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind != Caller::Kind::User)
        return uploadRefusal(caller);
    return std::nullopt;
}

QCoro::Task<GatewayResponse> StorageService::handle(GatewayRequest request, QString rest) {
    QString target;
    bool signRoute = false;
    bool authenticatedRoute = false;
    if (rest.startsWith(QLatin1String("object/sign/"))) {
        // 12 is the length of "object/sign/".
        target = rest.mid(12);
        signRoute = true;
    } else if (rest.startsWith(QLatin1String("object/authenticated/"))) {
        // 21 is the length of "object/authenticated/".
        target = rest.mid(21);
        authenticatedRoute = true;
    } else if (rest.startsWith(QLatin1String("object/"))) {
        // 7 is the length of "object/".
        target = rest.mid(7);
    } else {
        co_return storageError("404", QStringLiteral("NotFound"), QStringLiteral("Not Found"),
                               QStringLiteral("Route not found"));
    }
    // Splits at the first slash. For example, "avatars/u1/a.png" gives bucket avatars and name
    // u1/a.png. Without a slash the name is empty and is refused.
    const qsizetype slash = target.indexOf(QLatin1Char('/'));
    const QString bucket = slash < 0 ? target : target.left(slash);
    const QString name = slash < 0 ? QString() : target.mid(slash + 1);
    // A lowercase letter or digit first, then up to 62 more of a-z, 0-9, '.', '_' and '-', so at
    // most 63 characters.
    static const QRegularExpression bucketPattern(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,62}$"));
    if (!bucketPattern.match(bucket).hasMatch() || !isSafeObjectName(name))
        co_return storageError("400", QStringLiteral("InvalidKey"), QStringLiteral("Invalid Input"),
                               QStringLiteral("Invalid key: %1").arg(name.left(200)));

    // A POST on sign creates a link, and GET or HEAD on sign serves one. Any other GET or HEAD,
    // plain or authenticated, goes to serveAuthenticated. A POST on the plain route uploads, and a
    // PUT there is refused. Everything else gets 405.
    const bool read = request.method == "GET" || request.method == "HEAD";
    if (signRoute && request.method == "POST")
        co_return co_await sign(std::move(request), bucket, name);
    if (signRoute && read)
        co_return co_await serveSigned(std::move(request), bucket, name);
    // GET object/<bucket>/<name> is what the clients' plain download() asks for: served as the
    // authenticated route is.
    if (!signRoute && read)
        co_return co_await serveAuthenticated(std::move(request), bucket, name);
    if (!signRoute && !authenticatedRoute && request.method == "POST")
        co_return co_await upload(std::move(request), bucket, name);
    if (!signRoute && !authenticatedRoute && request.method == "PUT")
        co_return storageError("400", QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Request"),
                               QStringLiteral("Stored objects cannot be replaced"));
    co_return storageError("405", QStringLiteral("MethodNotAllowed"), QStringLiteral("Method Not Allowed"),
                           QStringLiteral("Method not allowed"));
}

// A body that is not multipart is the object itself, with the type from Content-Type and the
// caching header from Cache-Control, defaulting to no-cache. A multipart body is walked part by
// part, and only offsets of the file part are kept.
std::optional<StorageService::Upload> StorageService::parseUpload(const GatewayRequest& request,
                                                                  const QByteArray& body, QString* error) {
    Upload upload;
    const QByteArray contentType = request.header("content-type");
    if (bareMimeType(contentType) != "multipart/form-data") {
        upload.size = body.size();
        upload.mimeType = bareMimeType(contentType);
        if (upload.mimeType.isEmpty())
            upload.mimeType = "application/octet-stream";
        upload.cacheControl = request.header("cache-control");
        if (upload.cacheControl.isEmpty())
            upload.cacheControl = "no-cache";
        return upload;
    }
    const QByteArray boundary = headerParameter(contentType, "boundary");
    // A boundary is required, and one longer than 200 bytes is refused.
    if (boundary.isEmpty() || boundary.size() > 200) {
        *error = QStringLiteral("Malformed multipart body");
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    // The first delimiter either opens the body or follows a CRLF, as after a preamble.
    qsizetype position = body.startsWith(delimiter) ? 0 : body.indexOf(QByteArray("\r\n" + delimiter));
    if (position < 0) {
        *error = QStringLiteral("Malformed multipart body");
        return std::nullopt;
    }
    // position now points just past the delimiter. The loop stops at "--", which marks the closing
    // delimiter.
    position = body.indexOf(delimiter, position) + delimiter.size();
    bool haveFile = false;
    QByteArray cacheSeconds;
    // Each part is CRLF, its headers up to a blank line, then content up to CRLF plus the
    // delimiter. Any other shape ends the walk.
    while (position + 2 <= body.size() && body.mid(position, 2) != "--") {
        if (body.mid(position, 2) != "\r\n")
            break;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position + 2);
        if (headersEnd < 0)
            break;
        const qsizetype contentStart = headersEnd + 4;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), contentStart);
        if (next < 0)
            break;
        QByteArray disposition;
        QByteArray partType;
        for (const QByteArray& line : body.mid(position + 2, headersEnd - position - 2).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray key = trimmed.left(colon).trimmed().toLower();
            if (key == "content-disposition")
                disposition = trimmed.mid(colon + 1).trimmed();
            else if (key == "content-type")
                partType = trimmed.mid(colon + 1).trimmed();
        }
        const QByteArray field = headerParameter(disposition, "name");
        // A part is the file when it has filename= or its own Content-Type. Only the first such
        // part is used, and later ones are skipped.
        const bool isFile = disposition.contains("filename=") || !partType.isEmpty();
        if (isFile && !haveFile) {
            haveFile = true;
            // offset and size locate the file bytes inside body, so the content is not copied
            // here.
            upload.offset = contentStart;
            upload.size = next - contentStart;
            upload.mimeType = bareMimeType(partType);
            if (upload.mimeType.isEmpty())
                upload.mimeType = "application/octet-stream";
        } else if (field == "cacheControl") {
            cacheSeconds = body.mid(contentStart, next - contentStart).trimmed();
        }
        // Skips the CRLF and the delimiter, leaving position on the CRLF or "--" that follows it.
        position = next + 2 + delimiter.size();
    }
    if (!haveFile) {
        *error = QStringLiteral("No file part in the multipart body");
        return std::nullopt;
    }
    // The cacheControl field must be 1 to 9 digits. For example, "3600" gives max-age=3600, while
    // "abc" or a missing field gives no-cache.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    upload.cacheControl = digits.match(QString::fromLatin1(cacheSeconds)).hasMatch()
                              ? "max-age=" + cacheSeconds
                              : QByteArray("no-cache");
    return upload;
}

QCoro::Task<GatewayResponse> StorageService::upload(GatewayRequest request, QString bucket, QString name) {
    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind != Caller::Kind::User)
        co_return uploadRefusal(caller);
    // A spooled body is read through a mapping of its file: the bytes never sit in the gateway's heap.
    QByteArray body = request.body;
    // A zero-length spool file maps nothing and leaves the in-memory body in place.
    if (request.bodyFile) {
        const qint64 length = request.bodyFile->size();
        uchar* mapped = length > 0 ? request.bodyFile->map(0, length) : nullptr;
        if (length > 0 && !mapped)
            co_return internalError();
        if (mapped)
            body = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(length));
    }
    QString parseError;
    const std::optional<Upload> upload = parseUpload(request, body, &parseError);
    request.body.clear();
    if (!upload)
        co_return storageError("400", QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Request"),
                               parseError);
    // Both values are later sent back as response headers, so they must be printable ASCII.
    if (!isPrintableHeaderValue(upload->mimeType) || !isPrintableHeaderValue(upload->cacheControl))
        co_return storageError("400", QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Request"),
                               QStringLiteral("Control characters are not accepted in the object's headers"));
    // Applies to the object alone, not to the multipart envelope around it.
    if (upload->size > kMaxObjectBytes)
        co_return storageError("413", QStringLiteral("EntityTooLarge"), QStringLiteral("Payload too large"),
                               QStringLiteral("The object exceeded the maximum allowed size"));

    const QByteArray size = QByteArray::number(upload->size);
    // One query returns whether the bucket exists, then the upload check's verdict as text: "ok",
    // "forbidden" or anything else.
    const PgResult check = co_await DbTransaction::run(
        m_context.pool(), DbRole::Service, kServiceClaims,
        "SELECT EXISTS (SELECT 1 FROM storage.buckets WHERE id = $2),"
        " ardisto.storage_upload_check($1::uuid, $2, $3, $4, $5::bigint)",
        pgParams(caller.userId.toUtf8(), bucket.toUtf8(), name.toUtf8(), upload->mimeType, size));
    if (!check.ok())
        co_return internalError();
    if (check.value(0, 0) != "t")
        co_return storageError("404", QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found"),
                               QStringLiteral("Bucket not found"));
    if (check.value(0, 1) == "forbidden")
        co_return accessDenied(QStringLiteral("new row violates row-level security policy"));
    if (check.value(0, 1) != "ok")
        co_return storageError("400", QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Request"),
                               QStringLiteral("The object name, type or size is not accepted"));

    // The bytes go to a temporary file first; the final name appears only together with the database row,
    // so an object is either complete on both sides or absent.
    const QString finalPath = objectPath(bucket, name);
    const QString tempDir = QDir(m_context.config().dataDir).filePath(QStringLiteral("storage/tmp"));
    // The temporary name is 24 random alphanumerics plus .part, in the same directory that
    // spoolDirectory() names.
    const QString tempPath = QDir(tempDir).filePath(
        QString::fromLatin1(GatewaySecrets::randomAlphanumeric(24)) + QLatin1String(".part"));
    if (!QDir().mkpath(tempDir) || !QDir().mkpath(QFileInfo(finalPath).absolutePath()))
        co_return internalError();
    bool written = false;
    // When the whole spool file is the object, the mapping is dropped and the file is renamed into
    // the temporary path instead of being copied. body is cleared first so no view into the
    // unmapped memory remains. Auto-removal is turned off so the renamed file survives.
    if (request.bodyFile && upload->offset == 0 && upload->size == body.size()) {
        // A raw body is the object itself: its spool file becomes the object's file.
        auto* mapped = reinterpret_cast<uchar*>(const_cast<char*>(body.constData()));
        body.clear();
        if (mapped)
            request.bodyFile->unmap(mapped);
        written = request.bodyFile->rename(tempPath);
        if (written)
            request.bodyFile->setAutoRemove(false);
    } else {
        // A view of the file part, written by writeFile on a worker thread so the event loop keeps
        // running.
        const QByteArray bytes = QByteArray::fromRawData(body.constData() + upload->offset, upload->size);
        // A lambda inside a co_await expression is destroyed twice by GCC 12: the future is made beforehand.
        QFuture<bool> writing = QtConcurrent::run([tempPath, bytes] { return writeFile(tempPath, bytes); });
        written = co_await writing;
    }
    if (!written) {
        QFile::remove(tempPath);
        co_return internalError();
    }

    DbTransaction transaction =
        co_await DbTransaction::begin(m_context.pool(), DbRole::Service, kServiceClaims);
    if (!transaction.ok()) {
        QFile::remove(tempPath);
        co_return internalError();
    }
    // ON CONFLICT DO NOTHING returns no row for a conflicting object, which is answered as a
    // duplicate with statusCode "409".
    const PgResult inserted = co_await transaction.exec(
        "INSERT INTO storage.objects(bucket_id, name, owner, size, mime_type, cache_control)"
        " VALUES ($1, $2, $3::uuid, $4::bigint, $5, $6) ON CONFLICT DO NOTHING RETURNING id::text",
        pgParams(bucket.toUtf8(), name.toUtf8(), caller.userId.toUtf8(), size, upload->mimeType,
                 upload->cacheControl));
    if (!inserted.ok() || inserted.rows() == 0) {
        co_await transaction.rollback();
        QFile::remove(tempPath);
        if (!inserted.ok())
            co_return internalError();
        co_return storageError("409", QStringLiteral("ResourceAlreadyExists"), QStringLiteral("Duplicate"),
                               QStringLiteral("The resource already exists"));
    }
    // QFile::rename does not replace an existing file, so any stray file at the final path is
    // removed first.
    QFile::remove(finalPath); // a leftover without a row is not an object
    // A failed rename rolls back, so neither the row nor the file remains.
    if (!QFile::rename(tempPath, finalPath)) {
        co_await transaction.rollback();
        QFile::remove(tempPath);
        co_return internalError();
    }
    const PgResult committed = co_await transaction.commit();
    // The file is already in place, so a failed commit removes it to leave neither side.
    if (!committed.ok()) {
        QFile::remove(finalPath);
        co_return internalError();
    }
    co_return GatewayResponse::json(
        200, QJsonObject{{QLatin1String("Key"), QString(bucket + QLatin1Char('/') + name)},
                         {QLatin1String("Id"), inserted.text(0, 0)}});
}

// Only signed-in users may sign. expiresIn must be a JSON number, whole and at least 1. For
// example, 60 passes, while 1.5 or "60" are refused. The lifetime is capped at seven days, so
// 1,000,000 becomes 604,800.
QCoro::Task<GatewayResponse> StorageService::sign(GatewayRequest request, QString bucket, QString name) {
    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind != Caller::Kind::User)
        co_return accessDenied(caller.failure == Jwt::Failure::Expired &&
                                       caller.kind == Caller::Kind::Rejected
                                   ? QStringLiteral("\"exp\" claim timestamp check failed")
                                   : QStringLiteral("Unauthorized"));
    const QJsonValue expiresIn =
        QJsonDocument::fromJson(request.body).object().value(QLatin1String("expiresIn"));
    const double seconds = expiresIn.toDouble(-1);
    if (!expiresIn.isDouble() || seconds < 1 || seconds != qint64(seconds))
        co_return storageError("400", QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Request"),
                               QStringLiteral("expiresIn must be a positive whole number of seconds"));
    // One query checks both that the user may read the object and that its row exists.
    const PgResult check = co_await DbTransaction::run(
        m_context.pool(), DbRole::Service, kServiceClaims,
        "SELECT ardisto.storage_read_check($1::uuid, $2, $3)"
        " AND EXISTS (SELECT 1 FROM storage.objects WHERE bucket_id = $2 AND name = $3)",
        pgParams(caller.userId.toUtf8(), bucket.toUtf8(), name.toUtf8()));
    if (!check.ok())
        co_return internalError();
    if (check.value(0, 0) != "t")
        co_return noSuchKey(); // invisible and absent look the same
    // Times are in seconds since the epoch, as serve reads exp with fromSecsSinceEpoch.
    const qint64 issued = m_context.now();
    const qint64 lifetime = std::min<qint64>(qint64(seconds), kMaxLinkSeconds);
    const QString url = bucket + QLatin1Char('/') + name;
    const QByteArray token = Jwt::sign(QJsonObject{{QLatin1String("url"), url},
                                                   {QLatin1String("scope"), QLatin1String("download")},
                                                   {QLatin1String("iat"), double(issued)},
                                                   {QLatin1String("exp"), double(issued + lifetime)}},
                                       m_context.secrets().storageKey);
    // The path is percent-encoded except for slashes. The token follows as the token query item.
    const QString signedUrl = QLatin1String("/object/sign/") +
                              QString::fromLatin1(QUrl::toPercentEncoding(url, "/")) +
                              QLatin1String("?token=") + QString::fromLatin1(token);
    co_return GatewayResponse::json(200, QJsonObject{{QLatin1String("signedURL"), signedUrl}});
}

// The token itself grants the download: its url claim must name exactly this bucket and name, and
// its scope must be absent or download. No user is checked. exp is passed on to become the Expires
// header.
QCoro::Task<GatewayResponse> StorageService::serveSigned(GatewayRequest request, QString bucket,
                                                         QString name) {
    const QByteArray token = request.queryValue(QStringLiteral("token")).toUtf8();
    if (token.isEmpty())
        co_return invalidJwt(QStringLiteral("jwt must be provided"));
    const Jwt::Outcome outcome = Jwt::verify(token, m_context.secrets().storageKey, m_context.now());
    if (!outcome.token) {
        if (outcome.failure == Jwt::Failure::Expired)
            co_return invalidJwt(QStringLiteral("\"exp\" claim timestamp check failed"));
        if (outcome.failure == Jwt::Failure::BadSignature)
            co_return invalidJwt(QStringLiteral("invalid signature"));
        co_return invalidJwt(QStringLiteral("jwt malformed"));
    }
    const QJsonObject& claims = outcome.token->claims;
    const QJsonValue scope = claims.value(QLatin1String("scope"));
    if (claims.value(QLatin1String("url")).toString() != bucket + QLatin1Char('/') + name ||
        (!scope.isUndefined() && scope.toString() != QLatin1String("download")))
        co_return storageError("400", QStringLiteral("InvalidSignature"), QStringLiteral("InvalidSignature"),
                               QStringLiteral("Invalid signature"));
    co_return co_await serve(request, bucket, name, qint64(claims.value(QLatin1String("exp")).toDouble()));
}

// Only the read check runs here. serve answers 404 when no row exists.
QCoro::Task<GatewayResponse> StorageService::serveAuthenticated(GatewayRequest request, QString bucket,
                                                                QString name) {
    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind != Caller::Kind::User)
        co_return accessDenied(QStringLiteral("Unauthorized"));
    const PgResult check =
        co_await DbTransaction::run(m_context.pool(), DbRole::Service, kServiceClaims,
                                    "SELECT ardisto.storage_read_check($1::uuid, $2, $3)",
                                    pgParams(caller.userId.toUtf8(), bucket.toUtf8(), name.toUtf8()));
    if (!check.ok())
        co_return internalError();
    if (check.value(0, 0) != "t")
        co_return noSuchKey();
    co_return co_await serve(request, bucket, name, 0);
}

// The object's row supplies the type, caching, ETag (the row id) and Last-Modified headers. The
// file is read on a worker thread, and expiresAt 0 means no Expires header.
QCoro::Task<GatewayResponse> StorageService::serve(const GatewayRequest& request, const QString& bucket,
                                                   const QString& name, qint64 expiresAt) {
    const PgResult object = co_await DbTransaction::run(
        m_context.pool(), DbRole::Service, kServiceClaims,
        "SELECT id::text, size, mime_type, coalesce(cache_control, 'no-cache'),"
        " to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
        " FROM storage.objects WHERE bucket_id = $1 AND name = $2",
        pgParams(bucket.toUtf8(), name.toUtf8()));
    if (!object.ok())
        co_return internalError();
    if (object.rows() == 0)
        co_return noSuchKey();
    const QString path = objectPath(bucket, name);
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path] { return readFile(path); });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return internalError();

    GatewayResponse response = GatewayResponse::empty(200);
    response.setHeader("Content-Type", object.value(0, 2));
    response.setHeader("Cache-Control", object.value(0, 3));
    response.setHeader("ETag", '"' + object.value(0, 0) + '"');
    // created_at is formatted as ISO UTC in the query, parsed here, and written back as an HTTP
    // date.
    response.setHeader("Last-Modified", httpDate(QDateTime::fromString(object.text(0, 4), Qt::ISODate)));
    response.setHeader("Accept-Ranges", "bytes");
    response.setHeader("X-Robots-Tag", "none");
    if (expiresAt > 0)
        response.setHeader("Expires", httpDate(QDateTime::fromSecsSinceEpoch(expiresAt, Qt::UTC)));
    // A bare download item uses the last name segment, so u1/a.png gives a.png. Quotes,
    // backslashes, CR and LF are stripped so the filename stays one quoted header value.
    if (request.query.hasQueryItem(QStringLiteral("download"))) {
        QString filename = request.queryValue(QStringLiteral("download"));
        if (filename.isEmpty())
            filename = name.section(QLatin1Char('/'), -1);
        filename.remove(QLatin1Char('"'))
            .remove(QLatin1Char('\\'))
            .remove(QLatin1Char('\r'))
            .remove(QLatin1Char('\n'));
        response.setHeader("Content-Disposition", "attachment; filename=\"" + filename.toUtf8() + '"');
    }

    const qint64 total = bytes->size();
    const QByteArray range = request.header("range").trimmed();
    // Only one range of the form bytes=first-last is honoured. A list of ranges, any other form,
    // or "bytes=-" is answered with the whole object and 200.
    static const QRegularExpression single(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(range));
    if (range.isEmpty() || !match.hasMatch() ||
        (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        response.body = *bytes;
        co_return response;
    }
    qint64 first = 0;
    qint64 last = total - 1;
    // A suffix range takes the last N bytes. For example, bytes=-500 on 1200 bytes gives
    // 700..1199, while bytes=100- gives 100..1199 and bytes=0-99999 clamps last to 1199.
    if (match.captured(1).isEmpty()) {
        first = std::max<qint64>(0, total - match.captured(2).toLongLong());
    } else {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty())
            last = std::min(last, match.captured(2).toLongLong());
    }
    // An empty object, a start past the end, or a start after the end answers 416 with the total
    // size.
    if (total == 0 || first >= total || first > last) {
        GatewayResponse refused = GatewayResponse::empty(416);
        refused.setHeader("Content-Range", "bytes */" + QByteArray::number(total));
        co_return refused;
    }
    response.status = 206;
    response.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                            QByteArray::number(last) + '/' + QByteArray::number(total));
    // mid takes last - first + 1 bytes. For example, 700..1199 sends 500 bytes.
    response.body = bytes->mid(first, last - first + 1);
    co_return response;
}
