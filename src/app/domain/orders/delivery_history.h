#pragma once

#include "domain/orders/delivery_declarations.h"
#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <optional>

// The label of an event kind in an order's history ("Opération" for a kind it does not know).
QString deliveryEventLabel(QStringView kind);
// The event's time (its local form, else its instant) and reason joined by " · ", leaving out what is
// missing.
QString deliveryEventSubtitle(const Record& event);

// The scope may confirm this declaration: managers confirm delivered statuses and deferrals, money
// and stock confirmers the cash and the returns.
bool isDeliveryDeclarationEligible(const Record& declaration, const std::optional<Record>& scope);
// The confirm button of a declaration, and its Material icon.
QString deliveryConfirmLabel(QStringView declarationKind);
QString deliveryConfirmIcon(QStringView declarationKind);

// What the card shows of the declarations still waiting for their confirmation.
struct DeliveryConfirmationBox {
    bool shown = false;      // some declaration waits
    Records confirmable;     // those the user may confirm from this card, in event order
    QList<qsizetype> events; // positions in the row's events of the waiting declarations
    QString title() const;   // "À confirmer" or "En attente du gestionnaire"
    static QString explanation();
};

// The box of a row. `pending` is the row's waiting declarations when already derived; none when its
// events are malformed (then nothing is shown, and nothing thrown).
DeliveryConfirmationBox deliveryConfirmationBox(const Record& row, const std::optional<Record>& scope,
                                                const std::optional<DeliveryPendingDeclarations>& pending);
