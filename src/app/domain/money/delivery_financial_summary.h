#pragma once

#include "domain/money/delivery_money.h"
#include "domain/records/record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Validators of the financial summary document of trevando_financial_summary_v1.
// Each fromJson checks its record completely, in the order of the contract, and throws on the
// first rule that fails:
// - FormatError("Montant financier entier invalide") for an amount that is not a minor amount;
// - FormatError("Contrat financier invalide") for a row, period or current block that is not an
//   object, and for a current_at text that is not an ISO 8601 date-time;
// - FormatError("Lignes du bilan invalides") for currency_rows or courier_rows not being a list;
// - FormatError("Version du bilan financier inconnue") for a contract_version other than 1;
// - TypeError("Champ du bilan invalide : <key>") for a missing or mistyped text or order count.
// The reader keeps the raw object; these records exist to validate it and for tests.

// Figures of the chosen period.
struct DeliveryFinancialPeriod {
    MinorAmount soldMinor;
    MinorAmount depositedMinor;
    MinorAmount cashDeclaredMinor;
    MinorAmount cancelledMinor;
    qint64 soldOrders = 0;
    qint64 cancelledOrders = 0;

    static DeliveryFinancialPeriod fromJson(const Record& json);
};

// Figures as of now.
struct DeliveryFinancialCurrent {
    MinorAmount soldMinor;
    MinorAmount depositedMinor;
    MinorAmount cashDeclaredMinor;
    MinorAmount cashToDepositMinor;
    MinorAmount uncollectedSalesMinor;
    MinorAmount unsoldMinor;
    MinorAmount cancelledMinor;
    MinorAmount saleConfirmationPendingMinor;

    static DeliveryFinancialCurrent fromJson(const Record& json);
};

// One row of currency_rows or courier_rows.
struct DeliveryFinancialAggregate {
    QString currencyCode;
    std::optional<QString> courierMemberId; // null or absent gives none
    std::optional<QString> courierLabel;    // null or absent gives none
    DeliveryFinancialPeriod period;
    DeliveryFinancialCurrent current;

    static DeliveryFinancialAggregate fromJson(const Record& json);
};

struct DeliveryFinancialSummary {
    int contractVersion = 1;
    QString timezone;
    QString firstDay;
    QString lastDay;
    QString currentBusinessDay;
    QDateTime currentAt;
    QString basis;
    QList<DeliveryFinancialAggregate> currencyRows;
    QList<DeliveryFinancialAggregate> courierRows;

    static DeliveryFinancialSummary fromJson(const Record& json);
};
