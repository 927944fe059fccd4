/*
 * Exercises the delivery operation UI: dialogs that validate typed input and return a
 * DeliveryOperationInput, the reassign dialog's asynchronous roster load, and
 * DeliveryOperationFlows turning card action requests into dialogs and submitRequested emissions.
 * It also covers the card's lazily built history and the actions bar keeping its widgets across
 * refreshes. Window hosts one DeliveryCard under a Navigator so flows have a place to push
 * dialogs. Flows swaps the flows' services for lambdas whose answers and failures each test
 * toggles, and records every submitRequested emission. Flows run as coroutines, so tests that open
 * dialogs through the navigator wait for topDialog before using it.
 */
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/orders/delivery_actions_bar.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/orders/delivery_operation_dialogs.h"
#include "presentation/orders/delivery_operation_flows.h"
#include "presentation/shell/navigator.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// QTest::qWaitFor returns false once this many milliseconds pass, so a stuck wait fails an
// assertion instead of blocking the suite.
constexpr int waitLimit = 10000; // generous: only a hang should reach it

// A literal with a JSON syntax error gives a null document whose object() is empty, so a typo
// quietly yields an empty Record rather than failing.
Record json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// A courier scope without assignment rights, whose display name carries markup so tests can check
// it is escaped in tooltips and kept verbatim as typed text.
const Record courierScope = json(R"({"can_assign":false,"actor_first_name":"Jean",
    "actor_display_name":"Jean <b>Mbarga</b>"})");

// A delivery the current courier owns and holds, at revision 4, with one line planned at 2000
// milliunits. The flow tests rely on revision 4 to identify the submitted row and on 2000
// milliunits for the prefilled quantity "2".
const Record inTransit = json(R"({"delivery_id":"d1","revision":4,"status":"in_transit","is_mine":true,
    "has_custody":true,"courier_member_id":"m1","currency_code":"EUR","lines":[
    {"order_line_id":"l1","label":"Riz","planned_quantity_milliunits":2000,"delivered_quantity_milliunits":0}]})");

// A window with a navigator and one card in it.
struct Window {
    // The page becomes the navigator's root and owns the card, so a test can delete the card while
    // the page and navigator stay alive.
    Window() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        card = new DeliveryCard(false, page);
        layout->addWidget(card);
        navigator = std::make_unique<Navigator>(page);
        navigator->resize(900, 800);
        navigator->show();
    }

    // Flows push dialogs asynchronously, so this polls for one and then casts it. It returns null
    // both on timeout and when the top dialog is of another type, which is why callers assert on
    // the result.
    template <typename Dialog> Dialog* dialog() const {
        if (!QTest::qWaitFor([&] { return navigator->topDialog() != nullptr; }, waitLimit))
            return nullptr;
        return qobject_cast<Dialog*>(navigator->topDialog());
    }

    // Owned here so the navigator and its page go away with the Window. card is owned by the page
    // and dangles once a test deletes it.
    std::unique_ptr<Navigator> navigator;
    DeliveryCard* card;
};

// One submitRequested emission copied by value, so tests can inspect it after the dialog and the
// card are gone.
struct Submitted {
    Record row;
    QString kind;
    Record data;
    QString reason;
};

// Flows whose services answer from the test.
struct Flows {
    // The service lambdas capture this, so a Flows object must outlive every flow it runs. The
    // roster lambda throws inside the coroutine when rosterFails is set, which surfaces the error
    // to whatever awaits the task. handoverDialog always answers false.
    Flows() {
        flows = std::make_unique<DeliveryOperationFlows>(DeliveryOperationFlows::Services{
            .roster = [this](Record) -> QCoro::Task<Records> {
                if (rosterFails)
                    throw std::runtime_error("offline");
                co_return roster;
            },
            .handoverReady = [this](QWidget*, Record, Record) -> QCoro::Task<bool> {
                // Counted so a test can tell that the check ran, and how many times, before any
                // dialog opened.
                ++handoverChecks;
                co_return handoverReady;
            },
            .handoverDialog = [](QWidget*, Record, Record) -> QCoro::Task<bool> { co_return false; }});
        // Connected without a context object, so the connection lasts as long as the flows object
        // that emits.
        QObject::connect(
            flows.get(), &DeliveryOperationFlows::submitRequested,
            [this](const Record& row, const QString& kind, const Record& data, const QString& reason) {
                submitted.append({row, kind, data, reason});
            });
    }

    std::unique_ptr<DeliveryOperationFlows> flows;
    Records roster;
    bool rosterFails = false;
    bool handoverReady = true;
    int handoverChecks = 0;
    QList<Submitted> submitted;
};

} // namespace

// Clicking the name chip writes the actor's full display name into the reason and then tries to
// confirm. With no amount typed, the dialog refuses and stays open. After the amount is filled in,
// confirming finishes the dialog with the amount in minor units.
TEST(DeliveryOperationDialog, TheNameChipSignsThenChecksTheAmount) {
    DeliveryOperationDialog dialog(u"cash_declared"_s, {}, inTransit, deliveryActorNames(courierScope));
    QSignalSpy finished(&dialog, &DeliveryDialog::finished);
    DeliveryChip* chip = dialog.reasonField()->nameChip();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), u"Jean"_s);
    // The display name comes from the backend: the tooltip shows it, never renders it.
    EXPECT_EQ(chip->toolTip(), u"Confirmer au nom de Jean &lt;b&gt;Mbarga&lt;/b&gt;"_s);
    // The amount label takes the currency code from the row.
    EXPECT_EQ(dialog.amountField()->decoration().label, u"Montant · EUR"_s);

    chip->click();
    EXPECT_EQ(dialog.reasonField()->text(), u"Jean <b>Mbarga</b>"_s);
    EXPECT_EQ(dialog.error(), u"Vérifiez le montant ou la quantité et sa précision."_s);
    EXPECT_EQ(finished.count(), 0) << "a refusal keeps the dialog open with what was typed";

    // A comma decimal separator is accepted: "45,50" in EUR becomes 4550 minor units.
    dialog.amountField()->setText(u"45,50"_s);
    dialog.confirmButton()->click();
    ASSERT_EQ(finished.count(), 1);
    // result() holds a std::any, so a different stored type makes any_cast throw and fails the
    // test.
    const auto input = std::any_cast<DeliveryOperationInput>(*dialog.result());
    EXPECT_EQ(input.data, json(R"({"amount_minor":4550,"currency_code":"EUR"})"));
    EXPECT_EQ(input.reason, u"Jean <b>Mbarga</b>"_s);
}

// Validation reports one missing field at a time, in a fixed order: reason, then amount, then
// product.
TEST(DeliveryOperationDialog, ADeclaredReturnAsksReasonThenQuantityThenProduct) {
    DeliveryOperationDialog dialog(u"return_declared"_s, {}, inTransit, {});
    EXPECT_EQ(dialog.reasonField()->nameChip(), nullptr) << "no names, no chip";
    ASSERT_NE(dialog.productField(), nullptr);
    ASSERT_EQ(dialog.productField()->entries().size(), 1);
    EXPECT_EQ(dialog.productField()->entries().first().text, u"Riz"_s);
    // Each step fixes the error reported by the previous click, so the next click must report the
    // next field in the order.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, u"Une justification est requise."_s},
        {[&] { dialog.reasonField()->field()->setText(u"Colis abîmé"_s); },
         u"Vérifiez le montant ou la quantité et sa précision."_s},
        {[&] { dialog.amountField()->setText(u"1,5"_s); }, u"Choisissez le produit."_s},
    };
    for (const auto& [step, message] : steps) {
        step();
        dialog.confirmButton()->click();
        EXPECT_EQ(dialog.error(), message);
    }
    dialog.productField()->setValue(u"l1"_s);
    dialog.confirmButton()->click();
    ASSERT_TRUE(dialog.isFinished());
    EXPECT_EQ(std::any_cast<DeliveryOperationInput>(*dialog.result()).data,
              json(R"({"order_line_id":"l1","quantity_milliunits":1500})"));
}

// The loader runs once. Records without a membership_id are dropped, so three records give two
// entries. The courier passed as current stays listed but disabled.
TEST(DeliveryReassignDialog, LoadsTheRosterOnceAndSaysWhenItCannot) {
    bool answered = false;
    DeliveryReassignDialog loaded(
        [&]() -> QCoro::Task<Records> {
            answered = true;
            co_return Records{json(R"({"membership_id":"m1","label":"Awa"})"),
                              json(R"({"membership_id":"m2","label":"Jean"})"),
                              json(R"({"label":"sans id"})")};
        },
        u"m1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isLoading(); }, waitLimit));
    EXPECT_TRUE(answered);
    const QList<GlassDropdownEntry> entries = loaded.courierField()->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0].enabled) << "the current courier";
    EXPECT_TRUE(entries[1].enabled);
    EXPECT_TRUE(loaded.confirmButton()->isEnabled());

    // A throwing loader ends loading with an error message. Confirming is then refused even with a
    // justification typed, because no courier can be picked.
    DeliveryReassignDialog failing([]() -> QCoro::Task<Records> { throw std::runtime_error("offline"); }, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing.isLoading(); }, waitLimit));
    EXPECT_EQ(failing.error(), u"La liste des livreurs est indisponible."_s);
    failing.justificationField()->setText(u"relève"_s);
    failing.confirmButton()->click();
    EXPECT_EQ(failing.error(), u"Choisissez un livreur et justifiez le transfert."_s);
}

// The flow keeps the row it was started with, at revision 4, even after the card moves to revision
// 5 and is deleted, and it still submits once the dialog is confirmed.
TEST(DeliveryOperationFlows, TheRowSubmittedIsTheOneActedOnEvenWhenTheCardIsGone) {
    Window window;
    Flows flows;
    window.card->setInput({.row = inTransit, .scope = courierScope, .actionsEnabled = true});
    QObject::connect(window.card, &DeliveryCard::actionRequested,
                     [&](const Record& row, const DeliveryActionRequest& request) {
                         // The row comes from the card's actionRequested signal at click time, and
                         // the card is passed as the parent widget for the dialog.
                         flows.flows->run(window.card, row, courierScope, request);
                     });
    // The button is found by object name, which matches the action's identifier.
    DeliveryButton* cash = window.card->findChild<DeliveryButton*>(u"declare-cash-deposit"_s);
    ASSERT_NE(cash, nullptr);
    cash->click();
    auto* dialog = window.dialog<DeliveryOperationDialog>();
    ASSERT_NE(dialog, nullptr);

    // A refresh brings a newer revision, then the card goes away, while the dialog is open.
    Record newer = inTransit;
    newer.insert(u"revision"_s, 5);
    window.card->setInput({.row = newer, .scope = courierScope, .actionsEnabled = true});
    // The dialog lives in the navigator, not the card, so it survives this deletion.
    delete window.card;
    dialog->amountField()->setText(u"12"_s);
    dialog->reasonField()->field()->setText(u"Payé"_s);
    dialog->confirmButton()->click();
    // Submission happens after the coroutine resumes, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flows.submitted.isEmpty(); }, waitLimit));
    EXPECT_EQ(flows.submitted.first().row.value(u"revision").toInt(), 4);
    EXPECT_EQ(flows.submitted.first().kind, u"cash_declared"_s);
    EXPECT_EQ(flows.submitted.first().reason, u"Payé"_s);
}

// A "delivered" status first asks handoverReady. A false answer stops the flow with no dialog. A
// true answer opens the quantity dialog, and signing it submits a status change.
TEST(DeliveryOperationFlows, ADeclaredDeliveryWaitsForTheHandoverCheck) {
    Window window;
    Flows flows;
    const DeliveryActionRequest delivered{.flow = DeliveryActionRequest::Flow::status,
                                          .kind = u"delivered"_s};

    flows.handoverReady = false;
    QCoro::Task<> refused = flows.flows->run(window.card, inTransit, courierScope, delivered);
    // A short wait lets the coroutine reach the handover check before the test counts checks and
    // looks for a dialog.
    QTest::qWait(50);
    EXPECT_EQ(flows.handoverChecks, 1);
    EXPECT_EQ(window.navigator->topDialog(), nullptr) << "a refused check opens nothing";

    flows.handoverReady = true;
    flows.flows->run(window.card, inTransit, courierScope, delivered);
    auto* quantities = window.dialog<DeliveryQuantityDialog>();
    ASSERT_NE(quantities, nullptr);
    // The quantity field is prefilled from the planned 2000 milliunits, shown as "2".
    EXPECT_EQ(quantities->quantityFields().first()->text(), u"2"_s);
    quantities->proofField()->setText(u"BL-1"_s);
    // As in the cash dialog, the name chip both signs and confirms, so no separate confirm click
    // is needed.
    quantities->reasonField()->nameChip()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flows.submitted.isEmpty(); }, waitLimit));
    EXPECT_EQ(flows.submitted.first().kind, u"status"_s);
    EXPECT_EQ(flows.submitted.first().data.value(u"status").toString(), u"delivered"_s);

    // A dismissed dialog submits nothing.
    flows.flows->run(window.card, inTransit, courierScope,
                     {.flow = DeliveryActionRequest::Flow::status, .kind = u"failed"_s});
    auto* failed = window.dialog<DeliveryOperationDialog>();
    ASSERT_NE(failed, nullptr);
    window.navigator->popToRoot();
    QTest::qWait(50);
    EXPECT_EQ(flows.submitted.size(), 1);
}

// The history starts folded and builds no entries until its header is clicked. A pending
// declaration gets a confirm button for a manager, which is disabled when the order is the user's
// own. Malformed events are skipped without breaking the card.
TEST(DeliveryCardHistory, FoldedAtFirstBuiltWhenOpenedAndSafeWithMalformedEvents) {
    Window window;
    Record row =
        json(R"({"delivery_id":"d2","status":"partially_delivered","courier_member_id":"m2","lines":[],
        "events":[{"id":"e1","kind":"claim","occurred_local":"09:00","reason":"ok"},
                  {"id":"e2","kind":"status","occurred_local":"10:00","reason":"moitié",
                   "payload":{"status":"partially_delivered",
                              "lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}}]})");
    // A manager scope, so declarations by someone else can be confirmed from the card.
    const Record manager = json(R"({"can_manage":true,"can_assign":false,"can_supervise":true})");
    window.card->setInput({.row = row,
                           .scope = manager,
                           .actionsEnabled = true,
                           .pending = pendingDeliveryDeclarationPositions(row)});
    DeliveryHistory* history = window.card->history();
    EXPECT_FALSE(history->isExpanded());
    EXPECT_TRUE(history->entries().isEmpty()) << "nothing built while folded";
    EXPECT_EQ(window.card->confirmations()->titleLabel()->text(), u"À confirmer"_s);

    history->header()->click();
    ASSERT_EQ(history->entries().size(), 2);
    auto* confirm = history->findChild<DeliveryButton*>(u"confirm-declaration-e2"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());
    // An entry joins the kind's label, the local time and the reason.
    EXPECT_EQ(history->entries().first(), u"Prise physique 09:00 · ok"_s);

    // The same order as the user's own: the box waits for someone else, the history's button is disabled.
    row.insert(u"is_mine"_s, true);
    window.card->setInput({.row = row,
                           .scope = manager,
                           .actionsEnabled = true,
                           .pending = pendingDeliveryDeclarationPositions(row)});
    EXPECT_EQ(window.card->confirmations()->titleLabel()->text(), u"En attente du gestionnaire"_s);
    EXPECT_TRUE(window.card->confirmations()->buttons().isEmpty());
    // The button is looked up again after the new input, because the history may have rebuilt it.
    confirm = history->findChild<DeliveryButton*>(u"confirm-declaration-e2"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled());

    // A malformed event: no box, the history still lists what it can, nothing thrown.
    Record malformed = row;
    // One event has a string payload and the other element is a bare number. Neither yields a
    // pending declaration, and only the object event is listed.
    malformed.insert(u"events"_s, QJsonArray{json(R"({"id":"e3","kind":"status","payload":"oops"})"), 7});
    window.card->setInput({.row = malformed,
                           .scope = manager,
                           .actionsEnabled = true,
                           .pending = pendingDeliveryDeclarationPositions(malformed)});
    EXPECT_FALSE(window.card->confirmations()->isVisibleTo(window.card));
    EXPECT_EQ(history->entries().size(), 1);
    malformed.insert(u"events"_s, u"not a list"_s);
    // With events not a list and no pending positions passed, the history is empty.
    window.card->setInput({.row = malformed, .scope = manager, .actionsEnabled = true});
    EXPECT_TRUE(history->entries().isEmpty());
}

// setBar updates the existing buttons in place: disabling keeps the same widget pointer, and after
// re-enabling, a click emits exactly one request.
TEST(DeliveryActions, ARefreshKeepsTheButtonWidgets) {
    DeliveryActions actions;
    actions.setBar(deliveryActionBar(inTransit, courierScope, true));
    DeliveryButton* declare = actions.button(u"declare-delivery"_s);
    ASSERT_NE(declare, nullptr);
    EXPECT_TRUE(declare->isEnabled());
    QSignalSpy requested(&actions, &DeliveryActions::actionRequested);
    // A refresh disables the actions while it runs: same widgets, drawn disabled, and inert.
    actions.setBar(deliveryActionBar(inTransit, courierScope, false));
    EXPECT_EQ(actions.button(u"declare-delivery"_s), declare);
    EXPECT_FALSE(declare->isEnabled());
    actions.setBar(deliveryActionBar(inTransit, courierScope, true));
    declare->click();
    ASSERT_EQ(requested.count(), 1);
    // The spy's first emission holds the request as a QVariant in its first argument.
    EXPECT_EQ(requested.first().first().value<DeliveryActionRequest>().kind, u"delivered"_s);
}
