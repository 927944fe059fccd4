/*
 * Builds the French texts of the updates page's version card from release data. Each function is
 * pure: it formats its arguments and keeps no state.
 */
#include "domain/updates/release_card_texts.h"

using namespace Qt::StringLiterals;

QString androidReleaseStatusText(qint64 releaseBuild, qint64 installedBuild) {
    // Builds are compared in order: same build, then nothing installed, then older or newer. For
    // example, release 5 with installed 3 gives "Mise à jour disponible", and with installed 7
    // gives "Version précédente".
    if (releaseBuild == installedBuild)
        return u"Installée sur cet appareil"_s;
    if (installedBuild == 0)
        return u"Version publiée"_s;
    return installedBuild < releaseBuild ? u"Mise à jour disponible"_s : u"Version précédente"_s;
}

QString androidReleaseTitle(const AndroidRelease& release) {
    return release.version + u" ("_s + QString::number(release.build) + u")"_s;
}

QString androidReleaseSizeText(qint64 bytes) {
    // Tenths of a mebibyte, rounded half up, written with a full stop whatever the locale.
    const qint64 tenths = (bytes * 10 + 524288) / 1048576;
    // For example, 13107200 bytes gives (131072000 + 524288) / 1048576 = 125 tenths, written "12.5
    // Mo".
    return QString::number(tenths / 10) + u"."_s + QString::number(tenths % 10) + u" Mo"_s;
}

QString installedVersionLine(const QString& version, qint64 build) {
    return u"Version installée : "_s + version + u" ("_s + QString::number(build) + u")"_s;
}
