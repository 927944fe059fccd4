// The order feed as the server pages and derives it, against the application's own rules: every order comes
// exactly once in pages of 50, and the workflow status and pending-confirmation flag the server sends are
// what deliveryWorkflowStatus and pendingDeliveryDeclarations derive from the same row's raw keys.
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "domain/orders/delivery_declarations.h"
#include "domain/orders/delivery_rules.h"
#include "domain/records/record.h"
#include "integration_shop.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QSet>
#include <gmock/gmock.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// The number of rows per feed page the server is expected to send. Any shorter read ends paging.
constexpr qsizetype kPageSize = 50;

// One order per state the workflow knows, each reached through the same mutations as in real use:
// s store, o owner (manages and confirms), c courier user, m its membership.
constexpr auto kOrdersInEveryState = R"SQL(
do $$
declare
  s uuid := '%1'; u_o uuid := '%2'; u_c uuid := '%3'; m_c uuid := '%4';
  t timestamptz := ardisto.trevando_now() - interval '3 hours';
  st interval := interval '10 seconds';
  v timestamptz; d uuid; e uuid; e2 uuid; l1 uuid; l2 uuid;
begin
  for n in 1..22 loop
    v := t + n * interval '2 minutes';
    d := ardisto.create_delivery(s, 'ORD-EV-' || n, 'EV-' || lpad(n::text, 3, '0'), 'XAF',
           jsonb_build_array(trevando_seed.line('Article', 2, 1000), trevando_seed.line('Autre', 1, 500)),
           case when n = 20 then 300 else 0 end, v, '{"name": "Client Essai", "phone": "+237 600"}',
           '{"street_line": "Rue Essai", "city": "Douala", "country_code": "CM"}');
    select id into l1 from ardisto.delivery_lines where delivery_id = d and position = 1;
    select id into l2 from ardisto.delivery_lines where delivery_id = d and position = 2;
    if n not in (1, 2, 10, 15, 16, 17, 20) then
      perform trevando_seed.op(u_c, 'trevando_claim_v1', d, '{}', v + st);
    end if;
    case n
    when 1 then null;                                              -- planned
    when 2 then                                                    -- reserved for the courier
      perform trevando_seed.op(u_o, 'trevando_reassign_v1', d,
                               jsonb_build_object('m', m_c, 'reason', 'Tournée'), v + st);
    when 3 then null;                                              -- in transit
    when 4 then                                                    -- deferral awaiting confirmation
      perform trevando_seed.cmd(u_c, d, 'defer', '{}', 'Client absent', v + 2 * st);
    when 5, 21 then                                                -- on hold; 21 resumed afterwards
      e := trevando_seed.cmd(u_c, d, 'defer', '{}', 'Client en voyage', v + 2 * st);
      perform trevando_seed.op(u_o, 'trevando_hold_v1', d,
        jsonb_build_object('kind', 'defer_confirmed', 'declaration', e, 'until_at', null, 'reason', 'Accord'),
        v + 3 * st);
      if n = 21 then
        perform trevando_seed.op(u_o, 'trevando_hold_v1', d,
          jsonb_build_object('kind', 'resume', 'declaration', null, 'until_at', null, 'reason', 'Reprise'),
          v + 4 * st);
      end if;
    when 6, 7, 18 then                                             -- partial delivery
      e := trevando_seed.cmd(u_c, d, 'status', jsonb_build_object('status', 'partially_delivered',
             'proof', 'Bon signé', 'lines', jsonb_build_array(
               jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 2000),
               jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 0))),
             'Un article refusé', v + 2 * st);
      if n = 7 then                                                -- confirmed below the declaration
        perform trevando_seed.cmd(u_o, d, 'delivery_confirmed', jsonb_build_object('declaration_id', e,
                  'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 1000))),
                  'Contrôle', v + 3 * st);
      elsif n = 18 then                                            -- the rest comes back: settled, deposited
        e2 := trevando_seed.cmd(u_c, d, 'return_declared',
                jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 1000), 'Retour', v + 3 * st);
        perform trevando_seed.cmd(u_o, d, 'return_received', jsonb_build_object('declaration_id', e2,
                  'quantity_milliunits', 1000, 'condition', 'sellable'), 'Reçu', v + 4 * st);
        perform trevando_seed.confirm_all(u_o, d, e, 'Contrôle', v + 5 * st);
        e2 := trevando_seed.cash(u_c, d, 2000, v + 6 * st);
        perform trevando_seed.receive(u_o, d, e2, 2000, 'Dépôt', v + 7 * st);
      end if;
    when 8 then                                                    -- delivered, not confirmed
      perform trevando_seed.deliver_all(u_c, d, v + 2 * st);
    when 9, 11 then                                                -- confirmed; 9 cash partly in, 11 cash short
      e := trevando_seed.deliver_all(u_c, d, v + 2 * st);
      perform trevando_seed.confirm_all(u_o, d, e, 'Contrôle', v + 3 * st);
      e2 := trevando_seed.cash(u_c, d, case when n = 9 then 2500 else 1000 end, v + 4 * st);
      perform trevando_seed.receive(u_o, d, e2, 1000, 'Dépôt', v + 5 * st);
    when 10, 20 then                                               -- deposited; 20 with a fee
      perform trevando_seed.deposited(u_c, u_o, u_o, d, v + st, st);
    when 12, 13, 14 then                                           -- failed; 13, 14 cancelled with returns
      perform trevando_seed.cmd(u_c, d, 'status', '{"status": "failed"}', 'Client injoignable', v + 2 * st);
      if n > 12 then
        perform trevando_seed.cmd(u_c, d, 'status', '{"status": "cancelled"}', 'Annulée', v + 3 * st);
        e := trevando_seed.cmd(u_c, d, 'return_declared',
               jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 2000), 'Retour', v + 4 * st);
      end if;
      if n = 14 then
        e2 := trevando_seed.cmd(u_c, d, 'return_declared',
                jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 1000), 'Retour', v + 5 * st);
        perform trevando_seed.cmd(u_o, d, 'return_received', jsonb_build_object('declaration_id', e,
                  'quantity_milliunits', 2000, 'condition', 'sellable'), 'Reçu', v + 6 * st);
        perform trevando_seed.cmd(u_o, d, 'return_received', jsonb_build_object('declaration_id', e2,
                  'quantity_milliunits', 1000, 'condition', 'damaged'), 'Reçu', v + 7 * st);
      end if;
    when 15 then                                                   -- cancelled at the depot
      perform trevando_seed.op(u_o, 'trevando_cancel_at_depot_v1', d, '{"reason": "Rupture"}', v + st);
    when 16 then                                                   -- voided invoice
      update ardisto.deliveries set invoice_voided = true, revision = revision + 1 where id = d;
    when 17 then                                                   -- products to bind to stock first
      update ardisto.deliveries set stock_binding_required = true where id = d;
    when 19 then                                                   -- released back to the depot
      perform trevando_seed.op(u_c, 'trevando_release_v1', d, '{"reason": "Erreur de prise"}', v + 2 * st);
    when 22 then                                                   -- partial confirmed, then the rest declared
      e := trevando_seed.cmd(u_c, d, 'status', jsonb_build_object('status', 'partially_delivered',
             'proof', 'Bon signé', 'lines', jsonb_build_array(
               jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 1000))),
             'Livraison en deux fois', v + 2 * st);
      perform trevando_seed.cmd(u_o, d, 'delivery_confirmed', jsonb_build_object('declaration_id', e,
                'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 1000))),
                'Contrôle', v + 3 * st);
      perform trevando_seed.deliver_all(u_c, d, v + 4 * st);
    end case;
  end loop;
end $$
)SQL";

// Reads the feed the way the application does and compares each row with the application's own
// derivation rules.
class DeliveryFeedIntegrationTest : public ::testing::Test {
protected:
    // A client signed in as the user, through the program's own backend client.
    std::unique_ptr<BackendClient> signedIn(const QString& email) {
        // Each client has its own in-memory secret store. All of them sign in with the fixture's
        // demo password, including the integration shop's owner.
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        auto client = std::make_unique<BackendClient>(&http, options);
        EXPECT_TRUE(succeeded(
            run(client->initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        // The sign-in result itself is not inspected. The check is that a session exists
        // afterwards, and the email is printed on failure.
        valueOf(run(client->auth().signInWithPassword(email, backend.demoPassword())));
        EXPECT_TRUE(client->auth().currentSession()) << email.toStdString();
        return client;
    }

    // Every page of the shop's feed, read as the client does: after the last row of each full page.
    QList<QJsonArray> pages(BackendClient& client, const QString& workspace, const QString& store) {
        // Starts with after_id null for the first page and stops after 100 reads at most. For
        // example, 150 orders give reads of 50, 50, 50 and 0 rows, four pages in all, while 120
        // orders give 50, 50 and 20, three pages.
        QList<QJsonArray> read;
        QJsonValue after;
        for (int guard = 0; guard < 100; ++guard) {
            const QJsonObject args{{u"w"_s, workspace}, {u"s"_s, store}, {u"after_id"_s, after}};
            // A reply that is not an array fails the check but is still appended as an empty
            // array, and being short it ends the loop.
            const QJsonValue page = valueOf(run(client.rpc(u"trevando_feed_v2"_s, args, u"ardisto"_s)));
            EXPECT_TRUE(page.isArray());
            read.append(page.toArray());
            // A short page, including an empty one, is the last. A full page may have more after
            // it, so another read follows.
            if (page.toArray().size() < kPageSize)
                break;
            // The cursor is the last row's delivery_id, and the next read continues after it.
            after = page.toArray().last().toObject().value(u"delivery_id"_s);
        }
        return read;
    }

    // Returns all delivery ids in read order, with duplicates kept so the callers can detect them.
    static QStringList idsOf(const QList<QJsonArray>& pages) {
        QStringList ids;
        for (const QJsonArray& page : pages) {
            for (const QJsonValue& row : page)
                ids.append(row.toObject().value(u"delivery_id"_s).toString());
        }
        return ids;
    }

    // The server's derived values against the application's rules applied to the row's raw keys.
    static void expectSameDerivation(const Record& row) {
        // The invoice number is printed with each failure to identify the order.
        const std::string order = textOf(row, u"invoice_number").toStdString();
        ASSERT_TRUE(row.value(u"workflow_status"_s).isString()) << order;
        // workflow_status is removed before deriving, so deliveryWorkflowStatus works only from
        // the raw keys and cannot echo the server's value.
        Record raw = row;
        raw.remove(u"workflow_status"_s);
        EXPECT_EQ(textOf(row, u"workflow_status"), deliveryWorkflowStatus(raw)) << order;
        // The flag must be true exactly when at least one pending declaration has kind status.
        // Other pending kinds do not set it.
        bool statusPending = false;
        for (const Record& declaration : pendingDeliveryDeclarations(row))
            statusPending = statusPending || textOf(declaration, u"kind") == u"status"_s;
        EXPECT_EQ(isTrue(row, u"delivery_confirmation_pending"), statusPending) << order;
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
};

// The demo shops, read by their owner (every financial figure is sent).
TEST_F(DeliveryFeedIntegrationTest, DemoShopsPageOnceAndDeriveAsTheApplication) {
    const QString owner = u"clarisse.owner@example.test"_s;
    std::unique_ptr<BackendClient> client = signedIn(owner);
    // The owner's scopes come straight from the context RPC in the ardisto schema, and there must
    // be at least three of them.
    const QJsonArray scopes = valueOf(run(client->rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s))).toArray();
    ASSERT_GE(scopes.size(), 3);
    qsizetype rows = 0;
    for (const QJsonValue& value : scopes) {
        const QJsonObject scope = value.toObject();
        // The ASSERT stops at the first scope that does not grant financial figures.
        ASSERT_EQ(scope.value(u"can_view_financial"_s), QJsonValue(true));
        const QString store = textOf(scope, u"store_id");
        SCOPED_TRACE(textOf(scope, u"store_name").toStdString());
        // Other suites may add orders meanwhile: those read before must all come, and only once.
        const QList<QStringList> before =
            backend.sql(u"select id from ardisto.deliveries where store_id = $1::uuid"_s, {store});
        // The feed is read after the database snapshot, so every id in that snapshot should be in
        // it.
        const QList<QJsonArray> read = pages(*client, textOf(scope, u"workspace_id"), store);
        const QStringList ids = idsOf(read);
        // If the set of ids has the same size as the list, no id came twice.
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << "an order came twice";
        // Each order in the snapshot must appear somewhere in the pages.
        for (const QStringList& row : before)
            EXPECT_TRUE(ids.contains(row.first())) << "missing " << row.first().toStdString();
        // Every page except the last must be full, and the last may be short or empty.
        for (qsizetype i = 0; i + 1 < read.size(); ++i)
            EXPECT_EQ(read[i].size(), kPageSize) << "only the last page may be short";
        for (const QJsonArray& page : read) {
            for (const QJsonValue& row : page)
                expectSameDerivation(row.toObject());
        }
        // rows counts the orders read across all the shops, and the demo seed must give at least
        // 40.
        rows += ids.size();
    }
    EXPECT_GE(rows, 40);
}

// A shop of its own with an order in every state plus generated ones, 150 in all: three full pages and an
// empty read, newest first, every order once, every derivation alike, and all seven workflow statuses met.
TEST_F(DeliveryFeedIntegrationTest, OrdersInEveryStatePageOnceAndDeriveAsTheApplication) {
    // A new shop and courier exist for this test alone, so its order count is known exactly.
    const IntegrationShop shop = IntegrationShop::create(backend, u"Intégration flux"_s);
    const QString courierEmail = uniqueEmail(u"livreur"_s);
    const QString courier = IntegrationShop::createUser(backend, courierEmail, u"Lucien"_s, u"Livreur"_s);
    const QString membership = shop.addCourier(backend, courier, courierEmail, u"Lucien Livreur"_s);
    // The four placeholders in the SQL are filled with the store, owner, courier user and
    // membership, in that order. The script adds 22 orders.
    backend.sql(QString::fromUtf8(kOrdersInEveryState).arg(shop.store, shop.ownerId, courier, membership));
    // The bulk route adds 128 more orders with events. 22 + 128 = 150 orders, which is three full
    // pages of 50.
    const BackendFixture::Reply bulk =
        backend.admin(u"/test/v1/call/bulk_orders"_s,
                      {{u"p_store"_s, shop.store}, {u"p_count"_s, 128}, {u"p_with_events"_s, true}});
    ASSERT_EQ(bulk.status, 200) << bulk.body.constData();

    // The feed is read as the shop's owner.
    std::unique_ptr<BackendClient> client = signedIn(shop.ownerEmail);
    const QList<QJsonArray> read = pages(*client, shop.workspace, shop.store);
    // 150 rows give three full pages, then an empty fourth read that ends paging.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0].size(), kPageSize);
    EXPECT_EQ(read[1].size(), kPageSize);
    EXPECT_EQ(read[2].size(), kPageSize);
    EXPECT_TRUE(read[3].isEmpty());

    // The expected order is taken from the database: newest first, with id breaking ties between
    // equal creation times.
    QStringList expected;
    for (
        const QStringList& row : backend.sql(
            u"select id from ardisto.deliveries where store_id = $1::uuid order by created_at desc, id desc"_s,
            {shop.store}))
        expected.append(row.first());
    // Comparing the full lists checks order, completeness and uniqueness at once.
    EXPECT_EQ(idsOf(read), expected);

    // Every row's derivation is checked and its workflow status collected. Together the orders
    // must produce exactly these seven statuses and no other.
    QSet<QString> statuses;
    for (const QJsonArray& page : read) {
        for (const QJsonValue& value : page) {
            const Record row = value.toObject();
            expectSameDerivation(row);
            statuses.insert(textOf(row, u"workflow_status"));
        }
    }
    EXPECT_EQ(statuses, QSet<QString>({u"planned"_s, u"assigned"_s, u"partially_delivered"_s, u"delivered"_s,
                                       u"deposited"_s, u"recovery_pending"_s, u"cancelled"_s}));
}

} // namespace
