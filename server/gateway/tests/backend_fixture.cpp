/*
 * Gives every test in the process one shared handle on the local backend. The constructor reads a
 * KEY=value settings file into a map and opens a PostgreSQL connection from those values. The HTTP
 * helpers form a chain: signIn and rpc call api, api adds the client key and bearer token and
 * calls request, and request blocks in a local event loop until the reply finishes or times out.
 * Each call to jwtSecret or storageKey reads the secrets from a JSON file next to the settings
 * file. The sql helpers use the same connection for the whole run.
 */
#include "backend_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>
#include <libpq-fe.h>
#include <stdexcept>
#include <vector>

namespace {

// A non-empty environment variable replaces the built-in path from the macro of the same name. An
// empty or unset variable falls back to the built-in path.
QString envFilePath() {
    const QString overridden = qEnvironmentVariable("TREVANDO_LOCAL_BACKEND_ENV");
    return overridden.isEmpty() ? QStringLiteral(TREVANDO_LOCAL_BACKEND_ENV) : overridden;
}

} // namespace

// Adds the first 12 hex digits of a new UUID, giving for example "signup.<12 hex>@example.test".
// Runs against the same database then never reuse an address left over from a previous run.
QString uniqueEmail(const QString& prefix) {
    return QStringLiteral("%1.%2@example.test")
        .arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

QString randomUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {
// Null until the first call to instance(), and null again once the post routine has deleted the
// object.
BackendFixture* sharedFixture = nullptr;
}

BackendFixture& BackendFixture::instance() {
    // If the constructor throws, sharedFixture stays null and no routine is registered, so the
    // next call tries again from scratch.
    if (!sharedFixture) {
        sharedFixture = new BackendFixture();
        // Gone with the application object, while Qt can still tear its network objects down.
        qAddPostRoutine([] {
            delete sharedFixture;
            sharedFixture = nullptr;
        });
    }
    return *sharedFixture;
}

BackendFixture::~BackendFixture() {
    // m_connection is set only after a successful connect. A constructor that throws never reaches
    // this destructor.
    PQfinish(static_cast<PGconn*>(m_connection));
}

BackendFixture::BackendFixture() {
    QFile file(envFilePath());
    // A missing settings file means the local backend was never started. This surfaces as an
    // exception rather than as a test failure.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the local backend is not running (no " + envFilePath().toStdString() + ")");
    // Each line is split at its first '='. Lines with no '=', or with '=' as the first character,
    // are skipped. A key that appears again replaces the earlier value, because QHash::insert
    // overwrites.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype equals = raw.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = raw.mid(equals + 1);
        // Strips only a matching pair of single quotes, so KEY='a b' stores a b. A lone "'" is
        // kept as it is, because of the size check.
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        m_values.insert(QString::fromUtf8(raw.left(equals)), QString::fromUtf8(value));
    }
    // The connection string has no password field. Host, port, database and admin user all come
    // from the settings parsed above.
    const QByteArray conninfo =
        QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(value(QStringLiteral("TREVANDO_PG_HOST")), value(QStringLiteral("TREVANDO_PG_PORT")),
                 value(QStringLiteral("TREVANDO_PG_DATABASE")),
                 value(QStringLiteral("TREVANDO_PG_ADMIN_USER")))
            .toUtf8();
    PGconn* connection = PQconnectdb(conninfo.constData());
    // An unreachable or refusing server throws here, with libpq's message attached, so every test
    // fails at its first call to instance().
    if (PQstatus(connection) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to the database: ") +
                                 PQerrorMessage(connection));
    m_connection = connection;
}

QByteArray BackendFixture::jwtSecret() const {
    // If the file cannot be opened, the JSON is invalid or the key is missing, the chain yields an
    // empty array instead of failing.
    QFile file(QFileInfo(envFilePath()).dir().filePath(QStringLiteral("gateway/gateway-secrets.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QLatin1String("jwt_secret"))
        .toString()
        .toUtf8();
}

QByteArray BackendFixture::storageKey() const {
    // Reads the same secrets file as jwtSecret on every call, but takes the storage_signing_key
    // field.
    QFile file(QFileInfo(envFilePath()).dir().filePath(QStringLiteral("gateway/gateway-secrets.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QLatin1String("storage_signing_key"))
        .toString()
        .toUtf8();
}

BackendFixture::Reply BackendFixture::request(const QByteArray& method, const QString& url,
                                              const QByteArray& body, const Headers& headers, int timeoutMs) {
    QNetworkRequest request{QUrl(url)};
    // Redirects are not followed, so a test sees the 3xx status and the Location header itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The isEmpty check matters: startsWith with an empty prefix is true for every URL, so without
    // it each request would carry the admin secret.
    if (!adminUrl().isEmpty() && url.startsWith(adminUrl()) &&
        !request.hasRawHeader("X-Trevando-Admin-Secret"))
        request.setRawHeader("X-Trevando-Admin-Secret", adminSecret());
    // Bodyless requests get no Content-Type. A caller's own Content-Type is kept.
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // When the timer fires it aborts the reply, and abort emits finished. The loop therefore quits
    // on timeout as well, and the reply then reports OperationCanceledError.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    Reply result;
    // Missing on a broken connection or a timeout, so toInt gives 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers HTTP-level errors from ContentAccessDenied upward, so a 404
    // (ContentNotFoundError) still counts as a complete answer. Connection, timeout and proxy
    // errors sort below that and give false. ProtocolFailure is excluded by name.
    result.complete = error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied &&
                                                          error != QNetworkReply::ProtocolFailure);
    result.body = reply->readAll();
    // Names are lower-cased here so that Reply::header finds them whatever case the server used.
    for (const auto& [name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    // Not deleted at once: the reply is freed on a later turn of the event loop.
    reply->deleteLater();
    return result;
}

BackendFixture::Reply BackendFixture::api(const QByteArray& method, const QString& path,
                                          const QByteArray& body, const QByteArray& token, Headers extra) {
    // These go after the caller's extras. Since setRawHeader replaces a header of the same name,
    // they override any apikey or Authorization passed in extra.
    extra.append({"apikey", publishableKey()});
    if (!token.isEmpty())
        extra.append({"Authorization", "Bearer " + token});
    return request(method, url() + path, body, extra);
}

BackendFixture::Reply BackendFixture::rpc(const QString& function, const QJsonObject& args,
                                          const QByteArray& token, const QString& schema) {
    // Content-Profile picks the schema the function is looked up in. The default is ardisto.
    return api("POST", QStringLiteral("/rest/v1/rpc/") + function,
               QJsonDocument(args).toJson(QJsonDocument::Compact), token,
               {{"Content-Profile", schema.toUtf8()}});
}

BackendFixture::Reply BackendFixture::admin(const QString& path, const QJsonObject& body) {
    // Posts compact JSON to the admin base URL. request() then attaches the admin secret.
    return request("POST", adminUrl() + path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The status is not checked. A refusal returns its error object, which has no access_token.
QJsonObject BackendFixture::signIn(const QString& email, const QString& password) {
    const QJsonObject body{{QLatin1String("email"), email},
                           {QLatin1String("password"), password.isEmpty() ? demoPassword() : password}};
    return api("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
               QJsonDocument(body).toJson(QJsonDocument::Compact))
        .object();
}

QByteArray BackendFixture::accessToken(const QString& email) {
    // Empty when the sign-in failed, because the session object has no access_token.
    return signIn(email).value(QLatin1String("access_token")).toString().toUtf8();
}

std::optional<QString> BackendFixture::latestCode(const QString& email) {
    // limit=1 asks for only the newest message. The address is percent-encoded so that characters
    // such as + survive in the query string.
    const Reply reply = request("GET", adminUrl() + QStringLiteral("/mailbox/v1/messages?limit=1&to=") +
                                           QString::fromLatin1(QUrl::toPercentEncoding(email)));
    const QJsonArray mails = reply.json().array();
    // nullopt when no mail exists or the newest mail's code is null.
    if (mails.isEmpty() || mails.first().toObject().value(QLatin1String("code")).isNull())
        return std::nullopt;
    return mails.first().toObject().value(QLatin1String("code")).toString();
}

qint64 BackendFixture::mailCount(const QString& email) {
    // Counts rows straight in the outbox table, matching the lower-cased argument.
    return sqlValue(QStringLiteral("select count(*) from ardisto.outbox where to_email = lower($1)"), {email})
        .toLongLong();
}

QList<QStringList> BackendFixture::sql(const QString& statement, const QStringList& params) {
    // The UTF-8 copies are all stored before any pointer is taken. Pushing into storage can
    // reallocate it, which would leave earlier constData pointers dangling.
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    for (const QString& param : params)
        storage.push_back(param.toUtf8());
    for (const QByteArray& param : storage)
        values.push_back(param.constData());
    // Null type OIDs let the server infer each parameter's type from the statement. Values go in
    // and come out as text (result format 0).
    PGresult* result = PQexecParams(static_cast<PGconn*>(m_connection), statement.toUtf8().constData(),
                                    int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    // Row-returning statements and commands such as UPDATE both succeed. The result is cleared
    // before the exception leaves.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        throw std::runtime_error("SQL failed: " + message);
    }
    QList<QStringList> rows;
    for (int row = 0; row < PQntuples(result); ++row) {
        QStringList values;
        for (int column = 0; column < PQnfields(result); ++column)
            values.append(QString::fromUtf8(PQgetvalue(result, row, column)));
        rows.append(values);
    }
    PQclear(result);
    return rows;
}

QString BackendFixture::sqlValue(const QString& statement, const QStringList& params) {
    const QList<QStringList> rows = sql(statement, params);
    // Empty when there are no rows or no columns. A null cell also gives an empty string.
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

BackendFixture::Scope BackendFixture::scopeOf(const QByteArray& token, const QString& storeName) {
    // Calls the context function with no arguments, as the token's user. Each array element names
    // one workspace and store pair.
    const QJsonArray scopes = rpc(QStringLiteral("trevando_context_v1"), {}, token).json().array();
    for (const QJsonValue& scope : scopes) {
        const QJsonObject object = scope.toObject();
        if (object.value(QLatin1String("store_name")).toString() == storeName)
            return {object.value(QLatin1String("workspace_id")).toString(),
                    object.value(QLatin1String("store_id")).toString()};
    }
    // No matching store name gives a Scope with both fields empty.
    return {};
}
