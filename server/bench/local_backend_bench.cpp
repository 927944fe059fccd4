// End-to-end figures of the local backend (see README.md beside this file):
//  1. feed page latency (50 rows with events, a shop of 5 000 orders) through the gateway, p50 / p95;
//  2. the same statements run directly with libpq on the gateway's own connection settings, and so the
//     gateway's overhead (seen by a plain socket client, and by Qt's client as the application calls);
//  3. the balance's dashboard (trevando_dashboard_v1) of that shop with a year of ledger rows, p50 / p95,
//     for twelve months and for the whole history;
//  4. N concurrent couriers claiming distinct orders for S seconds: throughput, errors, and afterwards the
//     database checked for duplicate effects (events, mutation keys, signals, ledger).
// It starts a fresh backend of its own (or uses a running one with --env) and prints a report; it asserts
// nothing about time. Exit status 1 when a claim failed or an effect was duplicated.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Defaults that parse() overrides from the command line.
struct Options {
    QString envFile;        // a running backend; empty: start a fresh one
    int orders = 5000;      // orders of the feed shop
    int samples = 400;      // measured feed pages per path
    int clients = 20;       // concurrent claimers
    int seconds = 30;       // claim phase
    int claimPool = 20'000; // planned orders made for the claim phase
    bool durable = false;   // a cluster with fsync, as a local run has
};

// Flushes each line so the report shows up as it is produced.
void print(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Throws so that main can print the message and return 2.
[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Same KEY=VALUE parsing as in the front-door bench: lines without '=' or with a leading '=' are
// skipped, one pair of single quotes is stripped, and the last duplicate key wins.
QHash<QString, QString> readEnv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    QHash<QString, QString> values;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype equals = raw.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = raw.mid(equals + 1);
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        values.insert(QString::fromUtf8(raw.left(equals)), QString::fromUtf8(value));
    }
    return values;
}

// A blocking libpq connection.
class Database {
public:
    // Throws when the connection is not usable. The copy operations are deleted below, so exactly
    // one object owns the PGconn.
    explicit Database(const QByteArray& conninfo)
        : m_conn(PQconnectdb(conninfo.constData())) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("cannot connect: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    }
    ~Database() { PQfinish(m_conn); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Rows of text values; throws on an error.
    QList<QStringList> query(const QByteArray& sql, const QList<QByteArray>& params = {}) {
        std::vector<const char*> values;
        for (const QByteArray& param : params)
            values.push_back(param.isNull() ? nullptr : param.constData());
        // All parameters and results are text, and each field comes back as a QString.
        PGresult* result = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            fail(QStringLiteral("SQL failed: %1").arg(message));
        }
        QList<QStringList> rows;
        for (int row = 0; row < PQntuples(result); ++row) {
            QStringList fields;
            for (int column = 0; column < PQnfields(result); ++column)
                fields.append(QString::fromUtf8(PQgetvalue(result, row, column)));
            rows.append(fields);
        }
        PQclear(result);
        return rows;
    }
    // A statement that may not run inside a transaction (VACUUM), by the simple protocol.
    void execute(const QByteArray& sql) {
        // Accepts only COMMAND_OK, which fits a statement that returns no rows.
        PGresult* result = PQexec(m_conn, sql.constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const QString message = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        if (!ok)
            fail(QStringLiteral("SQL failed: %1").arg(message));
    }
    // Several statements in one round trip (the simple protocol); throws on an error.
    void script(const QByteArray& sql) {
        // PQexec returns the result of the last statement in the string, so the status checked
        // here is the last statement's.
        PGresult* result = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        const QString message = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            fail(QStringLiteral("SQL failed: %1").arg(message));
    }
    // Quotes and escapes a value for the connection's encoding, adding the surrounding single
    // quotes. This lets the claims JSON be written into the script text.
    QByteArray literal(const QByteArray& value) {
        char* quoted = PQescapeLiteral(m_conn, value.constData(), std::size_t(value.size()));
        if (!quoted)
            fail(QStringLiteral("cannot quote a value"));
        const QByteArray result(quoted);
        PQfreemem(quoted);
        return result;
    }
    QString value(const QByteArray& sql, const QList<QByteArray>& params = {}) {
        const QList<QStringList> rows = query(sql, params);
        // Gives the first cell, or a null QString when there are no rows.
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
    }

private:
    PGconn* m_conn;
};

// status is 0 when there was no HTTP answer, since the status attribute is then invalid. ms is the
// wall time of the call.
struct Answer {
    int status = 0;
    QByteArray body;
    double ms = 0;
};

// One blocking HTTP call on a kept-alive connection.
Answer post(QNetworkAccessManager& network, const QUrl& url,
            const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body) {
    // Blocks in a local event loop until the reply finishes. The time runs from the post to the
    // finished signal, so Qt's own queueing is included. Reusing the same manager lets keep-alive
    // connections be reused.
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = network.post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.ms = double(clock.nsecsElapsed()) / 1e6;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
}

// The smallest HTTP/1.1 client that can talk to the gateway: a blocking loopback socket, one request
// written at once, the answer read up to its Content-Length. Next to Qt's client it shows how much of a
// call's time is the gateway's own, as psql does for the database.
class PlainHttp {
public:
    explicit PlainHttp(const QUrl& base)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(base.port(80)));
        const int yes = 1;
        if (m_fd < 0 || ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr) != 1 ||
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0 ||
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            fail(QStringLiteral("plain client: cannot connect to %1").arg(base.toString()));
    }
    ~PlainHttp() { ::close(m_fd); }
    PlainHttp(const PlainHttp&) = delete;
    PlainHttp& operator=(const PlainHttp&) = delete;

    // Writes the whole request, looping over partial sends, then reads until head + 4 +
    // Content-Length bytes have arrived. An answer without Content-Length, or a close before the
    // end, throws.
    Answer post(const QByteArray& path, const QList<std::pair<QByteArray, QByteArray>>& headers,
                const QByteArray& body) {
        QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : headers)
            request += name + ": " + value + "\r\n";
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\n\r\n" + body;
        QElapsedTimer clock;
        clock.start();
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.constData() + sent, std::size_t(request.size() - sent), 0);
            if (n <= 0)
                fail(QStringLiteral("plain client: send failed"));
            sent += n;
        }
        QByteArray in;
        qsizetype headEnd = -1;
        qsizetype total = -1;
        while (total < 0 || in.size() < total) {
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                fail(QStringLiteral("plain client: connection closed"));
            in.append(buffer, n);
            if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                // 17 is the length of "\r\ncontent-length:". The header must lie inside the head.
                // For example, a head ending at offset 150 with length 1000 gives a total of 1154.
                const qsizetype at = in.toLower().indexOf("\r\ncontent-length:");
                if (at < 0 || at > headEnd)
                    fail(QStringLiteral("plain client: an answer without Content-Length"));
                const qsizetype end = in.indexOf("\r\n", at + 2);
                total = headEnd + 4 + in.mid(at + 17, end - at - 17).trimmed().toLongLong();
            }
        }
        Answer answer;
        answer.ms = double(clock.nsecsElapsed()) / 1e6;
        answer.status = in.mid(9, 3).toInt();
        answer.body = in.mid(headEnd + 4);
        return answer;
    }

private:
    int m_fd;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds p * (n - 1) to the nearest index. For n = 400, p = 0.95 gives 379.05 + 0.5, so index
    // 379, and p = 0.5 gives index 200.
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// p50, p95, max and the sample count, on one line.
QString figures(const std::vector<double>& values) {
    return QStringLiteral("p50 %1 ms   p95 %2 ms   max %3 ms   (n = %4)")
        .arg(percentile(values, 0.50), 0, 'f', 2)
        .arg(percentile(values, 0.95), 0, 'f', 2)
        .arg(percentile(values, 1.0), 0, 'f', 2)
        .arg(values.size());
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The catalog lookup and the calls the gateway runs for trevando_feed_v2 {w, s, after_id} and
// trevando_context_v1 {} (rpc_service.cpp).
constexpr auto kLookupSql = R"(
SELECT coalesce(pg_catalog.json_agg(pg_catalog.json_build_object(
         'returns_set', p.proretset,
         'returns_void', p.prorettype = 'pg_catalog.void'::pg_catalog.regtype,
         'defaults', p.pronargdefaults,
         'volatility', p.provolatile::text,
         'arguments', (SELECT coalesce(pg_catalog.json_agg(pg_catalog.json_build_object(
                                  'name', coalesce(a.name, ''), 'type', pg_catalog.format_type(a.type, NULL))
                                ORDER BY a.ord), '[]'::json)
                         FROM unnest(coalesce(p.proallargtypes, p.proargtypes::pg_catalog.oid[]), p.proargnames,
                                     p.proargmodes::text[]) WITH ORDINALITY AS a(type, name, mode, ord)
                        WHERE coalesce(a.mode, 'i') IN ('i', 'b', 'v')))), '[]'::json)::text
  FROM pg_catalog.pg_proc p
  JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
 WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = 'f'
)";
// jsonb_to_record turns the request body ($1) into typed uuid columns, which are passed as named
// arguments. The result is serialised to JSON text.
constexpr auto kFeedCallSql =
    R"(SELECT pg_catalog.to_json("ardisto"."trevando_feed_v2"("w" := _a."w", "s" := _a."s", "after_id" := _a."after_id"))::text)"
    R"( FROM pg_catalog.jsonb_to_record($1::jsonb) AS _a("w" uuid, "s" uuid, "after_id" uuid))";
constexpr auto kContextCallSql = R"(SELECT pg_catalog.to_json("ardisto"."trevando_context_v1"())::text)";

// run() starts or attaches to a backend, then runs the feed, dashboard and claim phases in that
// order. The destructor destroys the backend only when this object started it.
class Bench {
public:
    explicit Bench(Options options)
        : m_options(std::move(options)) {}
    ~Bench() { stopBackend(); }

    // Only the claim phase decides the exit status. The feed and dashboard targets are printed but
    // do not change it.
    int run() {
        startBackend();
        m_url = m_env.value(QStringLiteral("TREVANDO_BACKEND_URL"));
        m_key = m_env.value(QStringLiteral("TREVANDO_PUBLISHABLE_KEY")).toUtf8();
        const QByteArray adminInfo = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                         .arg(m_env.value(QStringLiteral("TREVANDO_PG_HOST")),
                                              m_env.value(QStringLiteral("TREVANDO_PG_PORT")),
                                              m_env.value(QStringLiteral("TREVANDO_PG_DATABASE")),
                                              m_env.value(QStringLiteral("TREVANDO_PG_ADMIN_USER")))
                                         .toUtf8();
        m_admin = std::make_unique<Database>(adminInfo);
        feedPhase();
        dashboardPhase();
        const bool clean = claimPhase();
        return clean ? 0 : 1;
    }

private:
    void startBackend() {
        // With --env an already running backend is used, and m_started stays false, so stopBackend
        // leaves it alone.
        if (!m_options.envFile.isEmpty()) {
            m_env = readEnv(m_options.envFile);
            return;
        }
        m_dir = QStringLiteral(TREVANDO_BENCH_BACKEND_DIR);
        print(QStringLiteral("starting a fresh local backend in %1 ...").arg(m_dir));
        QStringList arguments{QStringLiteral("start"),
                              QStringLiteral("--fresh"),
                              QStringLiteral("--dir"),
                              m_dir,
                              QStringLiteral("--port"),
                              QStringLiteral("0"),
                              QStringLiteral("--test-hooks"),
                              QStringLiteral("--clock"),
                              QStringLiteral("2024-05-15T12:00:00Z"),
                              QStringLiteral("--gateway"),
                              QStringLiteral(TREVANDO_GATEWAY)};
        // --durable leaves out --ephemeral, so the cluster syncs to disk.
        if (!m_options.durable)
            arguments.append(QStringLiteral("--ephemeral"));
        const int code = QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND), arguments);
        if (code != 0)
            fail(QStringLiteral("the local backend did not start"));
        m_started = true;
        m_env = readEnv(QDir(m_dir).filePath(QStringLiteral("backend.env")));
    }

    void stopBackend() {
        if (!m_started)
            return;
        m_started = false;
        QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND),
                          {QStringLiteral("destroy"), QStringLiteral("--dir"), m_dir});
    }

    // Content-Profile: ardisto selects the schema for the rpc calls, and every call here uses it.
    QList<std::pair<QByteArray, QByteArray>> headers(const QByteArray& token, bool ardisto = true) const {
        QList<std::pair<QByteArray, QByteArray>> list{{"apikey", m_key},
                                                      {"Authorization", "Bearer " + token}};
        if (ardisto)
            list.append(std::pair<QByteArray, QByteArray>("Content-Profile", "ardisto"));
        return list;
    }

    // Signs in through Qt's client and throws with the answer body when there is no access_token.
    QByteArray signIn(QNetworkAccessManager& network, const QString& email) {
        const Answer answer = post(
            network, QUrl(m_url + QStringLiteral("/auth/v1/token?grant_type=password")), {{"apikey", m_key}},
            compact({{QStringLiteral("email"), email},
                     {QStringLiteral("password"), m_env.value(QStringLiteral("TREVANDO_DEMO_PASSWORD"))}}));
        const QByteArray token = QJsonDocument::fromJson(answer.body)
                                     .object()
                                     .value(QStringLiteral("access_token"))
                                     .toString()
                                     .toUtf8();
        if (token.isEmpty())
            fail(QStringLiteral("sign-in of %1 failed: %2").arg(email, QString::fromUtf8(answer.body)));
        return token;
    }

    void feedPhase() {
        const QString store = m_admin->value("select id from ardisto.stores where name = 'Ekwa Akwa'");
        const QString workspace =
            m_admin->value("select workspace_id from ardisto.stores where id = $1::uuid", {store.toUtf8()});
        // Counts every delivery of the shop. The shop is only topped up to --orders, and when it
        // already has more, nothing is generated and 0 is printed.
        const int existing =
            m_admin
                ->value("select count(*) from ardisto.deliveries where store_id = $1::uuid", {store.toUtf8()})
                .toInt();
        QElapsedTimer clock;
        clock.start();
        if (existing < m_options.orders)
            m_admin->query("select trevando_test.bulk_orders($1::uuid, $2::integer, true)",
                           {store.toUtf8(), QByteArray::number(m_options.orders - existing)});
        // Refreshes planner statistics after the bulk insert, so the timed plans see the real
        // table sizes.
        m_admin->execute("vacuum analyze");
        print(QStringLiteral("feed shop \"Ekwa Akwa\": %1 orders (%2 generated in %3 s)")
                  .arg(m_options.orders)
                  .arg(std::max(0, m_options.orders - existing))
                  .arg(double(clock.elapsed()) / 1000, 0, 'f', 1));

        QNetworkAccessManager network;
        const QByteArray token = signIn(network, QStringLiteral("clarisse.owner@example.test"));
        const QUrl feedUrl(m_url + QStringLiteral("/rest/v1/rpc/trevando_feed_v2"));

        // One walk through every page: warms both paths and collects the page cursors.
        QList<QJsonValue> cursors{QJsonValue()};
        int rows = 0;
        int rowsWithEvents = 0;
        int fullPages = 0;
        for (;;) {
            const QJsonObject args{{QStringLiteral("w"), workspace},
                                   {QStringLiteral("s"), store},
                                   {QStringLiteral("after_id"), cursors.last()}};
            const Answer answer = post(network, feedUrl, headers(token), compact(args));
            if (answer.status != 200)
                fail(QStringLiteral("feed page failed: %1 %2")
                         .arg(answer.status)
                         .arg(QString::fromUtf8(answer.body)));
            const QJsonArray page = QJsonDocument::fromJson(answer.body).array();
            rows += int(page.size());
            for (const QJsonValue& row : page)
                rowsWithEvents += row.toObject().value(QStringLiteral("events")).toArray().isEmpty() ? 0 : 1;
            if (page.size() < 50)
                break;
            ++fullPages;
            cursors.append(page.last().toObject().value(QStringLiteral("delivery_id")));
        }
        // If the feed had exactly 5000 rows, there would be 100 full pages and 101 cursors, the
        // last of which reads an empty page. Dropping it leaves 100 cursors, which the samples
        // cycle.
        if (cursors.size() > 1)
            cursors.removeLast(); // it reads the short (or empty) last page
        print(QStringLiteral("feed: %1 rows in %2 full pages, %3 rows with events")
                  .arg(rows)
                  .arg(fullPages)
                  .arg(rowsWithEvents));

        // The gateway's database session, as the gateway opens it, and the claims it would set.
        Database direct(m_env.value(QStringLiteral("TREVANDO_PG_CONNINFO")).toUtf8());
        const QByteArray claims = QByteArray::fromBase64(
            token.split('.').value(1), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);

        // Sample i reads page i modulo the number of cursors, so every full page is measured in
        // turn.
        const Timings feed =
            measure(network, direct, token, claims, "trevando_feed_v2", kFeedCallSql, [&](int i) {
                return compact({{QStringLiteral("w"), workspace},
                                {QStringLiteral("s"), store},
                                {QStringLiteral("after_id"), cursors[i % cursors.size()]}});
            });
        // The gateway keeps each function's catalog entry: its statements are those of callOnly. Its own
        // overhead is measured with the plain client, as the database's time is measured with libpq.
        const double overhead = pairedOverhead(feed.plain, feed.callOnly);
        print(QString());
        print(QStringLiteral("Feed page (50 rows, %1 KiB average), %2 pages cycled")
                  .arg(double(feed.bytes) / double(feed.gateway.size()) / 1024, 0, 'f', 1)
                  .arg(cursors.size()));
        report(feed);
        print(QStringLiteral("  targets: p50 < 15 ms: %1; overhead < 2 ms: %2")
                  .arg(percentile(feed.gateway, 0.5) < 15 ? QStringLiteral("met") : QStringLiteral("MISSED"),
                       overhead < 2 ? QStringLiteral("met") : QStringLiteral("MISSED")));

        // A small answer, to tell the gateway's fixed cost per call from its cost per byte.
        const Timings context = measure(network, direct, token, claims, "trevando_context_v1",
                                        kContextCallSql, [](int) { return QByteArray("{}"); });
        print(QString());
        print(QStringLiteral("Scopes of the owner (trevando_context_v1, %1 KiB)")
                  .arg(double(context.bytes) / double(context.gateway.size()) / 1024, 0, 'f', 1));
        report(context);
    }

    // The bulk orders' ledger rows and cash declarations spread over the year before the seed instant, then
    // the dashboard read as the balance tab reads it.
    void dashboardPhase() {
        // Moves the shop's ledger rows that fall on the seed day back by id % 365 days: id 366
        // moves one day, and id 730 stays. Only rows on the seed day move, so a second run shifts
        // only rows added since.
        const QString store = m_admin->value("select id from ardisto.stores where name = 'Ekwa Akwa'");
        const QString workspace =
            m_admin->value("select workspace_id from ardisto.stores where id = $1::uuid", {store.toUtf8()});
        m_admin->query("update ardisto.ledger set business_day = business_day - (id % 365)::integer,"
                       " occurred_at = occurred_at - make_interval(days => (id % 365)::integer)"
                       " where store_id = $1::uuid and business_day = ardisto.trevando_now()::date",
                       {store.toUtf8()});
        // The bulk orders' events are spread back the same way, by seq % 365 days.
        m_admin->query(
            "update ardisto.delivery_events e set occurred_at = e.occurred_at - make_interval(days =>"
            " (e.seq % 365)::integer) from ardisto.deliveries d where d.id = e.delivery_id"
            " and d.store_id = $1::uuid and d.order_id like 'BULK-%'",
            {store.toUtf8()});
        m_admin->execute("vacuum analyze");
        const QString ledger =
            m_admin->value("select count(*) from ardisto.ledger where store_id = $1::uuid", {store.toUtf8()});
        const QString today = m_admin->value("select ardisto.trevando_now()::date::text");
        const QString yearAgo = m_admin->value("select (ardisto.trevando_now()::date - 365)::text");

        QNetworkAccessManager network;
        const QByteArray token = signIn(network, QStringLiteral("clarisse.owner@example.test"));
        const QUrl url(m_url + QStringLiteral("/rest/v1/rpc/trevando_dashboard_v1"));
        print(QString());
        print(
            QStringLiteral("Dashboard of \"Ekwa Akwa\" (trevando_dashboard_v1, %1 ledger rows)").arg(ledger));
        // Each range is called samples + 5 times, and the first five calls are discarded. bytes
        // holds the size of the last answer, and the function returns the p95.
        const auto sample = [&](const QJsonValue& first, const QJsonValue& last, const QString& label) {
            const QByteArray body = compact({{QStringLiteral("w"), workspace},
                                             {QStringLiteral("s"), store},
                                             {QStringLiteral("first_day"), first},
                                             {QStringLiteral("last_day"), last},
                                             {QStringLiteral("courier"), QJsonValue()}});
            std::vector<double> times;
            qint64 bytes = 0;
            for (int i = 0; i < m_options.samples + 5; ++i) {
                const Answer answer = post(network, url, headers(token), body);
                if (answer.status != 200)
                    fail(QStringLiteral("dashboard failed: %1 %2")
                             .arg(answer.status)
                             .arg(QString::fromUtf8(answer.body)));
                if (i >= 5) { // the first ones warm the connection and the plan
                    times.push_back(answer.ms);
                    bytes = answer.body.size();
                }
            }
            print(QStringLiteral("  %1 (%2 bytes)  %3").arg(label).arg(bytes).arg(figures(times)));
            return percentile(times, 0.95);
        };
        const double year = sample(yearAgo, today, QStringLiteral("12 mois"));
        // Null first and last days ask for the whole history.
        const double all = sample(QJsonValue(), QJsonValue(), QStringLiteral("Tout   "));
        print(QStringLiteral("  target: p95 < 50 ms: %1")
                  .arg(std::max(year, all) < 50 ? QStringLiteral("met") : QStringLiteral("MISSED")));
    }

    // gateway and plain hold one time per sample each. sameStatements is the whole direct run with
    // the lookup, lookup is that lookup alone, and callOnly is the direct run without it. bytes
    // sums the sizes of the Qt client's answers.
    struct Timings {
        std::vector<double> gateway; // Qt's HTTP client, as the application calls
        std::vector<double> plain;   // the plain socket client
        std::vector<double> sameStatements;
        std::vector<double> lookup;
        std::vector<double> callOnly;
        qint64 bytes = 0;
    };

    // Each sample through the gateway, then the same with libpq: with a catalog lookup (begin, role and
    // claims, lookup, call, commit), then without it, which is what the gateway runs once it keeps the
    // function's catalog entry.
    Timings measure(QNetworkAccessManager& network, Database& direct, const QByteArray& token,
                    const QByteArray& claims, const QByteArray& function, const QByteArray& callSql,
                    const std::function<QByteArray(int)>& bodyOf) {
        // A function whose call takes no $1 gets no parameter. Each sample runs in turn: the Qt
        // client, the plain client, then the direct run with the lookup and the direct run without
        // it.
        const QUrl url(m_url + QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(function));
        const bool takesArguments = callSql.contains("$1");
        PlainHttp plain(url);
        Timings timings;
        for (int i = 0; i < m_options.samples; ++i) {
            const QByteArray body = bodyOf(i);
            const Answer answer = post(network, url, headers(token), body);
            const Answer plainAnswer = plain.post(url.path().toUtf8(), headers(token), body);
            if (answer.status != 200 || plainAnswer.status != 200)
                fail(QStringLiteral("%1 failed: %2 / %3")
                         .arg(QString::fromLatin1(function))
                         .arg(answer.status)
                         .arg(plainAnswer.status));
            timings.gateway.push_back(answer.ms);
            timings.plain.push_back(plainAnswer.ms);
            timings.bytes += answer.body.size();

            for (const bool withLookup : {true, false}) {
                QElapsedTimer timer;
                timer.start();
                // Opening, role and claims in one round trip, as the gateway sends them.
                direct.script("BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_catalog.set_config('role', "
                              "'authenticated', true), pg_catalog.set_config('request.jwt.claims', " +
                              direct.literal(claims) +
                              ", true), pg_catalog.set_config('statement_timeout', '15000', true)");
                double lookupMs = 0;
                if (withLookup) {
                    QElapsedTimer lookup;
                    lookup.start();
                    direct.query(kLookupSql, {"ardisto", function});
                    lookupMs = double(lookup.nsecsElapsed()) / 1e6;
                }
                QList<QByteArray> params;
                if (takesArguments)
                    params.append(body);
                const QList<QStringList> rows = direct.query(callSql, params);
                direct.query("COMMIT");
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                // A call that returns no row throws, so an empty result is never timed as a
                // success.
                if (rows.isEmpty())
                    fail(QStringLiteral("the direct call gave nothing"));
                if (withLookup) {
                    timings.sameStatements.push_back(ms);
                    timings.lookup.push_back(lookupMs);
                } else {
                    timings.callOnly.push_back(ms);
                }
            }
        }
        return timings;
    }

    // The median of the per-sample differences: each HTTP page is paired with the direct run that follows it,
    // which cancels most of the drift of a machine shared with other work.
    static double pairedOverhead(const std::vector<double>& gateway, const std::vector<double>& direct) {
        std::vector<double> differences;
        for (std::size_t i = 0; i < gateway.size() && i < direct.size(); ++i)
            differences.push_back(gateway[i] - direct[i]);
        std::sort(differences.begin(), differences.end());
        return differences.empty() ? 0 : differences[differences.size() / 2];
    }

    // The two overhead figures compare the plain client and then the Qt client against callOnly,
    // both as medians of paired differences.
    static void report(const Timings& timings) {
        print(QStringLiteral("  through the gateway (Qt's client)   %1").arg(figures(timings.gateway)));
        print(QStringLiteral("  through the gateway (plain socket)  %1").arg(figures(timings.plain)));
        print(QStringLiteral("  libpq, the gateway's 3 round trips  %1").arg(figures(timings.callOnly)));
        print(
            QStringLiteral("  libpq, with a catalog lookup too    %1").arg(figures(timings.sameStatements)));
        print(QStringLiteral("    of which the catalog lookup       %1").arg(figures(timings.lookup)));
        print(QStringLiteral(
                  "  over the same statements (median of paired differences): gateway overhead %1 ms;"
                  " with Qt's client %2 ms")
                  .arg(pairedOverhead(timings.plain, timings.callOnly), 0, 'f', 2)
                  .arg(pairedOverhead(timings.gateway, timings.callOnly), 0, 'f', 2));
    }

    // orders holds this courier's share of the pool, and next indexes the order to claim next.
    // Each courier has its own network manager, so its requests do not share another courier's
    // connections.
    struct Claimer {
        QByteArray token;
        QList<QString> orders;
        qsizetype next = 0;
        std::unique_ptr<QNetworkAccessManager> network;
    };

    bool claimPhase() {
        const QString store = m_admin->value("select id from ardisto.stores where name = 'Ekwa Bastos'");
        const QString workspace =
            m_admin->value("select workspace_id from ardisto.stores where id = $1::uuid", {store.toUtf8()});
        QElapsedTimer setup;
        setup.start();
        m_admin->query("select trevando_test.bulk_orders($1::uuid, $2::integer, false)",
                       {store.toUtf8(), QByteArray::number(m_options.claimPool)});
        // The pool: generated orders nobody holds, oldest first, dealt out in turn.
        const QList<QStringList> pool = m_admin->query(
            "select id from ardisto.deliveries where store_id = $1::uuid and order_id like 'BULK-%'"
            " and status = 'planned' and courier_member_id is null and revision = 1 order by created_at",
            {store.toUtf8()});
        // The highest signal id before the run, so that only signals added by the claims are
        // counted afterwards.
        const QString firstSignal =
            m_admin->value("select coalesce(max(id), 0) from ardisto.trevando_signals");
        const QString ledgerBefore =
            m_admin->value("select count(*) from ardisto.ledger where store_id = $1::uuid", {store.toUtf8()});

        QNetworkAccessManager network;
        std::vector<Claimer> claimers(std::size_t(m_options.clients));
        for (int i = 0; i < m_options.clients; ++i) {
            const QString email = QStringLiteral("bench.courier.%1.%2@example.test")
                                      .arg(i)
                                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
            const QString user =
                m_admin->value("select trevando_seed.person($1, 'Coursier', $2, $3)",
                               {email.toUtf8(), QByteArray::number(i),
                                m_env.value(QStringLiteral("TREVANDO_DEMO_PASSWORD")).toUtf8()});
            m_admin->query("select trevando_seed.member($1::uuid, 'couriers', $2::uuid, $3, $4, true, false,"
                           " array[$5::uuid])",
                           {workspace.toUtf8(), user.toUtf8(), email.toUtf8(),
                            QStringLiteral("Coursier %1").arg(i).toUtf8(), store.toUtf8()});
            claimers[std::size_t(i)].token = signIn(network, email);
            claimers[std::size_t(i)].network = std::make_unique<QNetworkAccessManager>();
        }
        // Order i goes to courier i % clients. With 20 couriers, order 45 goes to courier 5.
        for (qsizetype i = 0; i < pool.size(); ++i)
            claimers[std::size_t(i % m_options.clients)].orders.append(pool[i].first());
        print(QString());
        print(
            QStringLiteral("claim phase: %1 couriers, %2 planned orders in \"Ekwa Bastos\" (set up in %3 s)")
                .arg(m_options.clients)
                .arg(pool.size())
                .arg(double(setup.elapsed()) / 1000, 0, 'f', 1));

        const QUrl claimUrl(m_url + QStringLiteral("/rest/v1/rpc/trevando_claim_v1"));
        std::vector<double> latencies;
        int succeeded = 0;
        int inFlight = 0;
        bool exhausted = false;
        QHash<QString, int> errors;
        QElapsedTimer clock;
        clock.start();
        const qint64 deadlineMs = qint64(m_options.seconds) * 1000;
        QEventLoop loop;

        // Each courier has at most one claim in flight, and the next one is sent from the finished
        // handler. After the deadline no new claim is sent, but the ones in flight still complete.
        // A courier whose share runs out sets exhausted and stops.
        std::function<void(Claimer&)> sendNext = [&](Claimer& claimer) {
            if (clock.elapsed() >= deadlineMs)
                return;
            if (claimer.next >= claimer.orders.size()) {
                exhausted = true;
                return;
            }
            const QString order = claimer.orders[claimer.next++];
            QNetworkRequest request(claimUrl);
            for (const auto& [name, value] : headers(claimer.token))
                request.setRawHeader(name, value);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            // r is the revision the claim expects, and k is a fresh idempotency key for each
            // request.
            const QByteArray body =
                compact({{QStringLiteral("w"), workspace},
                         {QStringLiteral("d"), order},
                         {QStringLiteral("r"), 1},
                         {QStringLiteral("k"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
            // Shared so that the handler's copy keeps the timer alive after this function returns.
            auto started = std::make_shared<QElapsedTimer>();
            started->start();
            QNetworkReply* reply = claimer.network->post(request, body);
            ++inFlight;
            QObject::connect(
                reply, &QNetworkReply::finished, reply, [&, reply, started, claimerPtr = &claimer] {
                    --inFlight;
                    latencies.push_back(double(started->nsecsElapsed()) / 1e6);
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (status == 200) {
                        ++succeeded;
                    } else {
                        const QString code = QJsonDocument::fromJson(reply->readAll())
                                                 .object()
                                                 .value(QStringLiteral("code"))
                                                 .toString();
                        // Errors are grouped by status, the body's code, and Qt's error text when
                        // the transport failed.
                        ++errors[QStringLiteral("HTTP %1 %2 %3")
                                     .arg(status)
                                     .arg(code, reply->error() == QNetworkReply::NoError
                                                    ? QString()
                                                    : reply->errorString())];
                    }
                    reply->deleteLater();
                    sendNext(*claimerPtr);
                    // The next claim is sent before the check, so inFlight reaches 0 only when no
                    // courier has anything left to send.
                    if (inFlight == 0)
                        loop.quit();
                });
        };
        for (Claimer& claimer : claimers)
            sendNext(claimer);
        // With no claim sent (an empty pool, or a deadline already past), the loop is skipped
        // rather than waiting forever.
        if (inFlight > 0)
            loop.exec();
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        int errorCount = 0;
        for (const int count : std::as_const(errors))
            errorCount += count;

        // Effects: one claim event, one mutation key and one signal per accepted claim, nothing booked.
        const QByteArray storeId = store.toUtf8();
        const int claimEvents =
            m_admin
                ->value("select count(*) from ardisto.delivery_events e join ardisto.deliveries d on d.id = "
                        "e.delivery_id"
                        " where d.store_id = $1::uuid and d.order_id like 'BULK-%' and e.kind = 'claim'",
                        {storeId})
                .toInt();
        // Counts the shop's deliveries that have more than one claim event, across all of its
        // orders and not only the generated ones.
        const int twice =
            m_admin
                ->value("select count(*) from (select e.delivery_id from ardisto.delivery_events e"
                        " join ardisto.deliveries d on d.id = e.delivery_id where d.store_id = $1::uuid"
                        " and e.kind = 'claim' group by e.delivery_id having count(*) > 1) t",
                        {storeId})
                .toInt();
        // A claimed order is expected at revision 2, in transit, in custody and with a courier.
        const int inTransit = m_admin
                                  ->value("select count(*) from ardisto.deliveries where store_id = $1::uuid "
                                          "and order_id like 'BULK-%'"
                                          " and status = 'in_transit' and revision = 2 and has_custody and "
                                          "courier_member_id is not null",
                                          {storeId})
                                  .toInt();
        const int keys =
            m_admin
                ->value("select count(*) from ardisto.mutation_keys k join ardisto.deliveries d on"
                        " d.id = k.delivery_id where d.store_id = $1::uuid and k.rpc = 'trevando_claim_v1'",
                        {storeId})
                .toInt();
        const int signalRows =
            m_admin
                ->value("select count(*) from ardisto.trevando_signals where store_id = $1::uuid"
                        " and id > $2::bigint",
                        {storeId, firstSignal.toUtf8()})
                .toInt();
        const QString ledgerAfter =
            m_admin->value("select count(*) from ardisto.ledger where store_id = $1::uuid", {storeId});

        print(QStringLiteral("Claims, %1 concurrent couriers for %2 s%3")
                  .arg(m_options.clients)
                  .arg(elapsed, 0, 'f', 1)
                  .arg(exhausted ? QStringLiteral(" (the order pool ran out: raise --claim-pool)")
                                 : QString()));
        print(QStringLiteral("  accepted %1, errors %2, throughput %3 claims/s")
                  .arg(succeeded)
                  .arg(errorCount)
                  .arg(double(succeeded) / elapsed, 0, 'f', 1));
        for (auto it = errors.cbegin(); it != errors.cend(); ++it)
            print(QStringLiteral("    %1 x %2").arg(it.value()).arg(it.key()));
        print(QStringLiteral("  latency                             %1").arg(figures(latencies)));
        print(QStringLiteral(
                  "  afterwards: claim events %1, orders claimed twice %2, orders in transit %3, mutation "
                  "keys %4, signals %5, ledger rows %6 -> %7")
                  .arg(claimEvents)
                  .arg(twice)
                  .arg(inTransit)
                  .arg(keys)
                  .arg(signalRows)
                  .arg(ledgerBefore, ledgerAfter));
        // Every accepted claim must leave exactly one claim event, one order in transit, one
        // mutation key and one signal, with no error and no new ledger row.
        const bool clean = errorCount == 0 && twice == 0 && claimEvents == succeeded &&
                           inTransit == succeeded && keys == succeeded && signalRows == succeeded &&
                           ledgerBefore == ledgerAfter;
        print(QStringLiteral("  zero errors and no duplicate effect: %1")
                  .arg(clean ? QStringLiteral("yes") : QStringLiteral("NO")));
        return clean;
    }

    Options m_options;
    QHash<QString, QString> m_env;
    QString m_dir;
    bool m_started = false;
    QString m_url;
    QByteArray m_key;
    std::unique_ptr<Database> m_admin;
};

// --durable takes no value, and every other option consumes the next argument. An unknown option
// throws the usage text. A missing or non-numeric value throws too; for example, "--orders x" sets
// ok to false.
Options parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--durable")) {
            options.durable = true;
            continue;
        }
        const QString value = arguments.value(i + 1);
        bool ok = true;
        if (argument == QLatin1String("--env"))
            options.envFile = value;
        else if (argument == QLatin1String("--orders"))
            options.orders = value.toInt(&ok);
        else if (argument == QLatin1String("--samples"))
            options.samples = value.toInt(&ok);
        else if (argument == QLatin1String("--clients"))
            options.clients = value.toInt(&ok);
        else if (argument == QLatin1String("--seconds"))
            options.seconds = value.toInt(&ok);
        else if (argument == QLatin1String("--claim-pool"))
            options.claimPool = value.toInt(&ok);
        else
            fail(QStringLiteral("usage: local_backend_bench [--env backend.env] [--orders N] [--samples N] "
                                "[--clients N] [--seconds S] [--claim-pool N] [--durable]"));
        if (!ok || value.isEmpty())
            fail(QStringLiteral("%1 needs a value").arg(argument));
        ++i;
    }
    return options;
}

} // namespace

// Exceptions give exit status 2, apart from the 1 that run() returns when claims failed or an
// effect was duplicated.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    try {
        Bench bench(parse(application.arguments()));
        return bench.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "local_backend_bench: %s\n", error.what());
        return 2;
    }
}
