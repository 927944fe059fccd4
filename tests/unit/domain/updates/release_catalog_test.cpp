/*
 * Validates release catalogs through WindowsReleaseCatalog::parse, AndroidReleaseCatalog::parse
 * and AndroidRelease::fromJson. Each test starts from a valid release object built by
 * windowsRelease and changes one field. outcomeOf reduces every parse to "ok", the FormatError
 * message or "type error". Wrong JSON types raise TypeError, while values of the right type that
 * break a rule raise a FormatError carrying a code. The tables cover URL, digest, version, build
 * and size rules, and catalog-level shape, package, duplicate builds and the ten-build limit.
 */
#include "domain/records/format_error.h"
#include "domain/updates/release_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Lets googletest print QString values as quoted text in failure messages instead of raw bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The allowed download host passed to each parse; release URLs on any other host are refused.
const QString host = u"links.example.test"_s;
// 64 lower-case hex digits, the only digest form accepted.
const QString digest = u"0123456789abcdef"_s.repeated(4);

// A release that passes every check; its URL and version embed the build so that fields can later
// be matched back to their build.
QJsonObject windowsRelease(qint64 build) {
    return QJsonObject{
        {u"url"_s, u"https://links.example.test/releases/trevando-%1.exe"_s.arg(build)},
        {u"sha256"_s, digest},
        {u"size"_s, 1234},
        {u"build"_s, build},
        {u"version"_s, u"1.0.%1"_s.arg(build)},
    };
}

QByteArray catalogOf(const QJsonArray& releases, const QString& package = WindowsReleaseCatalog::package()) {
    return QJsonDocument(QJsonObject{{u"package"_s, package}, {u"releases"_s, releases}}).toJson();
}

// "ok", the FormatError message, or "type error".
QString outcomeOf(const std::function<void()>& parse) {
    try {
        parse();
        return u"ok"_s;
    } catch (const FormatError& error) {
        return error.message();
    } catch (const TypeError&) {
        return u"type error"_s;
    }
}

QString windowsOutcome(const QJsonObject& release) {
    return outcomeOf([&] { WindowsReleaseCatalog::parse(catalogOf({release}), host); });
}

// An empty key leaves the release unchanged, which gives the "valid" row.
struct ReleaseCase {
    const char* name;
    QString key;
    QJsonValue value; // Undefined removes the key
    QString outcome;
};

} // namespace

TEST(ReleaseCatalog, ReleaseValidationTable) {
    // The largest .exe size written as text, to show that even a valid number is refused when
    // given as a string.
    const QString maxExe = QString::number(300 * 1024 * 1024);
    // A URL must be https on the given host, compared without case, with no port or port 443, and
    // with no user information, query or fragment, even an empty one. Its path must stay under
    // "/releases/" after resolving plain and percent-encoded dot segments. The file name must be
    // non-empty, end in lower-case ".exe", and contain no encoded slash, backslash, colon or
    // control character. The digest is exactly 64 lower-case hex digits and the version exactly
    // three ASCII-digit parts. Build and size must be positive, with size at most 300 MiB,
    // 314572800 bytes.
    const ReleaseCase cases[] = {
        {"valid", {}, {}, u"ok"_s},
        // Address.
        {"explicit port 443", u"url"_s, u"https://links.example.test:443/releases/a.exe"_s, u"ok"_s},
        {"host in capitals", u"url"_s, u"https://LINKS.example.test/releases/a.exe"_s, u"ok"_s},
        {"nested folder", u"url"_s, u"https://links.example.test/releases/win/a.exe"_s, u"ok"_s},
        {"http", u"url"_s, u"http://links.example.test/releases/a.exe"_s, u"invalid_release"_s},
        {"other host", u"url"_s, u"https://cdn.example.test/releases/a.exe"_s, u"invalid_release"_s},
        {"port 8443", u"url"_s, u"https://links.example.test:8443/releases/a.exe"_s, u"invalid_release"_s},
        {"query", u"url"_s, u"https://links.example.test/releases/a.exe?x=1"_s, u"invalid_release"_s},
        {"empty query", u"url"_s, u"https://links.example.test/releases/a.exe?"_s, u"invalid_release"_s},
        {"fragment", u"url"_s, u"https://links.example.test/releases/a.exe#x"_s, u"invalid_release"_s},
        {"empty fragment", u"url"_s, u"https://links.example.test/releases/a.exe#"_s, u"invalid_release"_s},
        {"user information", u"url"_s, u"https://me@links.example.test/releases/a.exe"_s,
         u"invalid_release"_s},
        {"outside /releases/", u"url"_s, u"https://links.example.test/other/a.exe"_s, u"invalid_release"_s},
        {"/releases without slash", u"url"_s, u"https://links.example.test/releasesa.exe"_s,
         u"invalid_release"_s},
        {"dot segments leave /releases/", u"url"_s, u"https://links.example.test/releases/../a.exe"_s,
         u"invalid_release"_s},
        {"encoded dot segments leave /releases/", u"url"_s,
         u"https://links.example.test/releases/%2E%2E/a.exe"_s, u"invalid_release"_s},
        {"other extension", u"url"_s, u"https://links.example.test/releases/a.apk"_s, u"invalid_release"_s},
        {"extension in capitals", u"url"_s, u"https://links.example.test/releases/a.EXE"_s,
         u"invalid_release"_s},
        {"encoded slash in file name", u"url"_s, u"https://links.example.test/releases/..%2F..%2Fa.exe"_s,
         u"invalid_release"_s},
        {"encoded backslash in file name", u"url"_s, u"https://links.example.test/releases/..%5Ca.exe"_s,
         u"invalid_release"_s},
        {"drive letter in file name", u"url"_s, u"https://links.example.test/releases/C%3Aa.exe"_s,
         u"invalid_release"_s},
        {"encoded control character", u"url"_s, u"https://links.example.test/releases/a%0A.exe"_s,
         u"invalid_release"_s},
        {"nameless file", u"url"_s, u"https://links.example.test/releases/.exe"_s, u"invalid_release"_s},
        {"not a URL", u"url"_s, u"https://links.example.test:99999/releases/a.exe"_s, u"invalid_release"_s},
        {"relative address", u"url"_s, u"/releases/a.exe"_s, u"invalid_release"_s},
        // Digest.
        {"digest in capitals", u"sha256"_s, digest.toUpper(), u"invalid_release"_s},
        {"digest of 63 digits", u"sha256"_s, digest.left(63), u"invalid_release"_s},
        {"digest of 65 digits", u"sha256"_s, QString(digest + u"0"_s), u"invalid_release"_s},
        {"digest with a non-hex letter", u"sha256"_s, QString(digest.left(63) + u"g"_s),
         u"invalid_release"_s},
        // Version.
        {"version with leading zeros", u"version"_s, u"01.002.0"_s, u"ok"_s},
        {"two-part version", u"version"_s, u"1.2"_s, u"invalid_release"_s},
        {"four-part version", u"version"_s, u"1.2.3.4"_s, u"invalid_release"_s},
        {"empty version part", u"version"_s, u"1..3"_s, u"invalid_release"_s},
        {"version with suffix", u"version"_s, u"1.2.3-beta"_s, u"invalid_release"_s},
        {"version with newline", u"version"_s, u"1.2.3\n"_s, u"invalid_release"_s},
        {"version with non-ASCII digits", u"version"_s, u"1.2.\u0663"_s, u"invalid_release"_s},
        // Build and size.
        {"build 0", u"build"_s, 0, u"invalid_release"_s},
        {"negative build", u"build"_s, -4, u"invalid_release"_s},
        {"size 0", u"size"_s, 0, u"invalid_release"_s},
        {"size at the .exe limit", u"size"_s, 300 * 1024 * 1024, u"ok"_s},
        {"size above the .exe limit", u"size"_s, 300 * 1024 * 1024 + 1, u"invalid_release"_s},
        // Types.
        {"url missing", u"url"_s, QJsonValue::Undefined, u"type error"_s},
        {"url not text", u"url"_s, 5, u"type error"_s},
        {"sha256 null", u"sha256"_s, QJsonValue::Null, u"type error"_s},
        {"version as number", u"version"_s, 1.5, u"type error"_s},
        {"build as text", u"build"_s, u"7"_s, u"type error"_s},
        {"build with a fraction", u"build"_s, 7.5, u"type error"_s},
        {"size as text", u"size"_s, maxExe, u"type error"_s},
        {"size missing", u"size"_s, QJsonValue::Undefined, u"type error"_s},
        {"size beyond 64 bits", u"size"_s, 1e30, u"type error"_s},
    };
    // Each row starts again from a fresh build-7 release, so only the one changed field can
    // explain the outcome.
    for (const ReleaseCase& c : cases) {
        QJsonObject release = windowsRelease(7);
        if (!c.key.isEmpty()) {
            // Undefined removes the key; any other value replaces or adds it.
            if (c.value.isUndefined())
                release.remove(c.key);
            else
                release.insert(c.key, c.value);
        }
        EXPECT_EQ(windowsOutcome(release), c.outcome) << c.name;
    }
}

// The .apk limit is 100 MiB, 104857600 bytes, and one byte more is refused. The Android catalog is
// checked against the package name passed to parse.
TEST(ReleaseCatalog, AndroidDefaultsUseApkAndItsSmallerSizeLimit) {
    QJsonObject release = windowsRelease(3);
    release.insert(u"url"_s, u"https://links.example.test/releases/trevando.apk"_s);
    release.insert(u"size"_s, 100 * 1024 * 1024);
    const QString android = u"com.zennara.trevando"_s;
    EXPECT_EQ(AndroidRelease::fromJson(release, u".apk"_s, host).size, 100 * 1024 * 1024);
    EXPECT_EQ(outcomeOf([&] {
                  AndroidReleaseCatalog::parse(catalogOf({release}, android), u".apk"_s, android, host);
              }),
              u"ok"_s);

    release.insert(u"size"_s, 100 * 1024 * 1024 + 1);
    EXPECT_EQ(outcomeOf([&] { AndroidRelease::fromJson(release, u".apk"_s, host); }), u"invalid_release"_s);
    // The expected extension comes from the caller, so a valid .apk address fails when ".exe" is
    // expected.
    EXPECT_EQ(outcomeOf([&] { AndroidRelease::fromJson(release, u".exe"_s, host); }), u"invalid_release"_s)
        << "an .apk address is not an .exe release";
}

TEST(ReleaseCatalog, StoredAddressIsNormalised) {
    QJsonObject release = windowsRelease(2);
    // The stored URL has its host lower-cased, the default port 443 and "./" segments removed, and
    // %7E decoded to "~" while %20 stays encoded.
    release.insert(u"url"_s, u"https://LINKS.example.test:443/releases/./win/%7Etrevando%20setup.exe"_s);
    EXPECT_EQ(AndroidRelease::fromJson(release, u".exe"_s, host).url,
              u"https://links.example.test/releases/win/~trevando%20setup.exe"_s);
}

TEST(ReleaseCatalog, CatalogShapeTable) {
    struct CatalogCase {
        const char* name;
        QByteArray text;
        QString outcome;
    };
    const QJsonObject valid = windowsRelease(1);
    // Errors follow a fixed order of checks. Unreadable or non-object JSON gives invalid_catalog,
    // then the package is checked before "releases" is looked at. A missing or non-array
    // "releases" raises TypeError. Every element is validated before duplicate builds are sought,
    // so an invalid third element outranks a duplicate at the second. Any single bad element
    // refuses the whole catalog.
    const CatalogCase cases[] = {
        {"empty list", catalogOf({}), u"ok"_s},
        {"not JSON", "{\"package\":", u"invalid_catalog"_s},
        {"empty text", "", u"invalid_catalog"_s},
        {"a list", "[]", u"invalid_catalog"_s},
        {"not UTF-8", "{\"package\":\"com.zennara.trevando.windows\xff\",\"releases\":[]}",
         u"invalid_catalog"_s},
        {"Android package", catalogOf({valid}, u"com.zennara.trevando"_s), u"wrong_package"_s},
        {"package missing", R"({"releases":[]})", u"wrong_package"_s},
        {"package not text", R"({"package":1,"releases":[]})", u"wrong_package"_s},
        {"package checked before releases", R"({"package":"x","releases":5})", u"wrong_package"_s},
        {"releases missing", R"({"package":"com.zennara.trevando.windows"})", u"type error"_s},
        {"releases an object", R"({"package":"com.zennara.trevando.windows","releases":{}})",
         u"type error"_s},
        {"element not an object", catalogOf({valid, 5}), u"invalid_release"_s},
        {"element null", catalogOf({valid, QJsonValue::Null}), u"invalid_release"_s},
        {"one bad element rejects all", catalogOf({valid, windowsRelease(0)}), u"invalid_release"_s},
        {"same build twice", catalogOf({windowsRelease(4), windowsRelease(5), windowsRelease(4)}),
         u"duplicate_build"_s},
        {"bad element wins over duplicate", catalogOf({valid, valid, windowsRelease(-1)}),
         u"invalid_release"_s},
    };
    for (const CatalogCase& c : cases)
        EXPECT_EQ(outcomeOf([&] { WindowsReleaseCatalog::parse(c.text, host); }), c.outcome) << c.name;
}

TEST(ReleaseCatalog, DuplicateBuildIsRefusedEvenWhenEverythingElseDiffers) {
    // Only the build number identifies a release: a second build 9 is refused even though every
    // other field differs.
    QJsonObject other = windowsRelease(9);
    other.insert(u"url"_s, u"https://links.example.test/releases/other.exe"_s);
    other.insert(u"sha256"_s, u"f"_s.repeated(64));
    other.insert(u"version"_s, u"9.9.9"_s);
    other.insert(u"size"_s, 99);
    QJsonObject first = windowsRelease(9);
    EXPECT_EQ(outcomeOf([&] {
                  WindowsReleaseCatalog::parse(catalogOf({first, other}), host);
              }),
              u"duplicate_build"_s);
}

TEST(ReleaseCatalog, KeepsTheTenHighestBuildsHighestFirst) {
    QJsonArray releases;
    // Twelve builds, 1 to 12, in shuffled order; the parse keeps builds 12 down to 3.
    for (const qint64 build : {5, 12, 1, 9, 3, 11, 7, 2, 10, 4, 8, 6})
        releases.append(windowsRelease(build));
    const QList<AndroidRelease> parsed = WindowsReleaseCatalog::parse(catalogOf(releases), host);
    ASSERT_EQ(parsed.size(), 10);
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        // Index i holds build 12 - i, so index 0 is 12 and index 9 is 3.
        EXPECT_EQ(parsed[i].build, 12 - i);
        // Each release keeps its own fields through the sort.
        EXPECT_EQ(parsed[i].version, u"1.0.%1"_s.arg(parsed[i].build));
        EXPECT_EQ(parsed[i].url,
                  u"https://links.example.test/releases/trevando-%1.exe"_s.arg(parsed[i].build));
    }
}

TEST(ReleaseCatalog, DefaultHostIsTheBuildSetting) {
    // Without a host argument, parse uses a default host that is not links.example.test, so this
    // otherwise valid release is refused.
    EXPECT_EQ(outcomeOf([&] { WindowsReleaseCatalog::parse(catalogOf({windowsRelease(1)})); }),
              u"invalid_release"_s);
}
