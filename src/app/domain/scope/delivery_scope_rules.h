#pragma once

#include "domain/records/record.h"

#include <QHash>
#include <QString>
#include <optional>

// Use counts of scopes on this computer: scope key → number of uses.
using DeliveryScopeUsage = QHash<QString, qint64>;

// workspace_id ":" store_id.
QString deliveryScopeKey(const Record& scope);

// The same shop of the same workspace: both identifiers are equal strings, whatever the other keys say.
bool isSameDeliveryScope(const Record& a, const Record& b);

// Most used first; scopes with equal counts keep the backend's order.
Records sortScopesByUsage(const Records& scopes, const DeliveryScopeUsage& usage);

// The scope to open at start: the remembered one when still listed, else the first courier scope,
// else the first scope; none without scopes.
std::optional<Record> pickDeliveryScope(const Records& scopes, const std::optional<Record>& remembered);

// The shop an invoice link asks for, resolved against the scopes the user may really open.
struct DeliveryLinkScope {
    std::optional<Record> scope;
    std::optional<QString> notice;

    static DeliveryLinkScope resolve(const Records& scopes, const QString& linkWorkspaceId,
                                     const std::optional<QString>& linkStoreId,
                                     const std::optional<Record>& remembered);
};
