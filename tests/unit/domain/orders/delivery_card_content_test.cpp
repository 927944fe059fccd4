/*
 * Tests what a delivery card shows: the amounts block from deliveryAmountsContent, the card and
 * list titles, the list subtitle, the recipient lines and the product lines. withFinancial builds
 * a row with a full financial object, fills in the cancelled amount through arg and can cut the
 * invoice total out by text replacement, so every other amount stays fixed across cases.
 * Expectations are exact French strings, so the middle dot separators and the comma decimals are
 * checked too.
 */
#include "domain/orders/delivery_card_content.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Record row(const char* json) {
    QJsonParseError error;
    const Record record = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return record;
}

// Amounts are in minor units, some as JSON text and some as numbers. planned_minor 12550 is what
// the compact text shows, 125,50 EUR, and %1 is the cancelled amount.
const char* const fullFinancial =
    R"("financial":{"currency_code":"EUR","invoice_total_minor":"15000","planned_minor":12550,
       "confirmed_sales_minor":"0","cash_declared_minor":"0","deposited_minor":"0",
       "cash_to_deposit_minor":"0","uncollected_sales_minor":"0","unsold_minor":"0","cancelled_minor":"%1"})";

Record withFinancial(const QString& cancelled, bool invoiceTotal = true) {
    QString json = u"{"_s + QString::fromLatin1(fullFinancial).arg(cancelled) + u"}"_s;
    // The removed text includes the trailing comma so the JSON stays valid. It must match the
    // literal above exactly, or the replace does nothing.
    if (!invoiceTotal)
        json.replace(u"\"invoice_total_minor\":\"15000\","_s, QString());
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QStringList captions(const DeliveryAmountsContent& content) {
    QStringList list;
    for (const DeliveryAmountTile& tile : content.tiles)
        list.append(tile.caption);
    return list;
}

} // namespace

// Without a financial object, or with a null one, the remaining amount shows if remaining_minor
// reads as an integer, as text or number, and currency_code is text, which is upper-cased: 4550 in
// eur reads 45,50 EUR, and 1 in XOF reads 1 XOF. A financial object that fails to parse gives the
// unreadable kind. None of these fallbacks has tiles.
TEST(DeliveryAmountsContent, FallbacksWithoutAReadableRecord) {
    using Kind = DeliveryAmountsContent::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char16_t* text;
    };
    const Case cases[] = {
        // No financial record: the remaining amount, when it reads as an integer in a currency.
        {R"({"remaining_minor":"4550","currency_code":"EUR"})", Kind::remaining, u"À encaisser : 45,50 EUR"},
        {R"({"remaining_minor":4550,"currency_code":"eur"})", Kind::remaining, u"À encaisser : 45,50 EUR"},
        {R"({"remaining_minor":"45.5","currency_code":"EUR"})", Kind::nothing, u""},
        {R"({"remaining_minor":"4550","currency_code":12})", Kind::nothing, u""},
        {R"({"remaining_minor":"4550"})", Kind::nothing, u""},
        {R"({"financial":null,"remaining_minor":"1","currency_code":"XOF"})", Kind::remaining,
         u"À encaisser : 1 XOF"},
        // A record that does not parse, whatever the reason.
        {R"({"financial":{"currency_code":"EUR"}})", Kind::unreadable, u"Montants à vérifier"},
        {R"({"financial":{"currency_code":7,"planned_minor":"1"}})", Kind::unreadable,
         u"Montants à vérifier"},
    };
    for (const Case& c : cases) {
        const DeliveryAmountsContent content = deliveryAmountsContent(row(c.json));
        EXPECT_EQ(content.kind, c.kind) << c.json;
        EXPECT_EQ(content.text, QStringView(c.text)) << c.json;
        EXPECT_TRUE(content.tiles.isEmpty()) << c.json;
    }
}

TEST(DeliveryAmountsContent, TilesInOrderWithTheOptionalOnes) {
    // With an invoice total and 300 cancelled there are seven tiles. The first is 15000 minor
    // shown as 150,00 EUR, and the last, the cancelled tile, has the error tone.
    const DeliveryAmountsContent full = deliveryAmountsContent(withFinancial(u"300"_s));
    EXPECT_EQ(full.kind, DeliveryAmountsContent::Kind::amounts);
    EXPECT_EQ(full.text, u"125,50 EUR"_s) << "the compact form is the planned amount";
    EXPECT_EQ(captions(full),
              (QStringList{u"Total facture"_s, u"Valeur à livrer"_s, u"Vendu confirmé"_s, u"Dépôt confirmé"_s,
                           u"Espèces à remettre"_s, u"Non vendu"_s, u"Annulé"_s}));
    EXPECT_EQ(full.tiles.first().amount, u"150,00 EUR"_s);
    EXPECT_EQ(full.tiles.last().tone, DeliveryAmountTone::error);

    // Dropping the invoice total and cancelling 0 removes both of those tiles, leaving five.
    EXPECT_EQ(captions(deliveryAmountsContent(withFinancial(u"0"_s, false))),
              (QStringList{u"Valeur à livrer"_s, u"Vendu confirmé"_s, u"Dépôt confirmé"_s,
                           u"Espèces à remettre"_s, u"Non vendu"_s}))
        << "no invoice total, nothing cancelled";
}

TEST(DeliveryCardTexts, TitlesSubtitleRecipientAndLines) {
    // Without an invoice number, the card is titled by the order id and the list row by the bare
    // word. A planned row gets no waiting label, so the exact now passed does not matter.
    const Record unnamed = row(R"({"order_id":"o-7","invoice_number":null,"status":"planned",
                                   "courier_member_id":null})");
    EXPECT_EQ(deliveryCardTitle(unnamed), u"Commande o-7"_s);
    EXPECT_EQ(deliveryListRowTitle(unnamed), u"Commande"_s);
    EXPECT_EQ(deliveryListRowSubtitle(unnamed, QDateTime::currentDateTimeUtc()),
              u"À prendre · Aucun livreur affecté"_s);

    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    const Record mine = row(R"({"invoice_number":"F-12","status":"in_transit","workflow_status":"assigned",
                                "is_mine":true,"courier_member_id":"m1","courier_name":"Awa",
                                "last_activity_at":"2026-12-15T10:30:00Z"})");
    EXPECT_EQ(deliveryCardTitle(mine), u"F-12"_s);
    // The parts are joined by middle dots. workflow_status assigned is shown rather than status
    // in_transit, and 10:30 to 12:00 is 90 minutes.
    EXPECT_EQ(deliveryListRowSubtitle(mine, now),
              u"Attribué · En attente · sans changement depuis 90 min · À moi · Prise par Awa"_s);

    // A null recipient hides the block. In the address, empty and null parts are left out, and an
    // address whose parts are all empty has no value at all.
    EXPECT_FALSE(deliveryRecipientLines(row(R"({"recipient":null})")).shown);
    const DeliveryRecipientLines lines =
        deliveryRecipientLines(row(R"({"recipient":{"name":"Mme Diallo","phone":"+221 77 000 00 00"},
                "address":{"street_line":"12 rue Carnot","district":"","city":"Dakar","country_code":null,
                           "instructions":"Sonner deux fois"}})"));
    EXPECT_TRUE(lines.shown);
    EXPECT_EQ(lines.name, u"Mme Diallo"_s);
    EXPECT_EQ(lines.phone, u"+221 77 000 00 00"_s);
    EXPECT_EQ(lines.address, u"12 rue Carnot · Dakar"_s) << "empty and missing parts left out";
    EXPECT_EQ(lines.instructions, u"Sonner deux fois"_s);
    EXPECT_FALSE(deliveryRecipientLines(row(R"({"address":{"city":""}})")).address.has_value());

    // The string entry is skipped, so four entries give three. A missing delivered quantity reads
    // 0, and each pair is delivered over planned in thousandths. The test expects three minus
    // deliveryCardVisibleLines to be one, the count the title prints.
    const QList<DeliveryLineEntry> entries = deliveryLineEntries(row(
        R"({"lines":[{"label":"Riz 5 kg","planned_quantity_milliunits":3000,"delivered_quantity_milliunits":1500},
                         {"label":"Huile","planned_quantity_milliunits":1000,"delivered_quantity_milliunits":0},
                         "not a line",
                         {"label":"Sucre","planned_quantity_milliunits":2500}]})"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].quantities, u"1,5 / 3"_s);
    EXPECT_EQ(entries[2].quantities, u"0 / 2,5"_s);
    EXPECT_EQ(deliveryOtherProductsTitle(entries.size() - deliveryCardVisibleLines), u"1 autres produits"_s);
    EXPECT_TRUE(deliveryLineEntries(row(R"({"lines":null})")).isEmpty());
}
