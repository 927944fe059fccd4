#pragma once

#include "domain/updates/release_catalog.h"

#include <QString>

// The texts of the updates page's version card.

// "Installée sur cet appareil" (same build), "Version publiée" (nothing installed: build 0),
// "Mise à jour disponible" (the release is newer) or "Version précédente".
QString androidReleaseStatusText(qint64 releaseBuild, qint64 installedBuild);
// The version and its build: "1.2.0 (3)".
QString androidReleaseTitle(const AndroidRelease& release);
// The size in mebibytes with one decimal and a full stop: "12.5 Mo".
QString androidReleaseSizeText(qint64 bytes);
// "Version installée : 1.0.0 (1)".
QString installedVersionLine(const QString& version, qint64 build);
