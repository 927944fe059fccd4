/*
 * Tests the French texts shown for invoices that are not yet delivery orders. These cover the
 * intake message per status, the card title, the subtitle lines built from the destination, and
 * the section heading and note. Each card's lines are the intake text followed by an address line,
 * when the destination yields one.
 */
#include "domain/orders/delivery_pending_invoices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The test fails on malformed JSON, so a broken case is reported instead of silently becoming an
// empty record.
Record row(const char* json) {
    QJsonParseError error;
    const Record record = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return record;
}

} // namespace

// Statuses match exactly. Empty or upper-case text gets the default waiting message.
TEST(DeliveryPendingInvoices, IntakeTextByStatus) {
    const QList<std::pair<const char16_t*, const char16_t*>> cases = {
        {u"waiting_address", u"Adresse de livraison à compléter dans Ardisto"},
        {u"waiting_configuration", u"Tarif de livraison à choisir dans Paramètres \u203A Livraison"},
        {u"waiting_catalog", u"Produits à relier au catalogue Ardisto"},
        {u"waiting_review", u"En attente de préparation"},
        {u"", u"En attente de préparation"},
        {u"WAITING_ADDRESS", u"En attente de préparation"},
    };
    for (const auto& [status, text] : cases) {
        const QString intake = QString::fromUtf16(status);
        SCOPED_TRACE(intake.toStdString());
        EXPECT_EQ(deliveryPendingIntakeText(intake), QString::fromUtf16(text));
    }
}

// The title is "Facture " followed by the invoice number. A null or absent number leaves just the
// prefix with its trailing space.
TEST(DeliveryPendingInvoices, CardTitleAndSubtitleLines) {
    struct Case {
        const char* json;
        const char16_t* title;
        QStringList lines;
    };
    // The first expected line is always an intake text; rows without intake_status get the waiting
    // default.
    const QString address = u"Adresse de livraison à compléter dans Ardisto"_s;
    const QString waiting = u"En attente de préparation"_s;
    // Address parts are trimmed and joined with ", " in line1, district, city order. For example "
    // Rue 12 ", "Akwa", "Douala" gives "Rue 12, Akwa, Douala".
    const QList<Case> cases = {
        {R"({"invoice_number":"AKW-9001","intake_status":"waiting_address","destination":{"city":"Douala"}})",
         u"Facture AKW-9001",
         {address, u"Douala"_s}},
        {R"({"invoice_number":null,"intake_status":"waiting_address"})", u"Facture ", {address}},
        {R"({"intake_status":"waiting_address","destination":{"line1":" Rue 12 ","district":"Akwa",
             "city":"Douala"}})",
         u"Facture ",
         {address, u"Rue 12, Akwa, Douala"_s}},
        // Blank and null parts are left out; keys other than line1, district and city are not read.
        {R"({"invoice_number":"B-2","destination":{"line1":"  ","district":null,"city":"Yaoundé",
             "street_line":"Ignorée","country_code":"CM"}})",
         u"Facture B-2",
         {waiting, u"Yaoundé"_s}},
        {R"({"invoice_number":"B-3","destination":{"line1":"","city":""}})", u"Facture B-3", {waiting}},
        // A destination that is not a record has no place.
        {R"({"invoice_number":"B-4","destination":"Douala"})", u"Facture B-4", {waiting}},
        {R"({"invoice_number":"B-5","destination":null})", u"Facture B-5", {waiting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Record invoice = row(c.json);
        EXPECT_EQ(deliveryPendingInvoiceTitle(invoice), QString::fromUtf16(c.title));
        EXPECT_EQ(deliveryPendingInvoiceLines(invoice), c.lines);
    }
}

// The heading joins the count with a middle dot, zero included. The note for true tells the user
// the pending invoices are unverified.
TEST(DeliveryPendingInvoices, SectionTitleAndNote) {
    EXPECT_EQ(deliveryPendingInvoicesTitle(0), u"Factures à préparer \u00B7 0"_s);
    EXPECT_EQ(deliveryPendingInvoicesTitle(12), u"Factures à préparer \u00B7 12"_s);
    EXPECT_EQ(
        deliveryPendingInvoicesNote(false),
        u"Factures Ardisto émises qui deviendront des commandes dès que l\u2019étape indiquée sera faite."_s);
    EXPECT_EQ(deliveryPendingInvoicesNote(true),
              u"Factures Ardisto en attente non vérifiées : réactualisez la boutique."_s);
}
