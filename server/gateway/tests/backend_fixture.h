#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <optional>

// Access to the local backend started by the CTest fixture `local_backend`: its settings (backend.env),
// blocking HTTP calls for tests, the mailbox, and a superuser database connection to arrange and inspect.
class BackendFixture {
public:
    struct Reply {
        int status = 0;        // 0 when no head arrived
        bool complete = false; // a whole answer arrived (false when the connection broke)
        QByteArray body;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
        QJsonObject object() const { return json().object(); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static BackendFixture& instance();

    QString value(const QString& key) const { return m_values.value(key); }
    QString url() const { return value(QStringLiteral("TREVANDO_BACKEND_URL")); }
    QByteArray publishableKey() const { return value(QStringLiteral("TREVANDO_PUBLISHABLE_KEY")).toUtf8(); }
    QByteArray anonKey() const { return value(QStringLiteral("TREVANDO_ANON_KEY")).toUtf8(); }
    QString adminUrl() const { return value(QStringLiteral("TREVANDO_ADMIN_URL")); }
    QByteArray adminSecret() const { return value(QStringLiteral("TREVANDO_ADMIN_SECRET")).toUtf8(); }
    QString demoPassword() const { return value(QStringLiteral("TREVANDO_DEMO_PASSWORD")); }
    // The gateway's signing key, read from its data directory, to forge tokens in tests.
    QByteArray jwtSecret() const;
    QByteArray storageKey() const;

    // Requests to the admin port carry the admin secret unless `headers` name X-Trevando-Admin-Secret.
    Reply request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                  const Headers& headers = {}, int timeoutMs = 20'000);
    // A call to the API with the publishable key as apikey and, when given, the bearer token.
    Reply api(const QByteArray& method, const QString& path, const QByteArray& body = {},
              const QByteArray& token = {}, Headers extra = {});
    Reply rpc(const QString& function, const QJsonObject& args, const QByteArray& token = {},
              const QString& schema = QStringLiteral("ardisto"));
    Reply admin(const QString& path, const QJsonObject& body);

    // Signs in with the demo password; the whole session answer.
    QJsonObject signIn(const QString& email, const QString& password = {});
    QByteArray accessToken(const QString& email);
    // The newest code e-mailed to an address, if any.
    std::optional<QString> latestCode(const QString& email);
    qint64 mailCount(const QString& email);

    // Runs SQL as the database superuser. Rows of text values; null values are empty strings.
    QList<QStringList> sql(const QString& statement, const QStringList& params = {});
    QString sqlValue(const QString& statement, const QStringList& params = {});

    // Scope of a demo user: first scope whose store name matches.
    struct Scope {
        QString workspace;
        QString store;
    };
    Scope scopeOf(const QByteArray& token, const QString& storeName);

    ~BackendFixture();

private:
    BackendFixture();
    QHash<QString, QString> m_values;
    QNetworkAccessManager m_network;
    void* m_connection = nullptr;
};

QString uniqueEmail(const QString& prefix);
QString randomUuid();
