// Order operations through the screens against the local backend: the card's buttons, the dialogs that
// follow, the controller's write and the row the backend sends back.
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "integration_shop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/orders/delivery_actions_bar.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/orders/delivery_operation_dialogs.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own shop. emails maps user ids to addresses for sign-in, and memberships maps
// courier ids to membership ids for the roster checks and the direct SQL.
class OrderOperationsScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        shop = IntegrationShop::create(backend, u"Intégration opérations"_s);
        emails.insert(shop.ownerId, shop.ownerEmail);
    }
    void TearDown() override {
        windows.clear();
        spinFor(50);
    }

    // Creates a confirmed account with an address unique to this run and the last name "Essai",
    // and records it for openPage's sign-in.
    QString addPerson(const QString& role, const QString& first) {
        const QString email = uniqueEmail(role);
        const QString id = IntegrationShop::createUser(backend, email, first, u"Essai"_s);
        emails.insert(id, email);
        return id;
    }

    QString addCourier(const QString& first) {
        const QString id = addPerson(u"livreur"_s, first);
        // The membership covers this shop's store through addCourier; its id is kept for the
        // reassignment test.
        memberships.insert(id, shop.addCourier(backend, id, emails.value(id), first + u" Essai"_s));
        return id;
    }

    QString addManager(const QString& first) {
        const QString id = addPerson(u"manager"_s, first);
        // The manager joins through the seed's member function with fewer arguments than a
        // courier. The store is tied to the membership by the staff_access row below, as a manager
        // who may receive cash, at revision 1, written by the owner.
        const QString membership =
            backend.sqlValue(u"select trevando_seed.member($1::uuid, 'managers', $2::uuid, $3, $4)"_s,
                             {shop.workspace, id, emails.value(id), first + u" Essai"_s});
        backend.sql(
            u"insert into ardisto.staff_access(store_id, membership_id, role_key, receive_cash, active,"
            " revision, updated_by) values ($1::uuid, $2::uuid, 'manager', true, true, 1, $3::uuid)"_s,
            {shop.store, membership, shop.ownerId});
        return id;
    }

    // The user's delivery page in a window, with detailed cards, once its first refresh has ended.
    DeliveryPage& openPage(const QString& userId) {
        // Each page signs in on its own client and secret store, so several users' pages run side
        // by side in one process. Clients are destroyed after windows, which are declared later.
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(valueOf(run(client.auth().signInWithPassword(emails.value(userId), shop.password)))
                         .accessToken.isEmpty());
        // No ManualTimer here: the controller's own refresh runs, which is why press waits for a
        // button to be enabled.
        auto* page = new DeliveryPage(new DeliveryWorkspace(&client, {}, userId, {}));
        windows.push_back(std::make_unique<Navigator>(page));
        windows.back()->resize(1280, 900);
        windows.back()->show();
        EXPECT_TRUE(settled(*page));
        // The orders tab opens first, then detailed cards are chosen, since the buttons are looked
        // up inside DeliveryCard widgets; the 50 ms lets the layout rebuild.
        page->body()->tabs()->open(DeliveryRoute::orders);
        // Detailed cards, as the layout choice would ask.
        emit page->body()->ordersPage()->compactChosen(false);
        spinFor(50);
        return *page;
    }

    static bool settled(DeliveryPage& page) {
        const DeliveryControllerState& state = page.controller()->state();
        return spinUntil([&] { return state.refreshedAt && !state.busy && !state.invalidated; }, 30000);
    }

    // Reads the controller's state as last refreshed, not the backend; returns an empty Record
    // when the order is absent.
    static Record rowOf(DeliveryPage& page, const QString& deliveryId) {
        for (const Record& row : page.controller()->state().deliveries)
            if (textOf(row, u"delivery_id") == deliveryId)
                return row;
        return {};
    }

    // Returns null when the orders page has no widget for the order, or when that widget is not a
    // DeliveryCard.
    static DeliveryCard* cardOf(DeliveryPage& page, const QString& deliveryId) {
        return qobject_cast<DeliveryCard*>(page.body()->ordersPage()->orderWidget(deliveryId));
    }

    // Actions are found by object name, such as "take-delivery"; returns null when the card does
    // not offer that action at the moment.
    static DeliveryButton* buttonOf(DeliveryPage& page, const QString& deliveryId, const QString& key) {
        DeliveryCard* card = cardOf(page, deliveryId);
        return card ? card->findChild<DeliveryButton*>(key) : nullptr;
    }

    // Presses the button of the order's card and answers the dialog that opens (null when none did).
    template <typename Dialog>
    static Dialog* press(DeliveryPage& page, const QString& deliveryId, const QString& key) {
        // A refresh running at that moment disables the actions for its duration.
        spinUntil(
            [&] {
                // Waits up to 20 s for the button to exist and be enabled. A missing or disabled
                // button then counts as a failure and returns null without a click.
                DeliveryButton* button = buttonOf(page, deliveryId, key);
                return button && button->isEnabled();
            },
            20000);
        DeliveryButton* button = buttonOf(page, deliveryId, key);
        EXPECT_TRUE(button && button->isEnabled()) << key.toStdString();
        if (!button || !button->isEnabled())
            return nullptr;
        button->click();
        Navigator* navigator = Navigator::rootOf(&page);
        // Waits up to 5 s for a dialog. The cast gives null both when none opened and when the
        // dialog is of another type, so callers assert on the result.
        spinUntil([&] { return navigator->topDialog() != nullptr; }, 5000);
        return qobject_cast<Dialog*>(navigator->topDialog());
    }

    // Presses the one confirm button of the order's "À confirmer" box, labelled `label`, and answers the
    // dialog that opens (null when none did).
    template <typename Dialog>
    static Dialog* confirmFromBox(DeliveryPage& page, const QString& deliveryId, const QString& label) {
        DeliveryCard* card = cardOf(page, deliveryId);
        EXPECT_NE(card, nullptr);
        // Exactly one button is required; with none or several, there is no way to know which one
        // to press.
        if (!card || card->confirmations()->buttons().size() != 1) {
            ADD_FAILURE() << "no single confirm button";
            return nullptr;
        }
        DeliveryButton* button = card->confirmations()->buttons().first();
        EXPECT_EQ(button->text(), label);
        // A refresh running at that moment disables the actions for its duration.
        if (!spinUntil([&] { return button->isEnabled(); }, 20000))
            return nullptr;
        button->click();
        Navigator* navigator = Navigator::rootOf(&page);
        spinUntil([&] { return navigator->topDialog() != nullptr; }, 5000);
        return qobject_cast<Dialog*>(navigator->topDialog());
    }

    // Gives the operation dialog its reason and confirms it; false when no dialog opened.
    static bool answer(DeliveryOperationDialog* dialog, const QString& reason) {
        // A null dialog is reported as false. True only means that confirm was pressed; callers
        // check the outcome through after.
        if (!dialog)
            return false;
        dialog->reasonField()->field()->setText(reason);
        dialog->confirmButton()->click();
        return true;
    }

    // Waits until the page's controller wrote and read again, then until `done` holds.
    static bool after(DeliveryPage& page, const std::function<bool()>& done) {
        // Both conditions must hold at the same poll, so a predicate that is already true while a
        // write is still running does not end the wait early; the wait lasts 30 s at most.
        return spinUntil([&] { return !page.controller()->state().busy && done(); }, 30000);
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    std::vector<std::unique_ptr<Navigator>> windows;
    QHash<QString, QString> emails;
    QHash<QString, QString> memberships;
    IntegrationShop shop;
};

} // namespace

TEST_F(OrderOperationsScreensIntegrationTest, ACourierTakesAnOrderAndAColleagueSeesItGo) {
    const QString order = shop.addOrder(backend, u"OPS-1"_s);
    const QString jean = addCourier(u"Jean"_s);
    const QString aicha = addCourier(u"Aicha"_s);
    DeliveryPage& jeanPage = openPage(jean);
    DeliveryPage& aichaPage = openPage(aicha);
    // A planned order and two couriers, each with an open page that shows the take button.
    ASSERT_NE(buttonOf(aichaPage, order, u"take-delivery"_s), nullptr);

    auto* dialog = press<DeliveryOperationDialog>(jeanPage, order, u"take-delivery"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), u"Confirmer la prise physique"_s);
    dialog->confirmButton()->click();
    // An empty justification is refused inside the dialog, without any write.
    EXPECT_EQ(dialog->error(), u"Une justification est requise."_s);
    // "Confirm with my name" signs and confirms at once.
    ASSERT_NE(dialog->reasonField()->nameChip(), nullptr);
    dialog->reasonField()->nameChip()->click();

    ASSERT_TRUE(after(jeanPage, [&] { return textOf(rowOf(jeanPage, order), u"status") == u"in_transit"; }));
    const Record row = rowOf(jeanPage, order);
    // Revision 2 after the single claim on a fresh order.
    EXPECT_EQ(row.value(u"revision").toInteger(), 2);
    EXPECT_TRUE(isTrue(row, u"has_custody"));
    // Custody now lets this courier declare the delivery.
    EXPECT_NE(buttonOf(jeanPage, order, u"declare-delivery"_s), nullptr);
    // The colleague's page follows through the realtime notice.
    EXPECT_TRUE(spinUntil([&] { return buttonOf(aichaPage, order, u"take-delivery"_s) == nullptr; }, 20000));
}

TEST_F(OrderOperationsScreensIntegrationTest, AnOrderChangedWhileTheDialogIsOpenIsRefused) {
    const QString order = shop.addOrder(backend, u"OPS-2"_s);
    const QString jean = addCourier(u"Jean"_s);
    DeliveryPage& page = openPage(jean);
    // The dialog opens while the card shows revision 1.
    auto* dialog = press<DeliveryOperationDialog>(page, order, u"take-delivery"_s);
    ASSERT_NE(dialog, nullptr);

    // Someone changes the order meanwhile, and the page reads it again (the card now shows revision 2).
    backend.sql(u"select trevando_test.touch($1::uuid)"_s, {order});
    // The touch has raised the revision to 2 behind the dialog, and this explicit refresh puts it
    // on the card.
    page.controller()->refresh();
    ASSERT_TRUE(after(page, [&] { return rowOf(page, order).value(u"revision").toInteger() == 2; }));
    ASSERT_EQ(Navigator::rootOf(&page)->topDialog(), dialog) << "the dialog stays open";

    dialog->reasonField()->field()->setText(u"Reçue au dépôt"_s);
    // The claim still carries revision 1, so the backend refuses it.
    dialog->confirmButton()->click();
    // The claim carried the revision the user acted on.
    ASSERT_TRUE(after(page, [&] { return page.controller()->state().message.has_value(); }));
    EXPECT_EQ(*page.controller()->state().message,
              u"Opération refusée ou modifiée par un autre utilisateur. Actualisez puis vérifiez."_s);
    // The refused write leaves nothing pending and no claim event in the database.
    EXPECT_FALSE(page.controller()->state().pendingMutation.has_value());
    EXPECT_EQ(backend.sqlValue(u"select count(*) from ardisto.delivery_events where delivery_id = $1::uuid"
                               " and kind = 'claim'"_s,
                               {order}),
              u"0"_s);
}

TEST_F(OrderOperationsScreensIntegrationTest, PartialDeliveryConfirmedByTheManagerThenCash) {
    const QString order = shop.addOrder(backend, u"OPS-3"_s);
    const QString jean = addCourier(u"Jean"_s);
    const QString samuel = addManager(u"Samuel"_s);
    DeliveryPage& jeanPage = openPage(jean);
    // Taking the order gives the courier custody, which brings the partial-delivery action.
    ASSERT_TRUE(answer(press<DeliveryOperationDialog>(jeanPage, order, u"take-delivery"_s), u"Reçue"_s));
    ASSERT_TRUE(after(jeanPage, [&] { return buttonOf(jeanPage, order, u"partial-delivery"_s) != nullptr; }));

    // 1 of the 2 "Article" now, none of the "Autre".
    auto* quantities = press<DeliveryQuantityDialog>(jeanPage, order, u"partial-delivery"_s);
    ASSERT_NE(quantities, nullptr);
    // One field per order line, in addOrder's order: "Article" at 2, then "Autre" at 1.
    ASSERT_EQ(quantities->quantityFields().size(), 2);
    EXPECT_EQ(quantities->quantityFields()[0]->text(), u"2"_s);
    quantities->quantityFields()[0]->setText(u"1"_s);
    quantities->quantityFields()[1]->setText(u"0"_s);
    quantities->proofField()->setText(u"BL-17"_s);
    quantities->reasonField()->field()->setText(u"Client absent pour le reste"_s);
    // Declares 1 × 1 000 XAF of "Article" and nothing of "Autre", with a proof number and a
    // reason.
    quantities->confirmButton()->click();
    ASSERT_TRUE(
        after(jeanPage, [&] { return textOf(rowOf(jeanPage, order), u"status") == u"partially_delivered"; }));
    // His own declaration waits for someone else.
    DeliveryCard* jeanCard = cardOf(jeanPage, order);
    ASSERT_NE(jeanCard, nullptr);
    // The courier's own declaration shows as waiting on the manager rather than as one to confirm.
    EXPECT_TRUE(jeanCard->confirmations()->isVisible());
    EXPECT_EQ(jeanCard->confirmations()->titleLabel()->text(), u"En attente du gestionnaire"_s);

    DeliveryPage& samuelPage = openPage(samuel);
    DeliveryCard* samuelCard = cardOf(samuelPage, order);
    ASSERT_NE(samuelCard, nullptr);
    // The manager sees the same declaration as one to confirm.
    EXPECT_EQ(samuelCard->confirmations()->titleLabel()->text(), u"À confirmer"_s);
    auto* confirmation =
        confirmFromBox<DeliveryConfirmationDialog>(samuelPage, order, u"Confirmer la livraison"_s);
    ASSERT_NE(confirmation, nullptr);
    ASSERT_EQ(confirmation->quantityFields().size(), 2);
    // The manager confirms the same quantities that were declared.
    confirmation->quantityFields()[0]->setText(u"1"_s);
    confirmation->quantityFields()[1]->setText(u"0"_s);
    confirmation->reasonField()->field()->setText(u"Vu le bon"_s);
    confirmation->confirmButton()->click();
    ASSERT_TRUE(after(samuelPage, [&] { return !cardOf(samuelPage, order)->confirmations()->isVisible(); }));

    // Jean declares the cash he holds: 1 000 XAF, no decimals in this currency.
    ASSERT_TRUE(
        after(jeanPage, [&] { return buttonOf(jeanPage, order, u"declare-cash-deposit"_s) != nullptr; }));
    auto* cash = press<DeliveryOperationDialog>(jeanPage, order, u"declare-cash-deposit"_s);
    ASSERT_NE(cash, nullptr);
    // "1000,5" has a decimal that XAF does not allow, so the dialog refuses it before any write.
    cash->amountField()->setText(u"1000,5"_s);
    cash->reasonField()->field()->setText(u"Espèces du client"_s);
    cash->confirmButton()->click();
    EXPECT_EQ(cash->error(), u"Vérifiez le montant ou la quantité et sa précision."_s);
    // 1 000 XAF matches the one "Article" delivered.
    cash->amountField()->setText(u"1000"_s);
    cash->confirmButton()->click();
    ASSERT_TRUE(after(jeanPage, [&] {
        // Checked in the database: exactly one cash_declared event for the order.
        return backend.sqlValue(u"select count(*) from ardisto.delivery_events where delivery_id = $1::uuid"
                                " and kind = 'cash_declared'"_s,
                                {order}) == u"1"_s;
    }));
}

TEST_F(OrderOperationsScreensIntegrationTest, AManagerReassignsFromTheRosterAndTheCourierReleases) {
    const QString order = shop.addOrder(backend, u"OPS-4"_s);
    const QString jean = addCourier(u"Jean"_s);
    const QString aicha = addCourier(u"Aicha"_s);
    const QString samuel = addManager(u"Samuel"_s);
    // The order is assigned to the second courier directly in the database, without going through
    // the screens.
    backend.sql(
        u"update ardisto.deliveries set courier_member_id = $2::uuid, status = 'assigned' where id = $1::uuid"_s,
        {order, memberships.value(aicha)});

    DeliveryPage& samuelPage = openPage(samuel);
    auto* dialog = press<DeliveryReassignDialog>(samuelPage, order, u"reassign-delivery"_s);
    ASSERT_NE(dialog, nullptr);
    // The roster loads after the dialog opens.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isLoading(); }, 20000));
    const QList<GlassDropdownEntry> entries = dialog->courierField()->entries();
    // Two entries, the shop's two couriers.
    ASSERT_EQ(entries.size(), 2);
    for (const GlassDropdownEntry& entry : entries) {
        // The current courier cannot be chosen again.
        EXPECT_EQ(entry.enabled, entry.value.toString() != memberships.value(aicha))
            << entry.text.toStdString();
    }
    // The new courier is chosen by membership id.
    dialog->courierField()->setValue(memberships.value(jean));
    dialog->justificationField()->setText(u"Aïcha est malade"_s);
    dialog->confirmButton()->click();
    // The row on the manager's page now names the first courier's membership.
    ASSERT_TRUE(after(samuelPage, [&] {
        return textOf(rowOf(samuelPage, order), u"courier_member_id") == memberships.value(jean);
    }));

    DeliveryPage& jeanPage = openPage(jean);
    auto* release = press<DeliveryOperationDialog>(jeanPage, order, u"release-delivery"_s);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->titleLabel()->text(), u"Lever l’attribution"_s);
    // The dialog and the card's button use different wordings for the same release.
    EXPECT_EQ(buttonOf(jeanPage, order, u"release-delivery"_s)->text(), u"Rendre la commande"_s);
    release->reasonField()->field()->setText(u"Trop loin"_s);
    release->confirmButton()->click();
    // Releasing clears the courier from the row.
    ASSERT_TRUE(after(jeanPage, [&] { return rowOf(jeanPage, order).value(u"courier_member_id").isNull(); }));
}

TEST_F(OrderOperationsScreensIntegrationTest, ADeferralConfirmedHoldsTheDeliveryUntilResumed) {
    const QString order = shop.addOrder(backend, u"OPS-5"_s);
    const QString jean = addCourier(u"Jean"_s);
    const QString samuel = addManager(u"Samuel"_s);
    DeliveryPage& jeanPage = openPage(jean);
    ASSERT_TRUE(answer(press<DeliveryOperationDialog>(jeanPage, order, u"take-delivery"_s), u"Reçue"_s));
    // The defer action appears once the courier has custody.
    ASSERT_TRUE(after(jeanPage, [&] { return buttonOf(jeanPage, order, u"defer-delivery"_s) != nullptr; }));
    ASSERT_TRUE(
        answer(press<DeliveryOperationDialog>(jeanPage, order, u"defer-delivery"_s), u"Client en voyage"_s));
    // The deferral waits in the confirmation box until the manager confirms it.
    ASSERT_TRUE(after(jeanPage, [&] {
        DeliveryCard* card = cardOf(jeanPage, order);
        return card && card->confirmations()->isVisible();
    }));

    DeliveryPage& samuelPage = openPage(samuel);
    auto* confirm = confirmFromBox<DeliveryOperationDialog>(samuelPage, order, u"Confirmer le report"_s);
    ASSERT_NE(confirm, nullptr);
    confirm->reasonField()->field()->setText(u"D’accord"_s);
    confirm->confirmButton()->click();
    // Once confirmed, the delivery is on hold.
    ASSERT_TRUE(after(samuelPage, [&] { return isTrue(rowOf(samuelPage, order), u"is_on_hold"); }));

    // Jean's page follows: declaring the delivery waits, declaring a failure does not.
    jeanPage.controller()->refresh();
    ASSERT_TRUE(after(jeanPage, [&] { return isTrue(rowOf(jeanPage, order), u"is_on_hold"); }));
    // Being on hold disables declaring a delivery but leaves declaring a failure available.
    EXPECT_FALSE(buttonOf(jeanPage, order, u"declare-delivery"_s)->isEnabled());
    EXPECT_TRUE(buttonOf(jeanPage, order, u"failed-delivery"_s)->isEnabled());

    ASSERT_TRUE(
        answer(press<DeliveryOperationDialog>(samuelPage, order, u"resume-delivery"_s), u"Client rentré"_s));
    ASSERT_TRUE(after(samuelPage, [&] { return !isTrue(rowOf(samuelPage, order), u"is_on_hold"); }));
    // After the manager resumes, the courier's page is refreshed again so the enabled declare
    // button can be read.
    jeanPage.controller()->refresh();
    EXPECT_TRUE(
        after(jeanPage, [&] { return buttonOf(jeanPage, order, u"declare-delivery"_s)->isEnabled(); }));
}

TEST_F(OrderOperationsScreensIntegrationTest, AFailedDeliveryIsCancelledAndAReturnConfirmedSellable) {
    const QString order = shop.addOrder(backend, u"OPS-6"_s);
    const QString jean = addCourier(u"Jean"_s);
    const QString samuel = addManager(u"Samuel"_s);
    DeliveryPage& jeanPage = openPage(jean);
    ASSERT_TRUE(answer(press<DeliveryOperationDialog>(jeanPage, order, u"take-delivery"_s), u"Reçue"_s));
    ASSERT_TRUE(after(jeanPage, [&] { return buttonOf(jeanPage, order, u"failed-delivery"_s) != nullptr; }));
    ASSERT_TRUE(answer(press<DeliveryOperationDialog>(jeanPage, order, u"failed-delivery"_s),
                       u"Adresse introuvable"_s));
    // The delivery is failed first, and only then cancelled.
    ASSERT_TRUE(after(jeanPage, [&] { return textOf(rowOf(jeanPage, order), u"status") == u"failed"; }));
    ASSERT_TRUE(answer(press<DeliveryOperationDialog>(jeanPage, order, u"cancel-delivery"_s),
                       u"Client injoignable"_s));
    ASSERT_TRUE(after(jeanPage, [&] { return textOf(rowOf(jeanPage, order), u"status") == u"cancelled"; }));

    // One "Article" of the two comes back.
    auto* back = press<DeliveryOperationDialog>(jeanPage, order, u"declare-return"_s);
    ASSERT_NE(back, nullptr);
    // The first product the dropdown offers, with 1 unit coming back.
    back->productField()->setValue(back->productField()->entries().first().value);
    back->amountField()->setText(u"1"_s);
    ASSERT_TRUE(answer(back, u"Rapporté au dépôt"_s));
    // The declared return waits in the confirmation box for the manager.
    ASSERT_TRUE(after(jeanPage, [&] {
        DeliveryCard* card = cardOf(jeanPage, order);
        return card && card->confirmations()->isVisible();
    }));

    DeliveryPage& samuelPage = openPage(samuel);
    auto* received = confirmFromBox<DeliveryOperationDialog>(samuelPage, order, u"Confirmer le retour"_s);
    ASSERT_NE(received, nullptr);
    ASSERT_NE(received->conditionField(), nullptr);
    // The manager states the condition and the quantity received.
    received->conditionField()->setValue(u"sellable"_s);
    received->amountField()->setText(u"1"_s);
    ASSERT_TRUE(answer(received, u"Emballage intact"_s));
    // Confirmed: the box leaves the card, and the article is back as sellable.
    ASSERT_TRUE(after(samuelPage, [&] { return !cardOf(samuelPage, order)->confirmations()->isVisible(); }));
    // The event's payload records the sellable condition, exactly once.
    EXPECT_EQ(backend.sqlValue(u"select count(*) from ardisto.delivery_events where delivery_id = $1::uuid"
                               " and kind = 'return_received' and payload ->> 'condition' = 'sellable'"_s,
                               {order}),
              u"1"_s);
}
