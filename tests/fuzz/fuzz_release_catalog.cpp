// Exercises the release catalog validation on arbitrary bytes: as a whole catalog (Windows and
// Android defaults), and each object found in it through AndroidRelease::fromJson. Only the
// documented FormatError texts and TypeError may escape. An accepted catalog must hold at most
// ten valid releases in strictly decreasing build order, and must read back unchanged.
#include "domain/records/format_error.h"
#include "domain/updates/release_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString host = u"trevando.zennara.app"_s;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Returns true for the empty string; the length check in checkRelease supplies the 64 characters.
bool isLowerHex(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

void checkRelease(const AndroidRelease& release, const QString& extension) {
    check(release.sha256.size() == 64 && isLowerHex(release.sha256));
    check(release.build > 0 && release.size > 0);
    // The size cap is 100 MiB (104857600 bytes) for .apk and 300 MiB (314572800) otherwise; both
    // products fit in int.
    check(release.size <= (extension == u".apk"_s ? 100 : 300) * 1024 * 1024);
    check(release.url.startsWith(u"https://"_s + host + u"/releases/"_s) && release.url.endsWith(extension));
    // Exactly two dots, as in "1.2.3"; the parts between them are not checked here.
    check(release.version.count(u'.') == 2);
}

// Rebuilds a catalog entry from the parsed fields, so the re-parse sees the normalised values
// rather than the input's.
QJsonObject toJson(const AndroidRelease& release) {
    return QJsonObject{{u"url"_s, release.url},
                       {u"sha256"_s, release.sha256},
                       {u"size"_s, release.size},
                       {u"build"_s, release.build},
                       {u"version"_s, release.version}};
}

void parseCatalog(const QByteArray& bytes, const QString& extension, const QString& package) {
    std::optional<QList<AndroidRelease>> releases;
    try {
        releases = AndroidReleaseCatalog::parse(bytes, extension, package, host);
    } catch (const FormatError& error) {
        // A FormatError with any other message fails the check; TypeError is swallowed, and any
        // other exception crashes.
        static const QStringList known = {u"invalid_catalog"_s, u"wrong_package"_s, u"invalid_release"_s,
                                          u"duplicate_build"_s};
        check(known.contains(error.message()));
    } catch (const TypeError&) {
    }
    if (!releases)
        return;
    check(releases->size() <= AndroidReleaseCatalog::maximumReleases);
    QJsonArray written;
    for (qsizetype i = 0; i < releases->size(); ++i) {
        checkRelease(releases->at(i), extension);
        // Strict > means equal builds also fail, so an accepted catalog never repeats a build.
        if (i > 0)
            check(releases->at(i - 1).build > releases->at(i).build);
        written.append(toJson(releases->at(i)));
    }
    // Normalised addresses validate again to themselves.
    const QByteArray again =
        QJsonDocument(QJsonObject{{u"package"_s, package}, {u"releases"_s, written}}).toJson();
    // The rewritten catalog must parse to an equal list, so parsing its own normalised output
    // changes nothing.
    check(AndroidReleaseCatalog::parse(again, extension, package, host) == *releases);
}

void checkObject(const QJsonObject& object) {
    // Each object is tried as a single release under both extensions; a FormatError here must
    // carry "invalid_release".
    for (const QString& extension : {u".exe"_s, u".apk"_s}) {
        try {
            checkRelease(AndroidRelease::fromJson(object, extension, host), extension);
        } catch (const FormatError& error) {
            check(error.message() == u"invalid_release"_s);
        } catch (const TypeError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    parseCatalog(bytes, WindowsReleaseCatalog::extension(), WindowsReleaseCatalog::package());
    // Second pass with the .apk rules and a fixed package name.
    parseCatalog(bytes, u".apk"_s, u"com.zennara.trevando"_s);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    checkObject(root);
    // When the document is an array, document.object() is empty and so is root's releases, so the
    // top-level array's elements are checked instead.
    QJsonArray elements = root.value(u"releases"_s).toArray();
    if (document.isArray())
        elements = document.array();
    for (const QJsonValue& element : elements)
        checkObject(element.toObject());
    return 0;
}
