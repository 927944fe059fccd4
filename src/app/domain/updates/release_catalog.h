#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One published version of the application and its installer (the same record serves the
// Android and the Windows catalogs).
struct AndroidRelease {
    QString version; // "major.minor.patch"
    QString url;     // normalised https address of the installer on the product's web host
    QString sha256;  // 64 lower-case hexadecimal digits
    qint64 build = 0;
    qint64 size = 0; // exact length of the installer in bytes

    // Validates one element of a catalog. A missing or mistyped key throws TypeError; any other
    // violation throws FormatError "invalid_release". The address must be on the build's public
    // web host, or on `host`.
    static AndroidRelease fromJson(const QJsonObject& json,
                                   const QString& extension = QStringLiteral(".apk"));
    static AndroidRelease fromJson(const QJsonObject& json, const QString& extension, const QString& host);

    friend bool operator==(const AndroidRelease&, const AndroidRelease&) = default;
};

// A published catalog: {"package": ..., "releases": [...]}.
class AndroidReleaseCatalog {
public:
    // Decodes the catalog (UTF-8 JSON) and returns at most ten releases, highest build first.
    // Throws FormatError "invalid_catalog" (not a JSON object), "wrong_package",
    // "invalid_release" (any bad element rejects the whole catalog) or "duplicate_build", and
    // TypeError for a "releases" value or a release key of the wrong type.
    static QList<AndroidRelease> parse(const QByteArray& text,
                                       const QString& extension = QStringLiteral(".apk"),
                                       const QString& package = QStringLiteral("com.zennara.trevando"));
    static QList<AndroidRelease> parse(const QByteArray& text, const QString& extension,
                                       const QString& package, const QString& host);

    static constexpr qsizetype maximumReleases = 10;
};

// The Windows catalog: the same format with its own package identifier and ".exe" installers.
class WindowsReleaseCatalog {
public:
    static QList<AndroidRelease> parse(const QByteArray& text);
    static QList<AndroidRelease> parse(const QByteArray& text, const QString& host);

    static QString package() { return QStringLiteral("com.zennara.trevando.windows"); }
    static QString extension() { return QStringLiteral(".exe"); }
};
