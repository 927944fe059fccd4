/*
 * Fetches the Windows release catalog, and downloads, checks and launches a release's installer
 * before ending the application. DeliveryUpdateSystem holds every machine-side step (folder,
 * launch, pause, exit) behind virtual methods, so downloadAndInstallWindows can run against a
 * replacement. The download checks the file name first. It then streams the body through a sink
 * that stops on cancellation or oversize, hashes each piece and writes it to a QSaveFile. The file
 * is committed only after the status, exact size and SHA-256 match, and then the installer starts.
 * The catalog and installer requests each carry their own time limit and byte cap.
 */
#include "data/windows_updates.h"

#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "domain/links/public_web_address.h"
#include "domain/records/format_error.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {
constexpr std::chrono::milliseconds catalogTimeLimit{std::chrono::seconds(20)};
// 65536 bytes is 64 KiB. It is used both as the request's body cap and as a second check on the
// returned body.
constexpr qint64 catalogMaximumBytes = 65536;
constexpr std::chrono::milliseconds installerTimeLimit{std::chrono::seconds(600)};
// The time between starting the installer and asking the application to exit.
constexpr std::chrono::milliseconds exitDelay{std::chrono::seconds(2)};
} // namespace

// An unset or empty LOCALAPPDATA falls back to the temporary folder. cleanPath normalises the
// joined path. The folder is not created here; downloadAndInstallWindows does that with mkpath.
QString DeliveryUpdateSystem::updatesFolder() const {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir::cleanPath(base + u"/Trevando/updates"_s);
}

// Detached, so the installer keeps running after this process exits.
bool DeliveryUpdateSystem::startProgram(const QString& path, const QStringList& arguments) {
    return QProcess::startDetached(path, arguments);
}

// A coroutine sleep: the event loop keeps running during the pause.
QCoro::Task<> DeliveryUpdateSystem::pause(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

void DeliveryUpdateSystem::exitApplication(int code) {
    QCoreApplication::exit(code);
}

// Always https, on whatever host publicWebHost gives.
QUrl windowsReleaseCatalogUrl() {
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(publicWebHost());
    url.setPath(u"/releases/windows.json"_s);
    return url;
}

// A body over the cap either makes the client throw BodyTooLargeError, which is turned into
// catalog_unavailable, or fails the size test below. Parse errors from
// WindowsReleaseCatalog::parse and other transport errors propagate unchanged.
QCoro::Task<QList<AndroidRelease>> loadWindowsReleases(HttpClient& http, QUrl catalogUrl) {
    HttpRequest request;
    request.url = std::move(catalogUrl);
    request.timeout = catalogTimeLimit;
    request.maxBodyBytes = catalogMaximumBytes;
    HttpResponse response;
    try {
        response = co_await http.send(std::move(request));
    } catch (const BodyTooLargeError&) {
        throw FormatError(u"catalog_unavailable"_s);
    }
    // The size is tested again here, so a longer body is refused even when the client returns it
    // without throwing.
    if (response.status != 200 || response.body.size() > catalogMaximumBytes)
        throw FormatError(u"catalog_unavailable"_s);
    co_return WindowsReleaseCatalog::parse(response.body);
}

QString DeliveryUpdateText::downloading(const QString& version) {
    return u"Téléchargement de Trevando "_s + version + u"…"_s;
}

QStringList windowsInstallerArguments() {
    return {u"/SILENT"_s, u"/SUPPRESSMSGBOXES"_s, u"/NORESTART"_s, u"/CLOSEAPPLICATIONS"_s};
}

std::optional<QString> windowsInstallerFileName(const QString& releaseUrl) {
    // The segment as written: an escaped separator ("%2F", "%5C") is no plain name.
    const QString path = QUrl(releaseUrl).path(QUrl::FullyEncoded);
    // Takes the text after the last '/'. An address whose path ends in '/' yields an empty name,
    // which the pattern rejects.
    const QString name = path.section(u'/', -1);
    static const QRegularExpression plain(u"^[A-Za-z0-9._-]+\\.exe$"_s);
    if (name.contains(u"..") || !plain.match(name).hasMatch())
        return std::nullopt;
    return name;
}

QCoro::Task<std::optional<QString>> downloadAndInstallWindows(HttpClient& http, AndroidRelease release,
                                                              DeliveryUpdateSystem& system,
                                                              std::function<void(const QString&)> progress,
                                                              std::function<bool()> wanted) {
    // An empty callback means the installation is always wanted.
    if (!wanted)
        wanted = [] { return true; };
    const QString refused = DeliveryUpdateText::refused.toString();
    const QString folder = system.updatesFolder();
    // mkpath also succeeds when the folder already exists. A failure here throws instead of
    // returning the refusal text.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the updates folder cannot be created");
    // The name is checked before any file is opened. A refused name returns the refusal text,
    // leaving at most the empty updates folder.
    const std::optional<QString> name = windowsInstallerFileName(release.url);
    if (!name)
        co_return refused;
    const QString target = QDir(folder).filePath(*name);
    progress(DeliveryUpdateText::downloading(release.version));

    // Written beside the target and renamed into place only once checked: a refused or broken download
    // leaves nothing, not even a part of a file.
    auto file = std::make_shared<QSaveFile>(target);
    // Without the direct-write fallback, open fails when no temporary file can be made, so the
    // target itself only ever appears through commit.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly))
        throw std::runtime_error("the installer cannot be written");
    // Hash, counter and write flag are shared between the sink and this coroutine, which reads
    // received and writeFailed again once send ends.
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto received = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);

    HttpRequest request;
    request.url = QUrl(release.url);
    request.timeout = installerTimeLimit;
    // Capping the body at the release's size lets the client stop an over-long download itself.
    request.maxBodyBytes = release.size;
    // Returning false from the sink stops the transfer.
    request.bodySink = [file, hash, received, writeFailed, wanted,
                        size = release.size](QByteArrayView piece) {
        // Cancellation is tested first, so no further piece is counted or written once the
        // download is no longer wanted.
        if (!wanted())
            return false;
        *received += piece.size();
        // The count is updated before hashing. Example: with size 1000 and pieces of 600 then 500,
        // the second piece brings received to 1100 and stops the transfer before that piece is
        // hashed or written.
        if (*received > size)
            return false;
        hash->addData(piece);
        // A short write sets the flag, so the catch below can report a file-system failure rather
        // than a transport one.
        if (file->write(piece.data(), piece.size()) != piece.size()) {
            *writeFailed = true;
            return false;
        }
        return true;
    };
    HttpResponse response;
    try {
        response = co_await http.send(std::move(request));
    } catch (const BodyTooLargeError&) {
        file->cancelWriting();
        co_return refused;
    } catch (...) {
        file->cancelWriting();
        if (*received > release.size)
            co_return refused;
        if (*writeFailed)
            throw std::runtime_error("the installer cannot be written");
        throw;
    }
    // The size first: a file of the wrong length is refused without looking at its digest.
    if (response.status != 200 || *received != release.size ||
        QString::fromLatin1(hash->result().toHex()) != release.sha256) {
        file->cancelWriting();
        co_return refused;
    }
    // Tested again after the transfer and before commit, so a late cancellation leaves no
    // installer file.
    if (!wanted()) {
        file->cancelWriting();
        throw std::runtime_error("the installation is no longer wanted");
    }
    // commit moves the checked temporary file into the target name.
    if (!file->commit())
        throw std::runtime_error("the installer cannot be written");

    progress(DeliveryUpdateText::verified.toString());
    // A last test before launch; after commit the file stays in the updates folder.
    if (!wanted())
        throw std::runtime_error("the installation is no longer wanted");
    if (!system.startProgram(target, windowsInstallerArguments()))
        throw std::runtime_error("the installer cannot be started");
    // The pause runs on the event loop, then exit is requested. std::nullopt is the success value,
    // as opposed to a refusal text.
    co_await system.pause(exitDelay);
    system.exitApplication(0);
    co_return std::nullopt;
}
