#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_order_facts.h"
#include "domain/records/record.h"

#include <QString>
#include <optional>

// The user's choices on the orders tab that narrow the shown rows.
struct DeliveryFeedCriteria {
    std::optional<QString> linkInvoiceNumber; // only that invoice's orders when set
    DeliveryAssignmentFilter assignment = DeliveryAssignmentFilter::all;
    DeliveryFinancialFilter money = DeliveryFinancialFilter::all;
    bool supervises = false; // the courier and state tests apply only to a supervising scope
    QString courier = QStringLiteral("all");
    DeliverySupervisionState state = DeliverySupervisionState::all;
    QString search; // as typed: trimmed and lower-cased before use

    friend bool operator==(const DeliveryFeedCriteria&, const DeliveryFeedCriteria&) = default;
};

// The search text over invoice number, order id and courier name; an empty search matches all.
bool matchesDeliverySearch(const Record& row, QStringView search);

// An order of the linked invoice: its invoice number is that very text.
bool matchesDeliveryInvoiceLink(const QJsonValue& invoiceNumber, const std::optional<QString>& link);

// The shown rows (voided invoices already left out) that pass every test of the criteria, order kept.
Records filterDeliveryFeed(const Records& shownRows, const DeliveryFeedCriteria& criteria);
