// The Windows catalog's load and the installer's download, check and launch, on a scripted HTTP client and a
// fake machine: what is written, what is refused (leaving nothing behind) and what is started, in order.
#include "data/windows_updates.h"
#include "domain/links/public_web_address.h"
#include "domain/records/format_error.h"
#include "fake_update_system.h"
#include "scripted_http_client.h"
#include "task_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Release files sit under /releases/ on the public web host, the same folder the catalog test
// expects for windows.json.
QString releaseUrl(const QString& name) {
    return u"https://"_s + publicWebHost() + u"/releases/"_s + name;
}

// The digest is the lowercase hex SHA-256 of the exact bytes and the size is their count, so a
// body that differs by one byte fails one check or the other.
AndroidRelease releaseOf(const QByteArray& installer, const QString& name = u"Trevando-1.2.0.exe"_s) {
    AndroidRelease release;
    release.version = u"1.2.0"_s;
    release.url = releaseUrl(name);
    release.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    release.build = 3;
    release.size = installer.size();
    return release;
}

// Bundles the scripted HTTP client, the fake machine and the progress texts. run drives the
// download to completion and appends each progress message in the order it arrives.
struct Install {
    ScriptedHttpClient http;
    FakeUpdateSystem system;
    QStringList progress;

    Outcome<std::optional<QString>> run(const AndroidRelease& release) {
        return backend_test::run(downloadAndInstallWindows(
            http, release, system, [this](const QString& text) { progress.append(text); }));
    }
};

} // namespace

TEST(WindowsUpdates, AVerifiedInstallerIsWrittenStartedWithItsArgumentsThenTheApplicationEnds) {
    Install f;
    // The size is not a whole number of kibibytes.
    const QByteArray installer = QByteArray(300 * 1024 + 17, 'x');
    const AndroidRelease release = releaseOf(installer);
    f.http.answers.insert(QUrl(release.url), {.body = installer});

    // A result with no value means success. A value would be the refusal message shown to the
    // user.
    const std::optional<QString> refused = valueOf(f.run(release));
    EXPECT_FALSE(refused.has_value());
    const QString target = QDir(f.system.updatesFolder()).filePath(u"Trevando-1.2.0.exe"_s);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), installer);
    // Only the installer remains in the updates folder, with no temporary or partial file beside
    // it.
    EXPECT_EQ(f.system.files(), QStringList{u"Trevando-1.2.0.exe"_s}) << "nothing else left in the folder";
    // The installer's path comes first, followed by the four switches in exactly this order.
    EXPECT_EQ(f.system.started, (QStringList{target, u"/SILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s,
                                             u"/CLOSEAPPLICATIONS"_s}));
    // One pause and exit code 0 after starting show that the application ends itself once the
    // installer is launched.
    EXPECT_EQ(f.system.pauses, 1);
    EXPECT_EQ(f.system.exitCode, 0);
    EXPECT_EQ(f.progress,
              (QStringList{u"Téléchargement de Trevando 1.2.0…"_s,
                           u"Fichier vérifié. Installation : Trevando va se fermer puis redémarrer…"_s}));
    ASSERT_EQ(f.http.requests.size(), 1);
    // The request's body cap equals the release's declared size, so no more bytes than that are
    // accepted.
    EXPECT_EQ(f.http.requests.first().maxBodyBytes, installer.size()) << "capped at the declared size";
}

TEST(WindowsUpdates, ARefusedInstallerLeavesNothingAndStartsNothing) {
    const QByteArray installer(4096, 'i');
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    // Each body must fail the size or digest check. The 404 case carries the correct bytes, so a
    // non-200 status is refused with the same message.
    const Case cases[] = {
        {"one byte short", installer.left(installer.size() - 1), 200},
        {"one byte too many", installer + "!", 200},
        {"another file of the same size", QByteArray(installer.size(), 'j'), 200},
        {"an error page", installer, 404},
    };
    for (const Case& c : cases) {
        Install f;
        const AndroidRelease release = releaseOf(installer);
        // Pieces of 1000 bytes deliver the 4096-byte body in five chunks, so a refusal follows a
        // download that came in several parts.
        f.http.answers.insert(QUrl(release.url), {.status = c.status, .body = c.body, .piece = 1000});
        EXPECT_EQ(valueOf(f.run(release)), u"Fichier téléchargé invalide (taille ou empreinte). Réessayez."_s)
            << c.what;
        EXPECT_TRUE(f.system.files().isEmpty()) << c.what;
        EXPECT_TRUE(f.system.started.isEmpty()) << c.what;
        // A false exit code means the application was not told to end.
        EXPECT_FALSE(f.system.exitCode) << c.what;
    }
}

TEST(WindowsUpdates, AnInterruptedDownloadIsThrownAndLeavesNothing) {
    Install f;
    const QByteArray installer(8192, 'k');
    const AndroidRelease release = releaseOf(installer);
    // The transfer breaks after 4096 of its 8192 bytes. That failure surfaces as a thrown
    // NetworkError, not as the refusal text.
    f.http.answers.insert(QUrl(release.url), {.body = installer, .piece = 1024, .failAfter = 4096});
    EXPECT_TRUE(errorAs<NetworkError>(f.run(release)));
    EXPECT_TRUE(f.system.files().isEmpty());
    EXPECT_TRUE(f.system.started.isEmpty());

    // The page that asked is closed during the download: the transfer stops, nothing is left or started.
    Install closed;
    closed.http.answers.insert(QUrl(release.url), {.body = installer, .piece = 1024});
    int pieces = 0;
    EXPECT_TRUE(errorAs<NetworkError>(backend_test::run(downloadAndInstallWindows(
        closed.http, release, closed.system, [](const QString&) {}, [&pieces] { return ++pieces < 3; }))));
    EXPECT_TRUE(closed.system.files().isEmpty());
    EXPECT_TRUE(closed.system.started.isEmpty());

    Install launch;
    launch.http.answers.insert(QUrl(release.url), {.body = installer});
    // A launch failure is raised as std::runtime_error rather than turned into a message, and the
    // application keeps running.
    launch.system.startFails = true;
    EXPECT_TRUE(errorAs<std::runtime_error>(launch.run(release))) << "a failed start reaches the caller";
    EXPECT_FALSE(launch.system.exitCode);
}

TEST(WindowsUpdates, InstallerNamesAreSanitised) {
    struct Case {
        const char16_t* url;
        std::optional<QString> name;
    };
    // Plain names ending in .exe are kept. Names are rejected if they hold an encoded slash or
    // backslash, a double dot or an encoded space, have another extension, or are empty.
    const Case cases[] = {
        {u"https://h/releases/Trevando-1.2.0.exe", u"Trevando-1.2.0.exe"_s},
        {u"https://h/releases/trevando_setup.exe", u"trevando_setup.exe"_s},
        {u"https://h/releases/..%2Fevil.exe", std::nullopt},
        {u"https://h/releases/a..b.exe", std::nullopt},
        {u"https://h/releases/sub%5Cevil.exe", std::nullopt},
        {u"https://h/releases/espace%20nom.exe", std::nullopt},
        {u"https://h/releases/setup.msi", std::nullopt},
        {u"https://h/releases/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsInstallerFileName(QString::fromUtf16(c.url)), c.name)
            << QString::fromUtf16(c.url).toStdString();
}

TEST(WindowsUpdates, TheCatalogIsReadFromThePublicHostWithinItsLimits) {
    const QUrl catalog = windowsReleaseCatalogUrl();
    EXPECT_EQ(catalog.toString(), u"https://"_s + publicWebHost() + u"/releases/windows.json"_s);
    const QByteArray document =
        uR"({"package":"com.zennara.trevando.windows","releases":[{"url":"%1","sha256":"%2","size":10,"build":3,"version":"1.2.0"}]})"_s
            .arg(releaseUrl(u"Trevando-1.2.0.exe"_s), QString(64, u'a'))
            .toUtf8();

    ScriptedHttpClient http;
    http.answers.insert(catalog, {.body = document});
    const QList<AndroidRelease> releases = valueOf(run(loadWindowsReleases(http, catalog)));
    ASSERT_EQ(releases.size(), 1);
    EXPECT_EQ(releases.first().build, 3);
    // The catalog read is capped at 65536 bytes and 20 seconds.
    EXPECT_EQ(http.requests.first().maxBodyBytes, 65536);
    EXPECT_EQ(http.requests.first().timeout, std::chrono::seconds(20));

    // A 404 and a body 70000 bytes over the cap both become the same FormatError,
    // "catalog_unavailable".
    for (const ScriptedHttpClient::Answer& answer :
         {ScriptedHttpClient::Answer{.status = 404, .body = document},
          ScriptedHttpClient::Answer{.body = document + QByteArray(70000, ' ')}}) {
        http.answers.insert(catalog, answer);
        const auto error = errorAs<FormatError>(run(loadWindowsReleases(http, catalog)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), u"catalog_unavailable"_s);
    }
}
