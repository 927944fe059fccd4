// /storage/v1 against the running local backend: uploads by the assigned courier only, no overwrite,
// path rules, signed links and the download behind them.
#include "backend_fixture.h"
#include "jwt.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <gmock/gmock.h>

namespace {

using Reply = BackendFixture::Reply;
// The bucket used by every upload, sign and download below.
const QString kBucket = QStringLiteral("trevando-handover-videos");

// Each test starts with a fresh courier token and two deliveries. Each is the first in-transit
// delivery by invoice number for one of two couriers. Uploads can thus target a delivery the
// courier holds and one held by someone else.
class StorageTest : public ::testing::Test {
protected:
    BackendFixture& backend = BackendFixture::instance();
    QByteArray courier;
    QString workspace;
    QString delivery;      // in transit with Jean
    QString otherDelivery; // in transit with Aïcha

    void SetUp() override {
        courier = backend.accessToken(QStringLiteral("jean.courier@example.test"));
        const QString assigned = QStringLiteral(
            "select d.workspace_id, d.id from ardisto.deliveries d"
            " join ardisto.team_members tm on tm.membership_id = d.courier_member_id"
            " join auth.users u on u.id = tm.user_id"
            " where u.email = $1 and d.status = 'in_transit' order by d.invoice_number limit 1");
        // The query returns workspace id and delivery id as one row. value(0) yields an empty list
        // when no row matches, so the size checks stop the test before any index goes out of
        // range.
        const QStringList mine =
            backend.sql(assigned, {QStringLiteral("jean.courier@example.test")}).value(0);
        const QStringList theirs =
            backend.sql(assigned, {QStringLiteral("aicha.courier@example.test")}).value(0);
        ASSERT_EQ(mine.size(), 2);
        ASSERT_EQ(theirs.size(), 2);
        workspace = mine[0];
        delivery = mine[1];
        otherDelivery = theirs[1];
    }

    // Fills the buffer with uniformly random bytes. Contents therefore differ between calls, and a
    // download that returned another upload would not compare equal.
    static QByteArray randomBytes(int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }
    // Builds workspace/delivery/uuid.ext, the layout the upload rules check. Passing of replaces
    // the delivery: with workspace W, other delivery D and identifier U, newName("png", D) gives
    // "W/D/U.png".
    QString newName(const QString& extension, const QString& of = {}) const {
        return QStringLiteral("%1/%2/%3.%4")
            .arg(workspace, of.isEmpty() ? delivery : of, randomUuid(), extension);
    }
    // Sends the bytes as a single body. x-upsert false asks for no overwrite, and the
    // cache-control value is stored and served back on download.
    Reply upload(const QString& name, const QByteArray& bytes, const QByteArray& type,
                 const QByteArray& token) {
        return backend.api(
            "POST", QStringLiteral("/storage/v1/object/%1/%2").arg(kBucket, name), bytes, token,
            {{"Content-Type", type}, {"cache-control", "max-age=3600"}, {"x-upsert", "false"}});
    }
    // Asks for a signed download link valid for the given seconds; the default body is
    // {"expiresIn":600}.
    Reply sign(const QString& name, const QByteArray& token, int seconds = 600) {
        return backend.api("POST", QStringLiteral("/storage/v1/object/sign/%1/%2").arg(kBucket, name),
                           QByteArray("{\"expiresIn\":") + QByteArray::number(seconds) + '}', token);
    }
    // The signed URL starts at /object/..., so it is joined after /storage/v1. The request passes
    // no token, only the given headers, as a holder of the link would send it.
    Reply download(const QString& signedUrl, BackendFixture::Headers headers = {}) {
        return backend.request("GET", backend.url() + QStringLiteral("/storage/v1") + signedUrl, {}, headers);
    }
    // Storage refusals here arrive as HTTP 400 with the meaningful status as a string in
    // statusCode, so the tests compare that field.
    static QString statusCode(const Reply& reply) {
        return reply.object().value(QLatin1String("statusCode")).toString();
    }
};

TEST_F(StorageTest, UploadSignAndDownloadRoundTrip) {
    const QString name = newName(QStringLiteral("png"));
    const QByteArray bytes = randomBytes(4096);
    const Reply uploaded = upload(name, bytes, "image/png", courier);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.constData();
    EXPECT_EQ(uploaded.object().value(QLatin1String("Key")).toString(), kBucket + QLatin1Char('/') + name);
    EXPECT_FALSE(uploaded.object().value(QLatin1String("Id")).toString().isEmpty());

    // A second upload to the same name with other bytes is refused with statusCode 409 and error
    // Duplicate. The download below confirms the first bytes were kept.
    const Reply duplicate = upload(name, randomBytes(4096), "image/png", courier);
    EXPECT_EQ(duplicate.status, 400);
    EXPECT_EQ(statusCode(duplicate), QLatin1String("409"));
    EXPECT_EQ(duplicate.object().value(QLatin1String("error")).toString(), QLatin1String("Duplicate"));

    const Reply signedLink = sign(name, courier);
    ASSERT_EQ(signedLink.status, 200) << signedLink.body.constData();
    const QString url = signedLink.object().value(QLatin1String("signedURL")).toString();
    EXPECT_TRUE(url.startsWith(QStringLiteral("/object/sign/%1/%2?token=").arg(kBucket, name)))
        << qPrintable(url);

    const Reply got = download(url); // no key, no session: the token is enough
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes); // the first upload, never overwritten
    EXPECT_EQ(got.header("content-type"), "image/png");
    EXPECT_EQ(got.header("cache-control"), "max-age=3600");

    // bytes=100-199 is inclusive, so 100 bytes from offset 100 come back with 206. The
    // Content-Range names the full 4096-byte length.
    const Reply part = download(url, {{"Range", "bytes=100-199"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, bytes.mid(100, 100));
    EXPECT_EQ(part.header("content-range"), "bytes 100-199/4096");

    // The stored proof is accepted by the database function that attaches it.
    const Reply attached = backend.rpc(QStringLiteral("trevando_attach_handover_video_v1"),
                                       {{QLatin1String("w"), workspace},
                                        {QLatin1String("d"), delivery},
                                        {QLatin1String("object_path"), name},
                                        {QLatin1String("mime_type"), QLatin1String("image/png")},
                                        {QLatin1String("size_bytes"), 4096},
                                        {QLatin1String("duration_ms"), QJsonValue()}},
                                       courier);
    EXPECT_EQ(attached.status, 200) << attached.body.constData();
}

TEST_F(StorageTest, MultipartUploadsAreAccepted) {
    const QString name = newName(QStringLiteral("jpg"));
    const QByteArray bytes = randomBytes(2048);
    const QByteArray boundary = "----trevando" + QByteArray::number(QRandomGenerator::global()->generate());
    // The form carries cacheControl 3600 as a field and the file as an unnamed part with its own
    // Content-Type. The download must show both: image/jpeg and max-age=3600.
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" +
                            boundary +
                            "\r\nContent-Disposition: form-data; name=\"\"; filename=\"photo.jpg\"\r\n"
                            "Content-Type: image/jpeg\r\n\r\n" +
                            bytes + "\r\n--" + boundary + "--\r\n";
    const Reply uploaded =
        backend.api("POST", QStringLiteral("/storage/v1/object/%1/%2").arg(kBucket, name), body, courier,
                    {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.constData();
    const Reply got = download(sign(name, courier).object().value(QLatin1String("signedURL")).toString());
    EXPECT_EQ(got.body, bytes);
    EXPECT_EQ(got.header("content-type"), "image/jpeg");
    EXPECT_EQ(got.header("cache-control"), "max-age=3600");
}

// A GET on the plain object path serves the bytes to the uploading courier. Another workspace's
// user gets statusCode 404, as though the object did not exist, and a call with no token gets 403.
TEST_F(StorageTest, PlainDownloadServesTheObjectToAReaderOnly) {
    const QString name = newName(QStringLiteral("png"));
    const QByteArray bytes = randomBytes(3000);
    ASSERT_EQ(upload(name, bytes, "image/png", courier).status, 200);
    const QString path = QStringLiteral("/storage/v1/object/%1/%2").arg(kBucket, name);
    const Reply got = backend.api("GET", path, {}, courier);
    ASSERT_EQ(got.status, 200) << got.body.constData();
    EXPECT_EQ(got.body, bytes);
    EXPECT_EQ(got.header("content-type"), "image/png");
    const Reply stranger =
        backend.api("GET", path, {}, backend.accessToken(QStringLiteral("youssef.courier@example.test")));
    EXPECT_EQ(stranger.status, 400);
    EXPECT_EQ(statusCode(stranger), QLatin1String("404"));
    EXPECT_EQ(statusCode(backend.api("GET", path)), QLatin1String("403"));
}

TEST_F(StorageTest, ControlCharactersInStoredHeadersAreRefused) {
    const QUrl url(backend.url());
    // Each Cache-Control value holds a control character: bare CR, ESC or tab. The upload must be
    // refused with 400, and no object row may exist for its name.
    const struct {
        const char* name;
        QByteArray cacheControl;
    } cases[] = {
        {"bare CR", "max-age=1\rX-Injected: 1"}, {"escape", "max-age=1\x1b"}, {"tab", "max-age=1\t1"}};
    for (const auto& c : cases) {
        const QString name = newName(QStringLiteral("png"));
        const QByteArray png = randomBytes(2048); // an upload accepted but for its header
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        // Writing over a raw socket sends the header bytes exactly as given. Connection: close
        // makes the server end the connection after answering, which ends the read loop below.
        socket.write(
            "POST /storage/v1/object/" + kBucket.toUtf8() + '/' + name.toUtf8() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.publishableKey() +
            "\r\nAuthorization: Bearer " + courier +
            "\r\nContent-Type: image/png\r\nContent-Length: 2048\r\nConnection: close\r\nCache-Control: " +
            c.cacheControl + "\r\n\r\n" + png);
        QByteArray answer;
        // Reads until the peer disconnects or five seconds pass with no data. The final readAll
        // collects anything still buffered.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << c.name << ": " << answer.left(200).constData();
        EXPECT_EQ(
            backend.sqlValue(QStringLiteral("select count(*) from storage.objects where name = $1"), {name}),
            QLatin1String("0"))
            << c.name;
    }
}

TEST_F(StorageTest, UploadsBreakingThePathTypeSizeOrAccessRulesAreRefused) {
    const QByteArray png = randomBytes(2048);
    const QByteArray anonymous;
    // Every case is refused with HTTP 400, and statusCode separates rule breaches (400) from
    // access refusals (403). The identifier must be lowercase text, since an uppercased UUID is
    // refused, and 1023 bytes is too small where 2048 passes.
    const struct {
        const char* name;
        QString path;
        QByteArray type;
        QByteArray bytes;
        QByteArray token;
        const char* statusCode;
    } cases[] = {
        {"parent directory", QStringLiteral("%1/%2/../%3.png").arg(workspace, delivery, randomUuid()),
         "image/png", png, courier, "400"},
        {"unknown extension", newName(QStringLiteral("exe")), "image/png", png, courier, "400"},
        {"type of another extension", newName(QStringLiteral("png")), "image/jpeg", png, courier, "400"},
        {"too small", newName(QStringLiteral("png")), "image/png", randomBytes(1023), courier, "400"},
        {"not a v4 identifier",
         QStringLiteral("%1/%2/%3.png").arg(workspace, delivery, randomUuid().toUpper()), "image/png", png,
         courier, "400"},
        {"extra directory", QStringLiteral("%1/%2/x/%3.png").arg(workspace, delivery, randomUuid()),
         "image/png", png, courier, "400"},
        {"another courier's order", newName(QStringLiteral("png"), otherDelivery), "image/png", png, courier,
         "403"},
        {"no session", newName(QStringLiteral("png")), "image/png", png, anonymous, "403"},
    };
    for (const auto& c : cases) {
        const Reply reply = upload(c.path, c.bytes, c.type, c.token);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(statusCode(reply), QLatin1String(c.statusCode)) << c.name << ": " << reply.body.constData();
    }
    // The like pattern %/../% checks that no stored object name kept a parent-directory step.
    EXPECT_EQ(backend.sqlValue(QStringLiteral("select count(*) from storage.objects where name like $1"),
                               {QStringLiteral("%/../%")}),
              QLatin1String("0"));
}

TEST_F(StorageTest, SignedLinksNeedAScopeAndAnIntactUnexpiredToken) {
    const QString name = newName(QStringLiteral("webp"));
    ASSERT_EQ(upload(name, randomBytes(1500), "image/webp", courier).status, 200);

    // Anyone with a scope on the store may sign; a user of another workspace sees nothing.
    EXPECT_EQ(sign(name, backend.accessToken(QStringLiteral("ines.supervisor@example.test"))).status, 200);
    const Reply stranger = sign(name, backend.accessToken(QStringLiteral("youssef.courier@example.test")));
    EXPECT_EQ(statusCode(stranger), QLatin1String("404"));
    // Signing a name never uploaded gets 404, even for the courier holding that delivery.
    EXPECT_EQ(statusCode(sign(newName(QStringLiteral("png")), courier)), QLatin1String("404"));

    const QString url = sign(name, courier).object().value(QLatin1String("signedURL")).toString();
    // Replacing the last four characters of the token breaks its signature, and the download
    // answers InvalidJWT.
    const QString tampered = url.left(url.size() - 4) + QStringLiteral("AAAA");
    EXPECT_EQ(download(tampered).object().value(QLatin1String("code")).toString(),
              QLatin1String("InvalidJWT"));

    const QString otherName = newName(QStringLiteral("png"));
    ASSERT_EQ(upload(otherName, randomBytes(1500), "image/png", courier).status, 200);
    // Takes the token after "token=", which is six characters, and presents it for otherName. The
    // token is intact but was issued for another object, so the answer is 400 InvalidSignature.
    const QString token = url.mid(url.indexOf(QLatin1String("token=")) + 6);
    const Reply swapped =
        download(QStringLiteral("/object/sign/%1/%2?token=%3").arg(kBucket, otherName, token));
    EXPECT_EQ(swapped.status, 400);
    EXPECT_EQ(swapped.object().value(QLatin1String("code")).toString(), QLatin1String("InvalidSignature"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The token is signed with the real storage key and names this object with scope download. It
    // was issued two minutes ago and expired one minute ago, so only the expiry check can refuse
    // it.
    const QByteArray expired =
        Jwt::sign(QJsonObject{{QLatin1String("url"), QString(kBucket + QLatin1Char('/') + name)},
                              {QLatin1String("scope"), QLatin1String("download")},
                              {QLatin1String("iat"), double(now - 120)},
                              {QLatin1String("exp"), double(now - 60)}},
                  backend.storageKey());
    const Reply late = download(
        QStringLiteral("/object/sign/%1/%2?token=%3").arg(kBucket, name, QString::fromUtf8(expired)));
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.object().value(QLatin1String("message")).toString(),
              QLatin1String("\"exp\" claim timestamp check failed"));
}

} // namespace
