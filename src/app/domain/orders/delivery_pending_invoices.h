#pragma once

#include "domain/records/record.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Texts of the orders tab's section about the invoices that wait to become orders. A waiting invoice is a
// row of the pending-destination read: invoice_number, intake_status, destination (line1, district, city).

// The step an invoice still needs, for its intake_status; any unknown status waits for preparation.
QString deliveryPendingIntakeText(QStringView intakeStatus);

// "Facture " followed by the invoice number (nothing after the space without one).
QString deliveryPendingInvoiceTitle(const Record& invoice);

// The destination's line1, district and city that hold a non-blank value, joined with ", "; empty when
// the destination is not a record.
QString deliveryPendingInvoicePlace(const Record& invoice);

// The card's subtitle: the intake text, then the place when there is one.
QStringList deliveryPendingInvoiceLines(const Record& invoice);

// "Factures à préparer · " followed by the count.
QString deliveryPendingInvoicesTitle(qsizetype count);

// The line under the title: what the invoices are, or, after a failed load, a request to refresh.
QString deliveryPendingInvoicesNote(bool failed);
