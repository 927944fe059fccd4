/*
 * Validates published release catalogs before any installer address is used. parse decodes the
 * JSON, checks the package and passes each element to AndroidRelease::fromJson. It then sorts by
 * build, refuses repeated builds and keeps the newest ten. The Windows catalog reuses the same
 * path with its own package and ".exe". The overloads without a host use publicWebHost(); the
 * others let a caller name the host.
 */
#include "domain/updates/release_catalog.h"

#include "domain/links/public_web_address.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVariant>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Base of the installer size limits: 100 MiB for ".apk", 300 MiB for any other extension.
constexpr qint64 mebibyte = 1024 * 1024;

// Every non-type violation of a release ends here, so one bad element rejects the whole catalog in
// parse.
[[noreturn]] void failRelease() {
    throw FormatError(u"invalid_release"_s);
}

// A missing key gives an undefined value, which fails the string test like a mistyped one. An
// empty string passes.
QString requiredText(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throw TypeError(key);
    return value.toString();
}

// A JSON number counts as an integer only when the parser kept it as one: fractions and
// values beyond 64 bits stay doubles and are refused.
qint64 requiredInteger(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        throw TypeError(key);
    return value.toInteger();
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Exactly 64 characters of digits and lower-case a to f, so upper-case hexadecimal is refused.
bool isSha256Text(QStringView text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return isAsciiDigit(c) || (c.unicode() >= u'a' && c.unicode() <= u'f');
           });
}

// Three dot-separated runs of ASCII digits.
bool isVersionText(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    // split keeps empty parts, so "1..2" fails on an empty part. "1.2.0-beta" fails on a non-digit
    // in its third part.
    return parts.size() == 3 && std::all_of(parts.begin(), parts.end(), [](QStringView part) {
               return !part.isEmpty() && std::all_of(part.begin(), part.end(), isAsciiDigit);
           });
}

// The installer is saved under the last segment of its address: that name must stay a plain
// file name on every platform, whatever escapes the address used.
bool isPlainFileName(const QString& name) {
    static const QString reserved = u"/\\:*?\"<>|"_s;
    // A leading dot is refused, which rules out "." and ".." as names.
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || reserved.contains(c);
    });
}

} // namespace

AndroidRelease AndroidRelease::fromJson(const QJsonObject& json, const QString& extension) {
    return fromJson(json, extension, publicWebHost());
}

AndroidRelease AndroidRelease::fromJson(const QJsonObject& json, const QString& extension,
                                        const QString& host) {
    // All keys are read before any check of their values, so a missing or mistyped key throws
    // TypeError even when the address is also bad.
    AndroidRelease release;
    const QString address = requiredText(json, u"url"_s);
    release.sha256 = requiredText(json, u"sha256"_s);
    release.size = requiredInteger(json, u"size"_s);
    release.build = requiredInteger(json, u"build"_s);
    release.version = requiredText(json, u"version"_s);

    const QUrl parsed(address, QUrl::StrictMode);
    // A query or fragment is refused, so the stored address carries only a scheme, host and path.
    if (!isPublicWebOrigin(parsed, host) || parsed.hasQuery() || parsed.hasFragment())
        failRelease();
    // Dot segments are resolved first, so "/releases/../x.exe" cannot pass as a release path.
    const QUrl url = parsed.adjusted(QUrl::NormalizePathSegments | QUrl::RemovePort);
    const QString path = url.path(QUrl::FullyEncoded);
    // The check is case-sensitive on the encoded path: "/releases/app.apk" passes, while
    // "/releases/app.APK" or "/downloads/app.apk" fail.
    if (!path.startsWith(u"/releases/"_s) || !path.endsWith(extension))
        failRelease();
    // The last segment is cut from the encoded path before decoding, so an escaped slash or backslash
    // stays inside the name, where the check refuses it.
    const QString encodedName = path.sliced(path.lastIndexOf(u'/') + 1);
    // For example, "/releases/a%2Fb.apk" leaves the segment "a%2Fb.apk", which decodes to
    // "a/b.apk" and is refused.
    if (!isPlainFileName(QUrl::fromPercentEncoding(encodedName.toLatin1())))
        failRelease();

    if (!isSha256Text(release.sha256) || !isVersionText(release.version))
        failRelease();
    const qint64 maximumSize = extension == u".apk"_s ? 100 * mebibyte : 300 * mebibyte;
    // Build and size must be strictly positive. The size may equal the limit but not exceed it.
    if (release.build <= 0 || release.size <= 0 || release.size > maximumSize)
        failRelease();

    // The stored address is the normalised one, without its port, not the text the catalog gave.
    release.url = url.toString(QUrl::FullyEncoded);
    return release;
}

QList<AndroidRelease> AndroidReleaseCatalog::parse(const QByteArray& text, const QString& extension,
                                                   const QString& package) {
    return parse(text, extension, package, publicWebHost());
}

QList<AndroidRelease> AndroidReleaseCatalog::parse(const QByteArray& text, const QString& extension,
                                                   const QString& package, const QString& host) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Malformed JSON and valid JSON that is not an object, such as an array, both give
    // "invalid_catalog".
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatError(u"invalid_catalog"_s);
    const QJsonObject catalog = document.object();

    const QJsonValue packageValue = catalog.value(u"package"_s);
    // The package must match exactly. A missing or non-string value also gives "wrong_package".
    if (!packageValue.isString() || packageValue.toString() != package)
        throw FormatError(u"wrong_package"_s);

    const QJsonValue releasesValue = catalog.value(u"releases"_s);
    if (!releasesValue.isArray())
        throw TypeError(u"releases"_s);
    const QJsonArray elements = releasesValue.toArray();

    QList<AndroidRelease> releases;
    releases.reserve(elements.size());
    for (const QJsonValue& element : elements) {
        // A non-object element counts as a bad release, not as a TypeError.
        if (!element.isObject())
            failRelease();
        releases.append(AndroidRelease::fromJson(element.toObject(), extension, host));
    }

    // Sorting by descending build puts equal builds next to each other, so checking neighbours
    // finds any repeat. For example, builds 3, 7, 3 become 7, 3, 3 and throw "duplicate_build".
    std::sort(releases.begin(), releases.end(),
              [](const AndroidRelease& a, const AndroidRelease& b) { return a.build > b.build; });
    const auto duplicate = std::adjacent_find(
        releases.cbegin(), releases.cend(),
        [](const AndroidRelease& a, const AndroidRelease& b) { return a.build == b.build; });
    if (duplicate != releases.cend())
        throw FormatError(u"duplicate_build"_s);

    // Truncation comes after the duplicate check, so a repeat among the oldest entries still
    // rejects the catalog. The ten highest builds are kept.
    if (releases.size() > maximumReleases)
        releases.resize(maximumReleases);
    return releases;
}

QList<AndroidRelease> WindowsReleaseCatalog::parse(const QByteArray& text) {
    return parse(text, publicWebHost());
}

QList<AndroidRelease> WindowsReleaseCatalog::parse(const QByteArray& text, const QString& host) {
    // Uses ".exe", so each installer is held to the 300 MiB limit.
    return AndroidReleaseCatalog::parse(text, extension(), package(), host);
}
