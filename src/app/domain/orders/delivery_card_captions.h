#pragma once

#include "domain/records/record.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Who holds or is reserved the order: "Prise par vous", "Aucun livreur affecté",
// "Affectation à vérifier", "Prise par <name>", "Prise en charge par un livreur",
// "Réservée à vous · à prendre", "Réservée à <name>" or "Réservée à un livreur".
QString deliveryPickupCaption(const Record& row);

// "En attente · reportée" for an order on hold; for an order in transit or partially delivered
// whose last_activity_at is at least one hour before `now` (both compared as instants, to the
// microsecond), "En attente · sans changement depuis <whole minutes> min"; otherwise none.
// `now` is passed in so that the rule has no hidden clock.
std::optional<QString> deliveryWaitingLabel(const Record& row, const QDateTime& now);
