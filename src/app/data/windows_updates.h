#pragma once

#include "domain/updates/release_catalog.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class HttpClient;

/**
 * What installing an update needs of the machine: the folder installers are written to, starting one, a
 * pause and ending the application. The application's own implementation uses the process environment and
 * Qt; tests replace it.
 */
class DeliveryUpdateSystem {
public:
    virtual ~DeliveryUpdateSystem() = default;
    // LOCALAPPDATA (or the temporary folder when it is not set) + "/Trevando/updates"; not created here.
    virtual QString updatesFolder() const;
    // Starts the program detached with these arguments; false when it could not be started.
    virtual bool startProgram(const QString& path, const QStringList& arguments);
    virtual QCoro::Task<> pause(std::chrono::milliseconds duration);
    // Ends the application through its normal exit, so that its stores are flushed.
    virtual void exitApplication(int code);
};

// https://<public web host>/releases/windows.json
QUrl windowsReleaseCatalogUrl();

// The Windows releases from the catalog: at most 20 s, status 200 and at most 64 KiB, else FormatError
// "catalog_unavailable"; the catalog's own errors (FormatError, TypeError) and transport errors pass through.
QCoro::Task<QList<AndroidRelease>> loadWindowsReleases(HttpClient& http, QUrl catalogUrl);

namespace DeliveryUpdateText {
inline constexpr QStringView refused = u"Fichier téléchargé invalide (taille ou empreinte). Réessayez.";
inline constexpr QStringView verified =
    u"Fichier vérifié. Installation : Trevando va se fermer puis redémarrer…";
QString downloading(const QString& version);
} // namespace DeliveryUpdateText

// The installer's arguments, in order.
QStringList windowsInstallerArguments();

// The installer's file name: the last segment of the release address, when it is a plain name ending in
// ".exe" (letters, digits, ".", "_" and "-", no ".."); none otherwise.
std::optional<QString> windowsInstallerFileName(const QString& releaseUrl);

/**
 * Downloads the release's installer into the updates folder, checks it and starts it, then ends the
 * application. The body is streamed to a temporary file beside the target while it is hashed, and capped at
 * the release's size; its size is compared before its digest; a refused file (status, size, digest or name)
 * leaves nothing behind and gives DeliveryUpdateText::refused. Transport, file-system and launch failures are
 * thrown to the caller, also leaving nothing behind. On success the call never completes for the user: the
 * application exits two seconds after starting the installer. When `wanted` turns false (the page that asked
 * was closed), the transfer stops and nothing is written or started: the call then throws.
 */
QCoro::Task<std::optional<QString>> downloadAndInstallWindows(HttpClient& http, AndroidRelease release,
                                                              DeliveryUpdateSystem& system,
                                                              std::function<void(const QString&)> progress,
                                                              std::function<bool()> wanted = {});
