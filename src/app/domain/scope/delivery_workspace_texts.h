#pragma once

#include "domain/records/record.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The texts of the workspace's header and refresh status, apart from the widgets that show them.
namespace DeliveryWorkspaceTexts {

// The workspace's name, or "Choisissez votre boutique" without scope or without a name.
QString headerName(const std::optional<Record>& scope);
// "3 commandes accessibles · Lecture vérifiée": singular for exactly one order.
QString headerCountLine(qsizetype orderCount, bool accessVerified);

// The refresh status line: hidden data, the first check under way, or the time of the last check.
QString refreshStatus(const std::optional<QDateTime>& refreshedAt, bool busy, bool accessVerified);
// Its Material icon: sync while busy, verified with access verified, else cloud-off.
QString refreshStatusIcon(bool busy, bool accessVerified);

// "store_name · workspace_name", the workspace being "Espace autorisé" when it has no name.
QString scopeLabel(const Record& scope);

} // namespace DeliveryWorkspaceTexts
