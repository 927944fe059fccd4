/*
 * Tests the form logic that turns text typed by the user into operation data. It covers parsing
 * amounts and quantities for the row's currency, checking delivered quantities against what
 * remains, building confirmation and reassignment data, history labels, and the confirmation box
 * that decides who may confirm a pending declaration. dataOf flattens each outcome into one
 * string, so every case is a single expected value.
 */
#include "domain/orders/delivery_history.h"
#include "domain/orders/delivery_operation_forms.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Unlike the other test files, this parser reports no syntax error; an invalid literal simply
// becomes an empty object.
Record json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// An outcome carries either input, written as compact JSON followed by the trimmed reason after a
// slash, or an error message.
std::string dataOf(const DeliveryFormOutcome& outcome) {
    if (!outcome.input)
        return "error: " + outcome.error.toStdString();
    return QJsonDocument(outcome.input->data).toJson(QJsonDocument::Compact).toStdString() + " / " +
           outcome.input->reason.toStdString();
}

// Two lines with planned and delivered milliunits, leaving 2 of the first and 1,5 of the second to
// deliver.
const char* twoLines = R"({"currency_code":"EUR","lines":[
    {"order_line_id":"l1","label":"Riz","planned_quantity_milliunits":3000,"delivered_quantity_milliunits":1000},
    {"order_line_id":"l2","label":"Huile","planned_quantity_milliunits":1500,"delivered_quantity_milliunits":0}]})";

} // namespace

// The reason is checked first, then the amount, then the product. An amount accepts a comma or a
// point, must be positive, must contain no spaces, and may not have more decimals than its
// currency allows. For example, 12,5 in EUR gives 1250 minor units, while 10,005 needs three
// places, which TND allows and EUR does not. Return quantities are in milliunits, so 1,5 is 1500
// and 0,0005 is too fine. return_received copies the declaration id from initialData and adds
// quarantine as the condition.
TEST(DeliveryOperationForm, ConfirmChecksReasonThenAmountThenProduct) {
    struct Case {
        const char* kind;
        const char* currency;
        const char* reason;
        const char* amount;
        const char* line;
        std::string expected;
    };
    const Case cases[] = {
        {"claim", "EUR", "  ", "", "", "error: Une justification est requise."},
        {"claim", "EUR", " Reçue ", "", "", "{} / Reçue"},
        {"cash_declared", "EUR", "ok", "12,5", "", R"({"amount_minor":1250,"currency_code":"EUR"} / ok)"},
        {"cash_declared", "EUR", "ok", "12.50", "", R"({"amount_minor":1250,"currency_code":"EUR"} / ok)"},
        {"cash_declared", "TND", "ok", "10,005", "", R"({"amount_minor":10005,"currency_code":"TND"} / ok)"},
        {"cash_declared", "EUR", "ok", "10,005", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"cash_declared", "XAF", "ok", "1500", "", R"({"amount_minor":1500,"currency_code":"XAF"} / ok)"},
        {"cash_declared", "XAF", "ok", "1500,0", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"cash_declared", "EUR", "ok", "0,00", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"cash_declared", "EUR", "ok", "-5", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"cash_declared", "EUR", "ok", "1 000", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        // A currency outside the operation table takes its places from the display table.
        {"cash_declared", "MAD", "ok", "45,50", "", R"({"amount_minor":4550,"currency_code":"MAD"} / ok)"},
        {"cash_declared", "ZZZ", "ok", "45", "",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"return_declared", "EUR", "ok", "1,5", "", "error: Choisissez le produit."},
        {"return_declared", "EUR", "ok", "1,5", "l2",
         R"({"order_line_id":"l2","quantity_milliunits":1500} / ok)"},
        {"return_declared", "EUR", "ok", "0,0005", "l2",
         "error: Vérifiez le montant ou la quantité et sa précision."},
        {"return_received", "EUR", "ok", "2", "",
         R"({"condition":"quarantine","declaration_id":"e1","quantity_milliunits":2000} / ok)"},
    };
    for (const Case& c : cases) {
        DeliveryOperationDraft draft{.kind = QString::fromUtf8(c.kind),
                                     .reason = QString::fromUtf8(c.reason),
                                     .amount = QString::fromUtf8(c.amount),
                                     .orderLineId = QString::fromUtf8(c.line)};
        // return_received reads its declaration from the draft's initial data, and only that kind
        // gets one here.
        if (draft.kind == u"return_received")
            draft.initialData = json(R"({"declaration_id":"e1"})");
        // These cases depend only on the row's currency_code.
        const Record row{{u"currency_code"_s, QString::fromUtf8(c.currency)}};
        EXPECT_EQ(dataOf(confirmDeliveryOperation(draft, row)), c.expected) << c.kind << " " << c.amount;
    }
}

// The remaining texts are planned minus delivered, written with a decimal comma. A declared
// quantity is what was already delivered plus what is entered: entering 2 on l1, which has 1000
// delivered, sends 3000. A complete delivery must enter the whole remainder of every line. A
// partial one must enter less in total, and entering nothing is refused as well. A line above its
// remainder or finer than a milliunit gives that line's range error, and a blank proof is refused.
TEST(DeliveryQuantityForm, CompleteAndPartialRules) {
    const Record row = json(twoLines);
    EXPECT_EQ(deliveryRemainingQuantityTexts(row), (QStringList{u"2"_s, u"1,5"_s}));
    struct Case {
        const char* status;
        QStringList quantities;
        const char* proof;
        std::string expected;
    };
    const std::string complete =
        R"({"lines":[{"order_line_id":"l1","quantity_milliunits":3000},{"order_line_id":"l2","quantity_milliunits":1500}],"proof":"BL-7","status":"delivered"} / vu)";
    const Case cases[] = {
        {"delivered", {u"2"_s, u"1,5"_s}, " BL-7 ", complete},
        {"delivered",
         {u"1"_s, u"1,5"_s},
         "BL-7",
         "error: Pour une livraison complète, saisissez tout le reste à livrer."},
        {"delivered", {u"2"_s, u"1,6"_s}, "BL-7", "error: Huile : saisissez entre 0 et 1,5 article(s)."},
        {"delivered", {u"2"_s, u"0,0005"_s}, "BL-7", "error: Huile : saisissez entre 0 et 1,5 article(s)."},
        {"delivered",
         {u"2"_s, u"1,5"_s},
         "  ",
         "error: La référence de preuve et la justification sont requises."},
        {"partially_delivered",
         {u"0"_s, u"0,000"_s},
         "BL-7",
         "error: Pour une livraison partielle, saisissez moins que le reste à livrer."},
        {"partially_delivered",
         {u"2"_s, u"1,5"_s},
         "BL-7",
         "error: Pour une livraison partielle, saisissez moins que le reste à livrer."},
        {"partially_delivered",
         {u"00"_s, u"1"_s},
         "BL-7",
         R"({"lines":[{"order_line_id":"l1","quantity_milliunits":1000},{"order_line_id":"l2","quantity_milliunits":1000}],"proof":"BL-7","status":"partially_delivered"} / vu)"},
    };
    for (const Case& c : cases) {
        const DeliveryQuantityDraft draft{c.quantities, QString::fromUtf8(c.proof), u"vu"_s};
        EXPECT_EQ(dataOf(confirmDeliveryQuantities(row, QString::fromUtf8(c.status), draft)), c.expected)
            << c.status << " " << c.quantities.join(u'|').toStdString();
    }
    // An order without lines is complete with nothing to declare, never partial.
    const DeliveryQuantityDraft none{{}, u"p"_s, u"r"_s};
    EXPECT_TRUE(confirmDeliveryQuantities(Record(), u"delivered", none).input);
    EXPECT_FALSE(confirmDeliveryQuantities(Record(), u"partially_delivered", none).input);
}

// deliveryDeclaredLines pairs each declared line with the row's label and falls back to the
// order_line_id when the row has no such line. Real quantities may not exceed what was declared,
// so 3,001 against 3000 fails. A zero must be typed as 0 exactly, so 0,0 is refused. The data
// holds the declaration id and one entry per declared line, and a blank reason is refused.
TEST(DeliveryConfirmationForm, OnlyTheTextZeroIsZeroAndNothingAboveTheDeclaration) {
    const Record row = json(twoLines);
    const Record declaration = json(R"({"id":"e9","kind":"status","payload":{"status":"delivered","lines":[
        {"order_line_id":"l1","quantity_milliunits":3000},{"order_line_id":"gone","quantity_milliunits":500}]}})");
    const QList<DeliveryDeclaredLine> lines = deliveryDeclaredLines(row, declaration);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].label, u"Riz"_s);
    EXPECT_EQ(lines[1].label, u"gone"_s);
    const std::pair<QStringList, std::string> cases[] = {
        {{u"3"_s, u"0"_s},
         R"({"declaration_id":"e9","lines":[{"order_line_id":"l1","quantity_milliunits":3000},{"order_line_id":"gone","quantity_milliunits":0}]} / ok)"},
        {{u"2,5"_s, u"0,5"_s},
         R"({"declaration_id":"e9","lines":[{"order_line_id":"l1","quantity_milliunits":2500},{"order_line_id":"gone","quantity_milliunits":500}]} / ok)"},
        {{u"3"_s, u"0,0"_s}, "error: Vérifiez chaque quantité réelle."},
        {{u"3,001"_s, u"0"_s}, "error: Vérifiez chaque quantité réelle."},
    };
    for (const auto& [quantities, expected] : cases)
        EXPECT_EQ(dataOf(confirmDeliveryConfirmation(row, declaration, quantities, u" ok"_s)), expected);
    EXPECT_EQ(dataOf(confirmDeliveryConfirmation(row, declaration, {u"3"_s, u"0"_s}, u" "_s)),
              "error: Une justification est requise.");
}

// Roster entries keep only rows with a text membership_id, so two of the four remain in order.
// Reassignment data carries the chosen member and the trimmed reason, and an empty member gives
// the error.
TEST(DeliveryReassignForm, RosterEntriesAndConfirm) {
    const Records roster{json(R"({"membership_id":"m1","label":"Awa"})"),
                         json(R"({"membership_id":7,"label":"X"})"), json(R"({"label":"Y"})"),
                         json(R"({"membership_id":"m2","label":"Jean"})")};
    const QList<DeliveryRosterEntry> entries = deliveryRosterEntries(roster);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].label, u"Jean"_s);
    EXPECT_EQ(dataOf(confirmDeliveryReassignment(u"m2"_s, u" relève "_s)),
              R"({"membership_id":"m2"} / relève)");
    EXPECT_EQ(dataOf(confirmDeliveryReassignment(QString(), u"x"_s)),
              "error: Choisissez un livreur et justifiez le transfert.");
}

// An unknown event kind gets a generic label. The subtitle joins the local time and the reason
// with a middle dot, falls back to occurred_at when the local time is null, and shows the reason
// alone when there is no time. can_manage allows confirming delivered statuses and defers but not
// failed ones; can_confirm_money alone allows only cash declarations.
TEST(DeliveryHistory, LabelsSubtitlesAndEligibility) {
    EXPECT_EQ(deliveryEventLabel(u"cash_received"), u"Dépôt reçu et confirmé"_s);
    EXPECT_EQ(deliveryEventLabel(u"something_new"), u"Opération"_s);
    EXPECT_EQ(deliveryEventSubtitle(json(R"({"occurred_local":"12/03 10:04","reason":"ok"})")),
              u"12/03 10:04 · ok"_s);
    EXPECT_EQ(deliveryEventSubtitle(json(R"({"occurred_local":null,"occurred_at":"2026-03-12T10:04:00Z"})")),
              u"2026-03-12T10:04:00Z"_s);
    EXPECT_EQ(deliveryEventSubtitle(json(R"({"reason":"sans heure"})")), u"sans heure"_s);

    const Record delivered = json(R"({"kind":"status","payload":{"status":"delivered"}})");
    const Record failed = json(R"({"kind":"status","payload":{"status":"failed"}})");
    const Record cash = json(R"({"kind":"cash_declared"})");
    const Record defer = json(R"({"kind":"defer"})");
    const Record money = json(R"({"can_confirm_money":true})");
    const Record manager = json(R"({"can_manage":true})");
    EXPECT_TRUE(isDeliveryDeclarationEligible(delivered, manager));
    EXPECT_FALSE(isDeliveryDeclarationEligible(failed, manager));
    EXPECT_TRUE(isDeliveryDeclarationEligible(defer, manager));
    EXPECT_TRUE(isDeliveryDeclarationEligible(cash, money));
    EXPECT_FALSE(isDeliveryDeclarationEligible(delivered, money));
    EXPECT_FALSE(isDeliveryDeclarationEligible(defer, money));
}

// With pending declarations, a manager may confirm the delivered status event but not the cash
// one, because the manager lacks can_confirm_money. On a row marked is_mine, the box is still
// shown but has nothing to confirm and a waiting title. Passing no positions, as happens for
// malformed events, hides the box.
TEST(DeliveryHistory, ConfirmationBox) {
    const Record row = json(R"({"is_mine":false,"events":[
        {"id":"e1","kind":"status","payload":{"status":"delivered",
         "lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}},
        {"id":"e2","kind":"cash_declared","payload":{"amount_minor":500}}]})");
    // Both events here are well formed, so a position list is returned.
    const auto pending = pendingDeliveryDeclarationPositions(row);
    ASSERT_TRUE(pending);
    const DeliveryConfirmationBox managerBox =
        deliveryConfirmationBox(row, json(R"({"can_manage":true})"), pending);
    EXPECT_TRUE(managerBox.shown);
    ASSERT_EQ(managerBox.confirmable.size(), 1);
    EXPECT_EQ(textOf(managerBox.confirmable[0], u"id"), u"e1"_s);
    EXPECT_EQ(managerBox.title(), u"À confirmer"_s);

    Record own = row;
    own.insert(u"is_mine"_s, true);
    const DeliveryConfirmationBox ownBox =
        deliveryConfirmationBox(own, json(R"({"can_manage":true})"), pending);
    EXPECT_TRUE(ownBox.shown);
    EXPECT_TRUE(ownBox.confirmable.isEmpty());
    EXPECT_EQ(ownBox.title(), u"En attente du gestionnaire"_s);

    // Malformed events: nothing to confirm, nothing thrown.
    EXPECT_FALSE(deliveryConfirmationBox(row, json(R"({"can_manage":true})"), std::nullopt).shown);
}
