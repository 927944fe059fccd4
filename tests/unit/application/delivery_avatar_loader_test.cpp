// Courier pictures from untrusted addresses: which are fetched, with what limits, what a bad answer
// gives, and that each address is fetched once.

#include "application/delivery_avatar_loader.h"
#include "scripted_http_client.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A bitmap whose header announces a 40 000 × 40 000 picture: refused from its header alone.
QByteArray hugeBitmapHeader() {
    QByteArray bytes;
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    bytes.append("BM");
    put(54 + 16, 4); // file size (a lie: the pixels are missing)
    put(0, 4);
    put(54, 4);    // pixel offset
    put(40, 4);    // header size
    put(40000, 4); // width
    put(40000, 4); // height
    put(1, 2);     // planes
    put(24, 2);    // bits per pixel
    put(0, 4);
    put(0, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    bytes.append(QByteArray(16, '\0'));
    return bytes;
}

struct Fixture {
    ScriptedHttpClient http;
    DeliveryAvatarLoader loader{&http, u"127.0.0.1"_s};

    // Requests a URL and waits until its fetch ended.
    std::optional<QImage> load(const QString& url) {
        QSignalSpy spy(&loader, &DeliveryAvatarLoader::loaded);
        loader.request(url);
        if (!loader.picture(url))
            spy.wait(5000);
        return loader.picture(url);
    }
};

} // namespace

TEST(DeliveryAvatarLoader, FetchesAllowedAddressesOnceWithTheirLimits) {
    Fixture f;
    const QString url = u"https://cdn.example.test/jean.png"_s;
    f.http.answers.insert(QUrl(url), {.status = 200, .body = pngOf(300, 200)});
    const std::optional<QImage> picture = f.load(url);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(96, 96));
    ASSERT_EQ(f.http.requests.size(), 1);
    EXPECT_EQ(f.http.requests[0].maxBodyBytes, 2 * 1024 * 1024);
    EXPECT_EQ(f.http.requests[0].timeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(f.http.requests[0].headers.size(), 0); // no credentials of the program

    // Cached: no second fetch, also not for the failed ones.
    f.loader.request(url);
    EXPECT_EQ(f.http.requests.size(), 1);
    EXPECT_EQ(f.loader.fetches(), 1);
    EXPECT_EQ(f.loader.bytesFetched(), f.http.answers.value(QUrl(url)).body.size());

    // The local backend's host over plain http, in a build made for it.
    const QString local = u"http://127.0.0.1:40123/avatars/courier-1.png"_s;
    f.http.answers.insert(QUrl(local), {.status = 200, .body = pngOf(96, 96)});
    EXPECT_FALSE(f.load(local)->isNull());
}

TEST(DeliveryAvatarLoader, RefusedOrBrokenPicturesLeaveTheInitial) {
    Fixture f;
    struct Case {
        QString url;
        std::optional<ScriptedHttpClient::Answer> answer;
    };
    const QList<Case> cases{
        {u"http://cdn.example.test/a.png"_s, ScriptedHttpClient::Answer{.status = 200, .body = pngOf(8, 8)}},
        {u"file:///etc/hostname"_s, std::nullopt},
        {u"https://cdn.example.test/big.png"_s,
         ScriptedHttpClient::Answer{.status = 200, .body = QByteArray(3 * 1024 * 1024, 'x')}},
        {u"https://cdn.example.test/text.png"_s, ScriptedHttpClient::Answer{.status = 200, .body = "<html>"}},
        {u"https://cdn.example.test/gone.png"_s,
         ScriptedHttpClient::Answer{.status = 404, .body = pngOf(8, 8)}},
        {u"https://cdn.example.test/moved.png"_s, ScriptedHttpClient::Answer{.status = 302, .body = {}}},
        {u"https://cdn.example.test/huge.png"_s,
         ScriptedHttpClient::Answer{.status = 200, .body = hugeBitmapHeader()}},
        {u"https://unreachable.example.test/a.png"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.answer)
            f.http.answers.insert(QUrl(c.url), *c.answer);
        const std::optional<QImage> picture = f.load(c.url);
        ASSERT_TRUE(picture) << c.url.toStdString();
        EXPECT_TRUE(picture->isNull()) << c.url.toStdString();
    }
    // Neither the plain http address of another host nor the file was asked for.
    for (const HttpRequest& request : f.http.requests)
        EXPECT_EQ(request.url.scheme(), u"https"_s);
}
