#pragma once

#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <optional>

// What an operation dialog ends with: the operation's own data and the trimmed reason (never empty).
struct DeliveryOperationInput {
    Record data;
    QString reason;

    bool operator==(const DeliveryOperationInput&) const = default;
};

// The answer of a dialog's confirm: the input, or the message the dialog shows and stays open with.
struct DeliveryFormOutcome {
    std::optional<DeliveryOperationInput> input;
    QString error;
};

// The generic operation dialog.
QString deliveryOperationTitle(QStringView kind);
QString deliveryOperationExplanation(QStringView kind);
bool isDeliveryCashKind(QStringView kind);   // "cash_…": an amount in the order's currency
bool isDeliveryReturnKind(QStringView kind); // "return_…": a quantity of articles

// Decimal places of a cash amount in `currencyCode`: the operation table first, then the display
// table (so that a shop in a currency outside the first can still declare cash); none when neither
// knows the code.
std::optional<int> deliveryCashPlaces(QStringView currencyCode);

struct DeliveryOperationDraft {
    QString kind;
    Record initialData = {};
    QString reason = {};
    QString amount = {};
    QString orderLineId = {}; // the chosen product of a declared return; empty for none
    QString condition = QStringLiteral("quarantine");
};

// Confirm of the operation dialog: reason, then amount or quantity, then product and condition.
DeliveryFormOutcome confirmDeliveryOperation(const DeliveryOperationDraft& draft, const Record& row);

// The physical states of a received return, in the order offered: (value, label).
QList<std::pair<QString, QString>> deliveryReturnConditions();

// The declared quantities of a complete or partial delivery, one text per line of the row.
QStringList deliveryRemainingQuantityTexts(const Record& row);
QString deliveryRemainingQuantityHelp(const Record& line);

struct DeliveryQuantityDraft {
    QStringList quantities; // one per line of the row, in order
    QString proof = {};
    QString reason = {};
};

// Confirm of the quantity dialog for `status` ("delivered" or "partially_delivered"): each line's
// quantity within what remains, then the complete or partial rule, then proof and reason.
DeliveryFormOutcome confirmDeliveryQuantities(const Record& row, QStringView status,
                                              const DeliveryQuantityDraft& draft);

// The lines of a "status" declaration the manager confirms: (order line id, label, declared milliunits).
struct DeliveryDeclaredLine {
    QString orderLineId;
    QString label;
    qint64 declared = 0;
};
QList<DeliveryDeclaredLine> deliveryDeclaredLines(const Record& row, const Record& declaration);

// Confirm of the delivery confirmation dialog: one text per declared line, then the reason.
DeliveryFormOutcome confirmDeliveryConfirmation(const Record& row, const Record& declaration,
                                                const QStringList& quantities, const QString& reason);

// One courier of the roster a manager may assign.
struct DeliveryRosterEntry {
    QString membershipId;
    QString label;
};
// The roster's well-formed entries (text membership_id and label), order kept.
QList<DeliveryRosterEntry> deliveryRosterEntries(const Records& roster);

// Confirm of the reassignment dialog.
DeliveryFormOutcome confirmDeliveryReassignment(const QString& membershipId, const QString& justification);
