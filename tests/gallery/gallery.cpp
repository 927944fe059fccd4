// Renders the application's screens and dialogs with realistic data, in the light and dark themes, at
// 1280 × 720 and 560 px wide, into PNG files, and prints their paths. Run offscreen by scripts/gallery.

#include "application/delivery_controller.h"
#include "application/delivery_invitation_join.h"
#include "application/delivery_map_services.h"
#include "application/delivery_updates_controller.h"
#include "application/delivery_workspace.h"
#include "data/memory_preference_store.h"
#include "domain/links/public_web_address.h"
#include "domain/orders/delivery_workflow_choice.h"
#include "fake_delivery_auth_port.h"
#include "fake_update_system.h"
#include "navigation/delivery_theme_mode.h"
#include "presentation/balance/delivery_date_range_picker.h"
#include "presentation/balance/delivery_period_dialog.h"
#include "presentation/balance/delivery_summary_panel.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/handover/delivery_handover_dialog.h"
#include "presentation/handover/handover_policy_switch.h"
#include "presentation/handover/handover_proof_dialog.h"
#include "presentation/join/invitation_entry_dialog.h"
#include "presentation/join/join_courier_page.h"
#include "presentation/login/login_page.h"
#include "presentation/login/password_recovery_page.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/orders/delivery_actions_bar.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/orders/delivery_choices_dialog.h"
#include "presentation/orders/delivery_list_row.h"
#include "presentation/orders/delivery_operation_dialogs.h"
#include "presentation/orders/delivery_order_feed.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/staff_access_dialog.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/shell/navigator.h"
#include "presentation/startup/startup_recovery_page.h"
#include "presentation/team/delivery_team_panel.h"
#include "presentation/team/delivery_terms_dialog.h"
#include "presentation/team/owner_courier_card.h"
#include "presentation/team/owner_delivery_settings.h"
#include "presentation/theme/delivery_appearance.h"
#include "presentation/theme/delivery_theme.h"
#include "presentation/updates/android_updates_page.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "scripted_delivery_handover.h"
#include "scripted_delivery_repository.h"
#include "scripted_delivery_settings.h"
#include "scripted_http_client.h"
#include "scripted_invitation_rpc.h"
#include "scripted_people.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QThread>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;
using auth_test::FakeAuthPort;
using auth_test::ManualTicker;

namespace {

QString outputDir;
QTextStream out(stdout);

// Runs the event loop for about ms milliseconds, in slices of at most 10 ms with 2 ms sleeps
// between them, so layouts, timers, queued signals and coroutine continuations can finish before a
// grab. It then delivers pending DeferredDelete events, so widgets released with deleteLater are
// gone before the next shot.
void settle(int ms = 60) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The current theme's name in file names.
QString themeName() {
    // Used as the middle part of every file name, so each screen has one file per theme.
    return DeliveryTheme::current().isDark() ? u"dark"_s : u"light"_s;
}

// Settles first, so the grab shows finished layouts and loaded data. The name is name-theme-width:
// the first arg call fills %1 and %2 and the second fills %3. For example, "login" in the dark
// theme on a 1280 px window gives login-dark-1280.png. A failed write is reported on stdout and
// the run continues.
void save(QWidget* window, const QString& name) {
    settle();
    const QString path =
        QDir(outputDir).filePath(u"%1-%2-%3.png"_s.arg(name, themeName()).arg(window->width()));
    if (window->grab().save(path))
        out << path << Qt::endl;
    else
        out << "could not write " << path << Qt::endl;
}

// Builds a financial record whose amounts are integer minor units written as strings, with
// currency EUR. cash_to_deposit is cash minus deposited, floored at zero: cash 38000 and deposited
// 20000 give "18000"; cash 0 and deposited 0 give "0". uncollected_sales is always "0".
Record financial(int planned, int sold, int deposited, int cash, int unsold, int cancelled,
                 bool total = true) {
    Record record{{u"currency_code"_s, u"EUR"_s},
                  {u"planned_minor"_s, QString::number(planned)},
                  {u"confirmed_sales_minor"_s, QString::number(sold)},
                  {u"cash_declared_minor"_s, QString::number(cash)},
                  {u"deposited_minor"_s, QString::number(deposited)},
                  {u"cash_to_deposit_minor"_s, QString::number(cash - deposited > 0 ? cash - deposited : 0)},
                  {u"uncollected_sales_minor"_s, u"0"_s},
                  {u"unsold_minor"_s, QString::number(unsold)},
                  {u"cancelled_minor"_s, QString::number(cancelled)}};
    // When total is true, the invoice total is planned + 500, so 128900 becomes "129400". Callers
    // pass false to leave the key out entirely.
    if (total)
        record.insert(u"invoice_total_minor"_s, QString::number(planned + 500));
    return record;
}

// Turns (label, planned, delivered) triples into order lines. Quantities stay JSON numbers, unlike
// the string amounts in financial().
QJsonArray lines(std::initializer_list<std::tuple<const char16_t*, int, int>> items) {
    QJsonArray array;
    // Line ids restart at l1 on every call, so each order's lines are l1, l2, and so on. The
    // status event in renderOperations refers to l1 in this way.
    int n = 0;
    for (const auto& [label, planned, delivered] : items)
        array.append(Record{{u"order_line_id"_s, u"l%1"_s.arg(++n)},
                            {u"label"_s, QString::fromUtf16(label)},
                            {u"planned_quantity_milliunits"_s, planned},
                            {u"delivered_quantity_milliunits"_s, delivered}});
    return array;
}

// A shop's orders in every state, as couriers and managers see them.
Records demoOrders(bool courierView) {
    // Both timestamps are taken at call time, so relative ages in the screenshots depend on when
    // the gallery runs, not on fixed dates.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // This is 2 h 10 min (7800 s) before now, so d102 shows an older last activity than the other
    // orders.
    const QString earlier = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 600).toString(Qt::ISODate);
    Records rows;
    // Builds the base row shared by every order. order_id drops the first character of the id, so
    // "d101" becomes "CMD-101". Each row starts with no courier and revision 3, and it is
    // claimable only in the courier view.
    const auto order = [&](const QString& id, const QString& invoice, QStringView status) {
        Record row{{u"delivery_id"_s, id},
                   {u"order_id"_s, QString(u"CMD-"_s + id.mid(1))},
                   {u"invoice_number"_s, invoice},
                   {u"revision"_s, 3},
                   {u"status"_s, status.toString()},
                   {u"last_activity_at"_s, now},
                   {u"courier_member_id"_s, QJsonValue::Null},
                   {u"can_claim"_s, courierView}};
        return row;
    };
    // d101 is a planned order with a full recipient, a detailed address with instructions, four
    // untouched lines and a stock binding requirement. It is the order that renderWorkspaces
    // unfolds.
    Record r = order(u"d101"_s, u"FA-2026-0412"_s, u"planned");
    r.insert(u"recipient"_s,
             Record{{u"name"_s, u"Mme Aïssatou Diallo"_s}, {u"phone"_s, u"+33 6 12 34 56 78"_s}});
    r.insert(u"address"_s, Record{{u"street_line"_s, u"12 rue Carnot"_s},
                                  {u"district"_s, u"Croix-Rousse"_s},
                                  {u"city"_s, u"Lyon"_s},
                                  {u"country_code"_s, u"FR"_s},
                                  {u"instructions"_s, u"Code 4821, 3e étage"_s}});
    r.insert(u"lines"_s, lines({{u"Canapé trois places, tissu gris", 1000, 0},
                                {u"Coussins déco (lot de 4)", 2000, 0},
                                {u"Table basse chêne", 1000, 0},
                                {u"Tapis 160 × 230", 1000, 0}}));
    r.insert(u"financial"_s, financial(128900, 0, 0, 0, 0, 0));
    r.insert(u"stock_binding_required"_s, true);
    rows.append(r);

    // d102 is in transit with m-awa. In the courier view it reads as the viewer's own order
    // ("Vous", is_mine), while managers see the courier's name.
    r = order(u"d102"_s, u"FA-2026-0415"_s, u"in_transit");
    r.insert(u"courier_member_id"_s, u"m-awa"_s);
    r.insert(u"courier_name"_s, courierView ? u"Vous"_s : u"Awa Ndiaye"_s);
    r.insert(u"is_mine"_s, courierView);
    r.insert(u"has_custody"_s, true);
    r.insert(u"last_activity_at"_s, earlier);
    r.insert(u"recipient"_s,
             Record{{u"name"_s, u"M. Julien Moreau"_s}, {u"phone"_s, u"+33 7 98 76 54 32"_s}});
    // This address carries only a street and a city, unlike d101's.
    r.insert(u"address"_s, Record{{u"street_line"_s, u"4 place Bellecour"_s}, {u"city"_s, u"Lyon"_s}});
    r.insert(u"lines"_s, lines({{u"Lave-linge 8 kg", 1000, 0}, {u"Kit d’installation", 1000, 0}}));
    r.insert(u"financial"_s, financial(64900, 0, 0, 0, 0, 0));
    rows.append(r);

    // d103 is fully delivered: every line's delivered quantity equals its planned quantity, and
    // sales equal the planned 31250, with no invoice total.
    r = order(u"d103"_s, u"FA-2026-0398"_s, u"delivered");
    r.insert(u"courier_member_id"_s, u"m-karim"_s);
    r.insert(u"courier_name"_s, u"Karim Benali"_s);
    r.insert(u"recipient"_s, Record{{u"name"_s, u"Boulangerie Marchand"_s}});
    r.insert(u"lines"_s, lines({{u"Farine T65, sac de 25 kg", 4000, 4000}, {u"Levure fraîche", 2500, 2500}}));
    r.insert(u"financial"_s, financial(31250, 31250, 0, 31250, 0, 0, false));
    rows.append(r);

    // d104 is partially delivered and on hold. Sales of 38000 plus cancellations of 16000 make up
    // the planned 54000. Of the 38000 declared in cash, 20000 is deposited, so 18000 remains to
    // deposit.
    r = order(u"d104"_s, u"FA-2026-0377"_s, u"partially_delivered");
    r.insert(u"courier_member_id"_s, u"m-karim"_s);
    r.insert(u"courier_name"_s, u"Karim Benali"_s);
    r.insert(u"has_custody"_s, true);
    r.insert(u"is_on_hold"_s, true);
    r.insert(u"lines"_s, lines({{u"Chaises bistrot", 6000, 4000}, {u"Table ronde 90 cm", 1000, 1000}}));
    r.insert(u"financial"_s, financial(54000, 38000, 20000, 38000, 0, 16000));
    rows.append(r);

    // d105's financial record has only a currency and a planned amount, and that amount is the
    // comma-decimal text "12,5" rather than integer minor units.
    r = order(u"d105"_s, u"FA-2026-0360"_s, u"returned");
    r.insert(u"courier_member_id"_s, u"m-awa"_s);
    r.insert(u"courier_name"_s, u"Awa Ndiaye"_s);
    r.insert(u"financial"_s, Record{{u"currency_code"_s, u"EUR"_s}, {u"planned_minor"_s, u"12,5"_s}});
    rows.append(r);

    // d106 has a null invoice number. It keeps its remaining amount and currency at the top level
    // of the row instead of inside a financial record.
    r = order(u"d106"_s, QString(), u"planned");
    r.insert(u"invoice_number"_s, QJsonValue::Null);
    r.insert(u"remaining_minor"_s, u"8990"_s);
    r.insert(u"currency_code"_s, u"EUR"_s);
    rows.append(r);

    // Adds 14 filler orders, which brings the feed to 20 rows. Every third one (n = 0, 3, 6, 9,
    // 12, five in all) is delivered, with a matching delivered quantity and sales; the rest are
    // planned. Amounts grow by 350 per row: n = 13 gives 2000 + 4550 = 6550.
    for (int n = 0; n < 14; ++n) {
        // The ids are zero-padded to two digits: n = 7 gives "d207" and "FA-2026-0507".
        r = order(u"d2%1"_s.arg(n, 2, 10, QChar(u'0')), u"FA-2026-05%1"_s.arg(n, 2, 10, QChar(u'0')),
                  n % 3 == 0 ? u"delivered"_s : u"planned"_s);
        r.insert(u"recipient"_s, Record{{u"name"_s, u"Client %1"_s.arg(n + 1)}});
        r.insert(u"lines"_s, lines({{u"Colis standard", 1000, n % 3 == 0 ? 1000 : 0}}));
        r.insert(u"financial"_s,
                 financial(2000 + n * 350, n % 3 == 0 ? 2000 + n * 350 : 0, 0, 0, 0, 0, false));
        rows.append(r);
    }
    return rows;
}

// Every role shares the same workspace w1 and store s1. Only the permission flags differ. A
// courier can work as courier. A manager can manage and see finances. A supervisor can only
// supervise. An owner has the manager's flags plus can_assign. Any other role string gets no
// flags.
Record scope(const QString& role) {
    Record scope{{u"workspace_id"_s, u"w1"_s},
                 {u"store_id"_s, u"s1"_s},
                 {u"store_name"_s, u"Dépôt Lyon Nord"_s},
                 {u"workspace_name"_s, u"Maison Lemaire"_s}};
    if (role == u"courier")
        scope.insert(u"can_work_as_courier"_s, true);
    if (role == u"manager") {
        scope.insert(u"can_manage"_s, true);
        scope.insert(u"can_view_financial"_s, true);
    }
    if (role == u"supervisor")
        scope.insert(u"can_supervise"_s, true);
    if (role == u"owner") {
        scope.insert(u"can_assign"_s, true);
        scope.insert(u"can_manage"_s, true);
        scope.insert(u"can_view_financial"_s, true);
    }
    return scope;
}

// Invoices that wait to become orders, one per intake step, as a manager sees them above the search.
Records waitingInvoices() {
    // Each waiting invoice becomes a row whose delivery_id is prefixed with "invoice:" (so "i1"
    // becomes "invoice:i1") and whose status is planned. source_type and intake_status mark it as
    // an invoice still being taken in.
    const auto waiting = [](const QString& id, const QString& number, const QString& status) {
        return Record{{u"source_type"_s, u"invoice_waiting"_s},
                      {u"delivery_id"_s, QString(u"invoice:"_s + id)},
                      {u"invoice_number"_s, number},
                      {u"intake_status"_s, status},
                      {u"status"_s, u"planned"_s}};
    };
    // The invoices cover four intake statuses. The destinations vary: i1 has only a city, and i2
    // has a full destination that uses line1 rather than the street_line key used by orders.
    Record cityOnly = waiting(u"i1"_s, u"FA-2026-0431"_s, u"waiting_address"_s);
    cityOnly.insert(u"destination"_s, Record{{u"city"_s, u"Lyon"_s}});
    Record addressed = waiting(u"i2"_s, u"FA-2026-0432"_s, u"waiting_configuration"_s);
    addressed.insert(
        u"destination"_s,
        Record{{u"line1"_s, u"14 rue Garibaldi"_s}, {u"district"_s, u"Part-Dieu"_s}, {u"city"_s, u"Lyon"_s}});
    // The last invoice has its number replaced by JSON null, not an empty string.
    Record unnumbered = waiting(u"i4"_s, QString(), u"waiting_review"_s);
    unnumbered.insert(u"invoice_number"_s, QJsonValue::Null);
    // The list is returned in the order i1, i2, i3, i4. i3 is built inline and has no destination
    // at all.
    return {cityOnly, addressed, waiting(u"i3"_s, u"FA-2026-0433"_s, u"waiting_catalog"_s), unnumbered};
}

// The map's outside services for the gallery: synthetic tiles (a graticule, clearly not a map) and an
// address search that places each address at a fixed spot near Lyon.
class GalleryMapClient : public HttpClient {
public:
    // Every request is answered with status 200. Requests to the tiles host get a freshly drawn
    // PNG tile. Every other request is treated as an address search.
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse response;
        response.status = 200;
        if (request.url.host() == u"tiles.gallery") {
            // The tile is 256 × 256 px with grid lines every 32 px, an 8 × 8 grid, and a 2 px
            // border. Adjacent tiles therefore join into a continuous graticule.
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(QColor(232, 236, 228));
            QPainter painter(&image);
            painter.setPen(QColor(196, 204, 212));
            for (int at = 0; at < 256; at += 32) {
                painter.drawLine(at, 0, at, 255);
                painter.drawLine(0, at, 255, at);
            }
            painter.setPen(QPen(QColor(160, 170, 182), 2));
            painter.drawRect(1, 1, 254, 254);
            painter.end();
            // The QBuffer writes straight into response.body, so the PNG bytes become the tile
            // response without a copy step.
            QBuffer buffer(&response.body);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            co_return response;
        }
        // Reads the decoded q parameter and splits it on ", ". If the last part has exactly two
        // characters, it is taken as the country code and the part before it as the city.
        // Otherwise the country defaults to FR and the last part is the city. For example, "12 rue
        // Carnot, Lyon, FR" gives city Lyon and country FR. "4 place Bellecour, Lyon" gives Lyon
        // and the default FR. A query without ", " is its own city.
        const QString query = QUrlQuery(request.url).queryItemValue(u"q"_s, QUrl::FullyDecoded);
        const QStringList parts = query.split(u", "_s);
        const QString country = parts.size() > 1 && parts.last().size() == 2 ? parts.last() : u"FR"_s;
        const QString city =
            parts.size() > 1 && parts.last().size() == 2 ? parts.at(parts.size() - 2) : parts.last();
        // Equal queries give equal hashes, so an address always lands on the same spot. Latitude
        // is 45.74 plus up to 0.0399 (from seed % 400). Longitude is 4.81 plus up to 0.0499 (from
        // seed / 400 % 500). Every result therefore falls within a small box.
        const uint seed = qHash(query);
        const double latitude = 45.74 + (seed % 400) / 10000.0;
        const double longitude = 4.81 + (seed / 400 % 500) / 10000.0;
        // The answer holds a single feature. Its coordinates are in longitude, latitude order,
        // with the parsed city and country as properties.
        response.body =
            QJsonDocument(
                Record{{u"features"_s,
                        QJsonArray{Record{
                            {u"geometry"_s, Record{{u"coordinates"_s, QJsonArray{longitude, latitude}}}},
                            {u"properties"_s, Record{{u"city"_s, city}, {u"countrycode"_s, country}}}}}}})
                .toJson();
        co_return response;
    }
};

// Gives the map services a fresh GalleryMapClient for each client they ask for. It also gives them
// a virtual clock that starts at 0.
std::shared_ptr<DeliveryMapServices> galleryMapServices() {
    DeliveryMapServices::Options options;
    options.clients = [] { return std::make_unique<GalleryMapClient>(); };
    auto clock = std::make_shared<qint64>(0);
    // now and wait share the same counter. Any wait the services request completes at once and
    // only moves the counter forward, so delays cost no real time.
    options.now = [clock] { return *clock; };
    options.wait = [clock](std::chrono::milliseconds length) -> QCoro::Task<> {
        *clock += length.count();
        co_return;
    };
    // The second host is tiles.gallery, the host that GalleryMapClient::send answers with drawn
    // tiles. Requests to the other hosts fall through to the address-search answer.
    return std::make_shared<DeliveryMapServices>(
        DeliveryMapHosts{QUrl(u"https://geo.gallery"_s), QUrl(u"https://tiles.gallery"_s),
                         QUrl(u"https://osm.gallery"_s), QUrl(u"https://maps.gallery"_s)},
        options);
}

// Builds a whole delivery page over a scripted repository, shows it in a Navigator, and waits
// until the first refresh has finished. Shots then capture loaded data rather than a loading
// state.
struct Workspace {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    Navigator* navigator = nullptr;
    DeliveryPage* page = nullptr;

    // link and pendingOperation are used only by the invoice-link shot. Every other caller gets a
    // plain workspace.
    Workspace(const QString& role, int width, bool compact, DeliveryWorkspace::Link link = {},
              bool pendingOperation = false) {
        // With role "none" the repository has no scopes, which yields the no-shop screen. Feeds
        // and couriers are still filled in.
        if (role != u"none")
            repository->scopes = {scope(role)};
        // The feed is keyed by store id s1, which is the store_id in scope(). Only the courier
        // role gets the courier view of the orders.
        repository->feeds.insert(u"s1"_s, demoOrders(role == u"courier"));
        // Only managers get waiting invoices above their feed.
        if (role == u"manager")
            repository->pendingInvoices.insert(u"s1"_s, waitingInvoices());
        // The two couriers use the same membership ids as courier_member_id in demoOrders. This
        // lets assigned orders resolve to roster entries.
        repository->courierRows = {Record{{u"membership_id"_s, u"m-awa"_s},
                                          {u"display_name"_s, u"Awa Ndiaye"_s},
                                          {u"label"_s, u"Awa Ndiaye"_s}},
                                   Record{{u"membership_id"_s, u"m-karim"_s},
                                          {u"display_name"_s, u"Karim Benali"_s},
                                          {u"label"_s, u"Karim Benali"_s}}};
        auto preferences = std::make_shared<MemoryPreferenceStore>();
        // Each role gets its own user name. The preference key for pending operations therefore
        // differs per role.
        const QString user = u"gallery-"_s + role;
        if (pendingOperation) {
            // A claim saved before the application closed, its answer never received.
            const Record request{
                {u"rpc"_s, u"trevando_claim_v1"_s},
                {u"params"_s, Record{{u"d"_s, u"d101"_s}, {u"k"_s, u"gallery-key"_s}}},
                {u"scope"_s, Record{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}}}};
            (void)preferences->setText(u"trevando.pending."_s + user,
                                       QString::fromUtf8(QJsonDocument(request).toJson()));
            // Any call through the repository's "execute" entry throws "offline".
            repository->failing.insert(u"execute"_s, std::make_exception_ptr(std::runtime_error("offline")));
        }
        // The workspace is created only after the preferences and the repository are scripted.
        // Changes made after construction would come too late for anything it reads when it
        // starts.
        auto* workspace = new DeliveryWorkspace(nullptr, preferences, user, link, repository);
        workspace->setCompactLayout(compact);
        workspace->setMapServices(galleryMapServices());
        page = new DeliveryPage(workspace);
        navigator = new Navigator(page);
        // Wide windows (1000 px and more) are 720 px tall. Narrow ones are 900 px tall, so the 560
        // px shots are portrait.
        navigator->resize(width, width >= 1000 ? 720 : 900);
        navigator->show();
        // Waits at most 5 s for the controller to finish loading and to have refreshed at least
        // once. On timeout construction still completes, and the shot shows whatever state was
        // reached.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() &&
               (page->controller()->state().busy || !page->controller()->state().refreshedAt))
            settle(20);
    }
    // The destructor deletes only the navigator. Each Workspace is torn down at the end of its
    // scope before the next shot's windows appear.
    ~Workspace() { delete navigator; }
};

// Shows the password login page, driven by a fake auth port and a manually advanced ticker, so
// nothing moves on its own between settle and grab. It then shows the startup recovery page, whose
// callback does nothing.
void renderLogin(int width) {
    auto port = std::make_shared<FakeAuthPort>();
    auto* page = new LoginPage(port, DeliveryAuthMode::password, std::make_unique<ManualTicker>());
    Navigator navigator(page);
    navigator.resize(width, width >= 1000 ? 720 : 900);
    navigator.show();
    save(&navigator, u"login"_s);
    auto* recovery = new StartupRecoveryPage([] {});
    Navigator recoveryWindow(recovery);
    recoveryWindow.resize(width, width >= 1000 ? 720 : 900);
    recoveryWindow.show();
    save(&recoveryWindow, u"startup-recovery"_s);
}

// Four roles times two layouts make eight workspaces, saved as "list" (compact) or "cards". Only
// compact ones also get an unfolded shot.
void renderWorkspaces(int width) {
    for (const QString& role : {u"courier"_s, u"manager"_s, u"supervisor"_s, u"owner"_s}) {
        for (const bool compact : {true, false}) {
            Workspace w(role, width, compact);
            w.page->body()->tabs()->open(DeliveryRoute::orders);
            save(w.navigator, u"workspace-%1-%2"_s.arg(role, compact ? u"list"_s : u"cards"_s));
            if (compact) {
                // The second order unfolded, and the feed scrolled to the cards below the filters.
                DeliveryOrdersPage* orders = w.page->body()->ordersPage();
                // Scrolls to 40 px short of the header's height, so the bottom of the filter
                // header stays in view above the first cards.
                orders->verticalScrollBar()->setValue(orders->header()->height() - 40);
                settle();
                // Rows are matched by their deliveryId property, not by position, so waiting
                // invoices above the feed don't change which row opens. Widgets that aren't
                // DeliveryListRow are skipped.
                for (QWidget* widget : orders->orderWidgets())
                    if (auto* row = qobject_cast<DeliveryListRow*>(widget);
                        row && row->property("deliveryId") == u"d101"_s)
                        row->header()->click();
                save(w.navigator, u"workspace-%1-list-unfolded"_s.arg(role));
            }
        }
    }
    {
        // A courier who arrives through a link to invoice FA-2026-0415 (d102) while a claim from
        // an earlier session is still pending. The block ends both workspaces before the manager
        // one is built.
        Workspace linked(u"courier"_s, width, true,
                         {.workspaceId = u"w1"_s, .storeId = u"s1"_s, .invoiceNumber = u"FA-2026-0415"_s},
                         true);
        save(linked.navigator, u"workspace-courier-invoice-link-pending"_s);
        Workspace none(u"none"_s, width, true);
        save(none.navigator, u"workspace-no-shop"_s);
    }
    // This workspace stays alive until the function returns, behind the later map and workflow
    // shots.
    Workspace manager(u"manager"_s, width, true);
    manager.page->body()->tabs()->open(DeliveryRoute::supervision);
    save(manager.navigator, u"workspace-manager-supervision"_s);

    {
        Workspace map(u"manager"_s, width, true);
        map.page->body()->tabs()->open(DeliveryRoute::map);
        QDeadlineTimer deadline(5000);
        DeliveryMapPanel* panel = nullptr;
        // panel is reassigned on every check, because the map panel may only exist after the tab
        // opens. The loop waits, within 5 s, until the panel is not locating and has a resolution
        // for each destination. The extra 300 ms lets the tile images arrive and paint.
        while (!deadline.hasExpired() && (!(panel = map.page->body()->mapPanel()) || panel->isLocating() ||
                                          panel->resolutions().size() < panel->destinations().size()))
            settle(20);
        settle(300);
        save(map.navigator, u"workspace-manager-map"_s);
        // If the panel never appeared, the fullscreen shot is skipped.
        if (panel) {
            panel->openFullScreen();
            settle(300);
            save(map.navigator, u"workspace-manager-map-fullscreen"_s);
        }
    }

    Workspace owner(u"owner"_s, width, true);
    owner.page->body()->tabs()->open(DeliveryRoute::orders);
    // Opens the workflow choices dialog over the owner's orders with the in-transit supervision
    // state.
    showDeliveryChoices(owner.page, deliveryWorkflowChoices(), DeliverySupervisionState::inTransit);
    save(owner.navigator, u"dialog-workflow-choices"_s);
}

// The updates page with a newer release published, then after a refused download, then with the installed
// build only.
void renderUpdates(int width) {
    // The catalog points to an installer on the public web host. Its JSON lists one release, with
    // the installer's URL, the SHA-256 of the 4096 bytes in installer, the declared size and the
    // build number.
    const QUrl catalog(u"https://releases.test/releases/windows.json"_s);
    const QString url = u"https://"_s + publicWebHost() + u"/releases/Trevando-1.3.0.exe"_s;
    const QByteArray installer(4096, 'x');
    const auto document = [&](int build) {
        // The first arg call fills %1 and %2. The next fills %3 with the size. The last fills both
        // %4 placeholders, so build 3 gives "build":3 and "version":"1.3.0".
        return uR"({"package":"com.zennara.trevando.windows","releases":[{"url":"%1","sha256":"%2","size":%3,"build":%4,"version":"1.%4.0"}]})"_s
            .arg(url,
                 QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()))
            .arg(48'234'496)
            .arg(build)
            .toUtf8();
    };
    ScriptedHttpClient http;
    FakeUpdateSystem system;
    http.answers.insert(catalog, {.body = document(3)});
    // The download answer is only the first 10 bytes of installer, not the bytes the catalog's
    // sha256 was computed from.
    http.answers.insert(QUrl(url), {.body = installer.left(10)});
    auto* page =
        new AndroidUpdatesPage(new DeliveryUpdatesController(http, system, catalog), u"Dépôt Lyon Nord"_s,
                               u"samuel.manager@example.test"_s, [](const QString&) {});
    Navigator window(page);
    window.resize(width, width >= 1000 ? 720 : 900);
    window.show();
    save(&window, u"updates-available"_s);
    // Installs the first listed release against that short download. The following save shows the
    // page's answer to it.
    page->controller()->install(page->controller()->releases()->first());
    save(&window, u"updates-refused"_s);
    // Replacing the catalog with build 1 and reloading leaves only the installed build in the
    // list.
    http.answers.insert(catalog, {.body = document(1)});
    page->controller()->load();
    save(&window, u"updates-installed"_s);
}

// One order as its courier works it, then as its manager confirms it, with the history open; then each
// operation dialog over it.
void renderOperations(int width) {
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // Order d201 is partially delivered. Of its first line, 2000 of 3000 are delivered; none of
    // its second line is. It belongs to m-awa, has custody and carries a history.
    Record row{
        {u"delivery_id"_s, u"d201"_s},
        {u"order_id"_s, u"CMD-201"_s},
        {u"invoice_number"_s, u"FA-2026-0431"_s},
        {u"revision"_s, 6},
        {u"status"_s, u"partially_delivered"_s},
        {u"is_mine"_s, true},
        {u"has_custody"_s, true},
        {u"courier_member_id"_s, u"m-awa"_s},
        {u"courier_label"_s, u"Awa Ndiaye"_s},
        {u"currency_code"_s, u"EUR"_s},
        {u"last_activity_at"_s, now},
        {u"financial"_s, financial(4550, 0, 0, 0, 0, 0)},
        {u"recipient"_s, Record{{u"name"_s, u"M. Karim Benali"_s}, {u"phone"_s, u"+33 6 98 76 54 32"_s}}},
        {u"lines"_s, lines({{u"Pagne wax 6 yards", 3000, 2000}, {u"Foulard soie", 2000, 0}})}};
    // Three events: the claim, a status change that records 2000 delivered on line l1 (matching
    // the first line's delivered quantity), and a cash declaration of 3000.
    const QJsonArray events{
        Record{{u"id"_s, u"e1"_s},
               {u"kind"_s, u"claim"_s},
               {u"occurred_local"_s, u"16/12 09:12"_s},
               {u"reason"_s, u"Reçue au dépôt"_s}},
        Record{{u"id"_s, u"e2"_s},
               {u"kind"_s, u"status"_s},
               {u"occurred_local"_s, u"16/12 11:40"_s},
               {u"reason"_s, u"Client absent pour le foulard"_s},
               {u"payload"_s, Record{{u"status"_s, u"partially_delivered"_s},
                                     {u"lines"_s, QJsonArray{Record{{u"order_line_id"_s, u"l1"_s},
                                                                    {u"quantity_milliunits"_s, 2000}}}}}}},
        Record{{u"id"_s, u"e3"_s},
               {u"kind"_s, u"cash_declared"_s},
               {u"occurred_local"_s, u"16/12 11:42"_s},
               {u"reason"_s, u"Awa Ndiaye"_s},
               {u"payload"_s, Record{{u"amount_minor"_s, 3000}}}}};
    row.insert(u"events"_s, events);
    // The courier can't assign. The manager can manage, supervise and confirm money but also can't
    // assign. Their names feed the dialogs' actor names.
    const Record courier{{u"can_assign"_s, false},
                         {u"actor_first_name"_s, u"Awa"_s},
                         {u"actor_display_name"_s, u"Awa Ndiaye"_s}};
    const Record manager{{u"can_manage"_s, true},
                         {u"can_supervise"_s, true},
                         {u"can_confirm_money"_s, true},
                         {u"can_assign"_s, false},
                         {u"actor_first_name"_s, u"Samuel"_s},
                         {u"actor_display_name"_s, u"Samuel Eto"_s}};

    // Renders the same row twice. The courier's copy is marked as theirs and the manager's is not,
    // so each card shows that viewer's actions.
    for (const auto& [name, scope, mine] :
         {std::tuple{u"courier"_s, courier, true}, std::tuple{u"manager"_s, manager, false}}) {
        Record shown = row;
        shown.insert(u"is_mine"_s, mine);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* card = new DeliveryCard(false);
        // wide is true only at 1280 px. The 560 px shots use the narrow card. pending is derived
        // from the shown row, so it reflects that viewer's is_mine.
        card->setInput({.row = shown,
                        .scope = scope,
                        .actionsEnabled = true,
                        .now = QDateTime::currentDateTimeUtc(),
                        .wide = width >= 600,
                        .status = u"partially_delivered"_s,
                        .pending = pendingDeliveryDeclarationPositions(shown)});
        card->setHistoryShown(true);
        layout->addWidget(card);
        layout->addStretch();
        scroll->setWidget(page);
        Navigator window(scroll);
        window.resize(width, width >= 1000 ? 720 : 900);
        window.show();
        // Settles before ensureWidgetVisible so the card has its final size. Otherwise the scroll
        // target would be computed from an unfinished layout.
        settle();
        scroll->ensureWidgetVisible(card->actions());
        save(&window, u"operations-card-%1"_s.arg(name));
    }

    // An empty root page for the operation dialogs, so each one is shot over a blank background.
    auto* blank = new QWidget;
    Navigator window(blank);
    window.resize(width, width >= 1000 ? 720 : 900);
    window.show();
    const DeliveryActorNames names = deliveryActorNames(courier);
    // Shows the dialog, lets it lay out, runs the optional fill step, saves, and then pops back to
    // the root. The settle at the end makes every dialog start over an empty stack.
    const auto shot = [&](DeliveryFormDialog* dialog, const QString& name,
                          const std::function<void()>& fill) {
        window.showDialog(dialog);
        settle();
        if (fill)
            fill();
        save(&window, name);
        window.popToRoot();
        settle();
    };
    auto* cash = new DeliveryOperationDialog(u"cash_declared"_s, {}, row, names);
    // Types "30,5", a comma-decimal amount, and confirms. The screenshot shows the dialog after
    // confirm.
    shot(cash, u"dialog-operation-cash"_s, [cash] {
        cash->amountField()->setText(u"30,5"_s);
        cash->confirm();
    });
    auto* claim = new DeliveryOperationDialog(u"claim"_s, {}, row, names);
    shot(claim, u"dialog-operation-claim"_s, {});
    // The return receipt refers to declaration e9 and uses the manager's names, since the manager
    // receives the return.
    auto* returned = new DeliveryOperationDialog(u"return_received"_s, Record{{u"declaration_id"_s, u"e9"_s}},
                                                 row, deliveryActorNames(manager));
    shot(returned, u"dialog-operation-return-received"_s, {});
    shot(new DeliveryQuantityDialog(row, u"delivered"_s, names), u"dialog-quantities"_s, {});
    // events.at(1) is the status event e2, so the confirmation dialog lists its payload's 2000 on
    // l1.
    shot(new DeliveryConfirmationDialog(row, events.at(1).toObject(), deliveryActorNames(manager)),
         u"dialog-delivery-confirmation"_s, {});
    // The reassign dialog loads its couriers through a coroutine that returns the two members.
    // m-awa is passed as the current courier.
    shot(new DeliveryReassignDialog(
             []() -> QCoro::Task<Records> {
                 co_return Records{
                     Record{{u"membership_id"_s, u"m-awa"_s}, {u"label"_s, u"Awa Ndiaye"_s}},
                     Record{{u"membership_id"_s, u"m-karim"_s}, {u"label"_s, u"Karim Benali"_s}}};
             },
             u"m-awa"_s),
         u"dialog-reassign"_s, {});
}

// The handover proof dialog: required proofs still missing (courier), proofs with a consent (manager), the
// consent note, and the owner's policy switch.
void renderHandover(int width) {
    using Proofs = ScriptedDeliveryHandover;
    // The scope carries only workspace and store ids. These are the only keys the handover dialog
    // receives here.
    const Record scope{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}};
    {
        // The courier's proofs list is empty while both video and photo are required, so the
        // dialog shows what is still missing.
        Workspace w(u"courier"_s, width, true);
        auto proofs = std::make_shared<Proofs>();
        showHandoverVideoDialog(w.page, nullptr, Record{{u"delivery_id"_s, u"d102"_s}, {u"is_mine"_s, true}},
                                scope, HandoverRequirements{.video = true, .photo = true}, proofs);
        save(w.navigator, u"dialog-handover-required"_s);
    }
    {
        Workspace w(u"manager"_s, width, true);
        auto proofs = std::make_shared<Proofs>();
        // The manager sees three proofs. Only p2 carries a consent with a note. No requirements
        // are passed.
        proofs->lists = {Proofs::listOf(
            {Proofs::proof(u"p1"_s, u"photo"_s, 1887436),
             Proofs::proof(u"p2"_s, u"video"_s, 24117248, true, u"Accord écrit par WhatsApp le 10/11"_s),
             Proofs::proof(u"p3"_s, u"video"_s, 3565158)},
            true)};
        showHandoverVideoDialog(w.page, nullptr, Record{{u"delivery_id"_s, u"d103"_s}, {u"is_mine"_s, false}},
                                scope, std::nullopt, proofs);
        save(w.navigator, u"dialog-handover-proofs"_s);
        // Clicking the star on the first proof (p1, which has no consent) opens the consent
        // dialog. A note is typed into it when it is on top, and the shot is saved even if it is
        // not.
        if (auto* dialog = qobject_cast<HandoverProofDialog*>(w.navigator->topDialog())) {
            dialog->entries().first()->findChild<QToolButton*>(u"handover-proof-star"_s)->click();
            if (auto* consent = qobject_cast<HandoverConsentDialog*>(w.navigator->topDialog()))
                consent->noteField()->setText(u"Accord oral devant témoin"_s);
            save(w.navigator, u"dialog-handover-consent"_s);
        }
    }
    // One switch reads a policy where photo is required and video is not. The other, named
    // "refused", gets a "forbidden" error from its policy read, so both outcomes appear in one
    // shot.
    auto proofs = std::make_shared<Proofs>();
    proofs->policyAnswer = Record{{u"workspace_id"_s, u"w1"_s},
                                  {u"video_required"_s, false},
                                  {u"photo_required"_s, true},
                                  {u"can_manage"_s, true}};
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new HandoverPolicySwitch(u"w1"_s, proofs));
    auto unreadable = std::make_shared<Proofs>();
    unreadable->policyError = std::make_exception_ptr(std::runtime_error("forbidden"));
    auto* refused = new HandoverPolicySwitch(u"w1"_s, unreadable);
    refused->setObjectName(u"refused"_s);
    column->addSpacing(24);
    column->addWidget(refused);
    column->addStretch(1);
    Navigator window(page);
    window.resize(width, width >= 1000 ? 720 : 900);
    window.show();
    save(&window, u"handover-policy-switch"_s);
}

// The balance tab in a display currency, the supervision dashboard, the team roster, and the period
// dialog with its range picker, as an owner sees them.
void renderBalance(int width) {
    // Mirrors Workspace but is built by hand, because the owner scope needs a time zone and the
    // repository needs five couriers, rates and a dashboard before the workspace is created.
    struct {
        std::shared_ptr<ScriptedDeliveryRepository> repository =
            std::make_shared<ScriptedDeliveryRepository>();
        Navigator* navigator = nullptr;
        DeliveryPage* page = nullptr;
    } w;
    Record owner = scope(u"owner"_s);
    owner.insert(u"timezone"_s, u"Europe/Paris"_s);
    w.repository->scopes = {owner};
    w.repository->feeds.insert(u"s1"_s, demoOrders(false));
    const QStringList names{u"Awa Ndiaye"_s, u"Karim Benali"_s, u"Lucie Martin"_s, u"Moussa Traoré"_s,
                            u"Sophie Bernard"_s};
    // The first two couriers reuse m-awa and m-karim so orders resolve to them. The others become
    // m-2, m-3 and m-4 by their index.
    for (qsizetype i = 0; i < names.size(); ++i)
        w.repository->courierRows.append(Record{{u"membership_id"_s, i == 0   ? u"m-awa"_s
                                                                     : i == 1 ? u"m-karim"_s
                                                                              : u"m-%1"_s.arg(i)},
                                                {u"label"_s, names.at(i)},
                                                {u"avatar_url"_s, QJsonValue::Null}});
    // Each rate is given per currency code under rate_fcfa, with EUR as the shop currency. No NGN
    // rate is listed.
    w.repository->rates =
        QJsonDocument::fromJson(
            R"({"shop_currency":"EUR","rates":[{"currency_code":"EUR","rate_fcfa":655.957},{"currency_code":"XOF","rate_fcfa":1},{"currency_code":"USD","rate_fcfa":603.5}]})")
            .object();
    // cash_to_deposit here is cash minus deposited without a floor: Awa's 98900 − 64900 gives
    // 34000, and Karim's 38000 − 20000 gives 18000.
    const auto row = [](const QJsonValue& id, const QJsonValue& label, const char16_t* currency, int sold,
                        int deposited, int cash, int pending, int cancelled) {
        return Record{{u"courier_member_id"_s, id},
                      {u"courier_label"_s, label},
                      {u"currency_code"_s, QString::fromUtf16(currency)},
                      {u"sold_minor"_s, QString::number(sold)},
                      {u"deposited_minor"_s, QString::number(deposited)},
                      {u"cash_declared_minor"_s, QString::number(cash)},
                      {u"cash_to_deposit_minor"_s, QString::number(cash - deposited)},
                      {u"sale_confirmation_pending_minor"_s, QString::number(pending)},
                      {u"cancelled_minor"_s, QString::number(cancelled)}};
    };
    // Karim has an EUR row and an NGN row. The last row has null id and label and only 4500
    // cancelled.
    QJsonArray rows{row(u"m-awa"_s, u"Awa Ndiaye"_s, u"EUR", 128900, 64900, 98900, 31250, 0),
                    row(u"m-karim"_s, u"Karim Benali"_s, u"EUR", 69250, 20000, 38000, 0, 16000),
                    row(u"m-karim"_s, u"Karim Benali"_s, u"NGN", 2500000, 0, 0, 0, 0),
                    row(QJsonValue::Null, QJsonValue::Null, u"EUR", 0, 0, 0, 0, 4500)};
    w.repository->dashboardAnswer = Record{{u"rows"_s, rows}};
    auto* workspace = new DeliveryWorkspace(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                            u"gallery-balance"_s, {}, w.repository);
    w.page = new DeliveryPage(workspace);
    w.navigator = new Navigator(w.page);
    // The unique_ptr deletes the navigator when the function returns, as ~Workspace does.
    const std::unique_ptr<Navigator> window(w.navigator);
    w.navigator->resize(width, width >= 1000 ? 720 : 900);
    w.navigator->show();
    // The same wait as in Workspace: at most 5 s until the controller is idle and has refreshed
    // once.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() &&
           (w.page->controller()->state().busy || !w.page->controller()->state().refreshedAt))
        settle(20);
    w.page->body()->tabs()->open(DeliveryRoute::balance);
    settle(300);
    save(w.navigator, u"balance-owner"_s);
    if (DeliverySummaryPanel* panel = w.page->body()->summaryPanel()) {
        // Scrolled to the figures and the couriers' cards.
        panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
        save(w.navigator, u"balance-owner-couriers"_s);
        // Scrolls back to the top, so the later return to the balance tab shows the panel from its
        // start under the period dialog.
        panel->verticalScrollBar()->setValue(0);
    }
    w.page->body()->tabs()->open(DeliveryRoute::supervision);
    settle(100);
    save(w.navigator, u"supervision-dashboard-owner"_s);
    w.page->body()->tabs()->open(DeliveryRoute::couriers);
    settle(100);
    save(w.navigator, u"team-roster-owner"_s);
    w.page->body()->tabs()->open(DeliveryRoute::balance);
    // The period dialog gets 15 May 2024 as a fixed reference date, so its shot doesn't depend on
    // the day of the run. Choosing a custom range opens the picker. Two picks select 6 to 12 May,
    // the week containing that date.
    showDeliveryPeriodDialog(w.page, QDate(2024, 5, 15));
    save(w.navigator, u"dialog-period"_s);
    if (auto* dialog = qobject_cast<DeliveryPeriodDialog*>(w.navigator->topDialog())) {
        dialog->chooseCustomRange();
        if (auto* picker = qobject_cast<DeliveryDateRangePicker*>(w.navigator->topDialog())) {
            picker->pick(QDate(2024, 5, 6));
            picker->pick(QDate(2024, 5, 12));
        }
        // Saved even if the picker wasn't on top, in which case the shot shows the period dialog's
        // state.
        save(w.navigator, u"dialog-date-range"_s);
    }
}

// The team tab as an owner sees it (sections folded, then the delivery settings open), the enrolment
// confirmation, the terms dialog (empty and refused), and the tab as a manager sees it.
void renderTeam(int width) {
    {
        Workspace w(u"owner"_s, width, true);
        // The settings repository and the handover policy are installed before the team tab opens,
        // so the panel reads them when it first appears.
        auto settings = std::make_shared<ScriptedDeliverySettings>();
        settings->answer = {.hasSettings = true,
                            .rateId = u"r1"_s,
                            .admission = true,
                            .manualTerms = true,
                            .revision = 3,
                            .rates = {{u"r1"_s, u"Lyon centre · standard · EUR"_s},
                                      {u"r2"_s, u"Retrait au dépôt · pickup · EUR"_s}},
                            .waitingAddress = u"2"_s};
        w.page->workspace()->setSettingsRepository(settings);
        auto proofs = std::make_shared<ScriptedDeliveryHandover>();
        proofs->policyAnswer = Record{{u"workspace_id"_s, u"w1"_s},
                                      {u"video_required"_s, false},
                                      {u"photo_required"_s, true},
                                      {u"can_manage"_s, true}};
        w.page->workspace()->setHandover(proofs);
        w.page->body()->tabs()->open(DeliveryRoute::couriers);
        settle(150);
        save(w.navigator, u"team-owner"_s);
        DeliveryTeamPanel* team = w.page->body()->teamPanel();
        // Without a team panel the function returns here, and the manager's team shot is skipped
        // too.
        if (!team)
            return;
        // Expanding the card changes the panel's height. The 200 ms settle lets the layout grow
        // before scrolling to the card's y position and then to the very end.
        team->settingsCard()->setExpanded(true);
        settle(200);
        team->verticalScrollBar()->setValue(team->settingsCard()->y());
        save(w.navigator, u"team-owner-settings"_s);
        team->verticalScrollBar()->setValue(team->verticalScrollBar()->maximum());
        save(w.navigator, u"team-owner-settings-end"_s);

        // Opens the owner's own courier card. If the resulting dialog is a DeliveryDialog, it is
        // dismissed, and the settle clears it before the terms dialog opens.
        team->ownerCourierCard()->activate();
        save(w.navigator, u"dialog-owner-courier"_s);
        if (auto* dialog = qobject_cast<DeliveryDialog*>(w.navigator->topDialog()))
            dialog->dismiss();
        settle();
        if (OwnerDeliverySettingsSection* section = team->settingsSection())
            section->createTerms();
        save(w.navigator, u"dialog-delivery-terms"_s);
        // Fills zone, country and city, then makes the scripted settings fail terms creation only
        // after filling. The create call is the one that is refused.
        if (auto* dialog = qobject_cast<DeliveryTermsDialog*>(w.navigator->topDialog())) {
            dialog->zoneField()->setText(u"Villeurbanne"_s);
            dialog->countryField()->setText(u"fr"_s);
            dialog->cityField()->setText(u"Villeurbanne"_s);
            settings->failTerms = true;
            dialog->create();
            save(w.navigator, u"dialog-delivery-terms-refused"_s);
        }
    }
    Workspace manager(u"manager"_s, width, true);
    manager.page->body()->tabs()->open(DeliveryRoute::couriers);
    save(manager.navigator, u"team-manager"_s);
}

// The invitation entry dialog, empty then refusing what was typed; the joining page while it reads, with an
// invitation to accept, already accepted, refused at acceptance and unreadable.
void renderJoin(int width) {
    // All joining screens share one height: 720 px wide, 900 px narrow.
    const int height = width >= 1000 ? 720 : 900;
    {
        auto* root = new QWidget;
        root->setAutoFillBackground(true);
        Navigator window(root);
        window.resize(width, height);
        window.show();
        // The entry dialog is shot empty. It is then shot after confirming a typed join link, and
        // dismissed and settled before the block's window is destroyed.
        auto* dialog = new InvitationEntryDialog;
        window.show(dialog);
        save(&window, u"join-entry-dialog"_s);
        dialog->field()->setText(u"https://exemple.test/join#invite=1234"_s);
        dialog->confirm();
        save(&window, u"join-entry-dialog-error"_s);
        dialog->dismiss();
        settle();
    }
    const Record invitation{{u"workspace_name"_s, u"Maison Ekwa"_s},
                            {u"store_name"_s, u"Ekwa Akwa"_s},
                            {u"status"_s, u"active"_s}};
    // The token is 64 characters: the 16-character hex text repeated four times.
    const QString token = u"0123456789abcdef"_s.repeated(4);
    // Each call builds a fresh RPC script that answers the read with the active invitation, and
    // then applies the case's own script. act runs after the first settle, so it acts on a page
    // that has already read.
    const auto page = [&](const QString& name, const std::function<void(ScriptedInvitationRpc&)>& script,
                          const std::function<void(JoinCourierPage&)>& act = {}) {
        auto rpc = std::make_shared<ScriptedInvitationRpc>();
        rpc->answers.insert(ScriptedInvitationRpc::readFunction(), invitation);
        script(*rpc);
        auto* joining = new JoinCourierPage(
            new DeliveryInvitationJoin(ScriptedInvitationRpc::reader(rpc), token, u"Zoé"_s, u"Kouam"_s),
            [] {}, [] {});
        Navigator window(joining);
        window.resize(width, height);
        window.show();
        settle();
        if (act)
            act(*joining);
        save(&window, name);
        // Held calls are released and events run before the window goes out of scope at the end of
        // the lambda.
        rpc->held.clear();
        settle();
    };
    // Holding the read keeps the page in its loading state for the shot.
    page(u"join-page-loading"_s, [](ScriptedInvitationRpc& rpc) { rpc.held.insert(rpc.readFunction()); });
    page(u"join-page-invitation"_s, [](ScriptedInvitationRpc&) {});
    page(u"join-page-accepted"_s, [&](ScriptedInvitationRpc& rpc) {
        Record accepted = invitation;
        accepted.insert(u"status"_s, u"accepted"_s);
        rpc.answers.insert(rpc.readFunction(), accepted);
    });
    // Only acceptance is refused. The read still succeeds, so the button is clicked on a readable
    // invitation and the refusal shows afterwards.
    page(
        u"join-page-refused"_s, [](ScriptedInvitationRpc& rpc) { rpc.refuse(rpc.acceptFunction()); },
        [](JoinCourierPage& joining) {
            joining.acceptButton()->click();
            settle();
        });
    // Refusing the read itself gives the unreadable invitation screen.
    page(u"join-page-unreadable"_s, [](ScriptedInvitationRpc& rpc) { rpc.refuse(rpc.readFunction()); });
}

// The staff access panel with members and invitations, the access dialog, and the invitation dialog
// before and after its result, as an owner sees them.
void renderPeople(int width) {
    using people_test::ScriptedStaff;
    auto staff = std::make_shared<ScriptedStaff>();
    const auto member = [](const char16_t* id, const char16_t* label, bool active, bool eligible,
                           const QJsonValue& role, const QJsonValue& team, bool cash) {
        return Record{{u"membership_id"_s, QString::fromUtf16(id)},
                      {u"label"_s, QString::fromUtf16(label)},
                      {u"active"_s, active},
                      {u"eligible"_s, eligible},
                      {u"role_key"_s, role},
                      {u"team_role_key"_s, team},
                      {u"can_receive_cash"_s, cash},
                      {u"revision"_s, 2}};
    };
    // The four members cover different cases. m1 is an active supervisor. m2 is inactive with a
    // null role_key. m3 is active but not eligible. m4 is an eligible manager who can receive
    // cash.
    staff->memberRows = {member(u"m1", u"Inès Mansour", true, true, u"supervisor"_s, u"supervisor"_s, false),
                         member(u"m2", u"Marc Fotso", false, true, QJsonValue::Null, u"manager"_s, false),
                         member(u"m3", u"Rose Ndi", true, false, u"manager"_s, u"manager"_s, false),
                         member(u"m4", u"Samuel Nkodo", true, true, u"manager"_s, u"manager"_s, true)};
    const auto invitation = [](const char16_t* id, const QJsonValue& email, const char16_t* role,
                               const char16_t* status) {
        return Record{{u"id"_s, QString::fromUtf16(id)},
                      {u"email"_s, email},
                      {u"role_key"_s, QString::fromUtf16(role)},
                      {u"status"_s, QString::fromUtf16(status)}};
    };
    // One invitation per status. i4 has a null email.
    staff->invitationRows = {invitation(u"i1", u"karim.invite@example.test"_s, u"supervisor", u"active"),
                             invitation(u"i2", u"lina.invite@example.test"_s, u"manager", u"revoked"),
                             invitation(u"i3", u"omar.invite@example.test"_s, u"supervisor", u"expired"),
                             invitation(u"i4", QJsonValue::Null, u"manager", u"accepted")};
    // The workspace is owned by this function and outlives every panel and dialog built on it
    // below. Its staff repository and invitation sender are scripted before any of them is
    // created.
    auto workspace = std::make_unique<DeliveryWorkspace>(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                                         u"gallery-people"_s, DeliveryWorkspace::Link{},
                                                         std::make_shared<ScriptedDeliveryRepository>());
    workspace->setStaffRepository(staff);
    workspace->setInvitationSender(std::make_shared<people_test::ScriptedInvitationSender>());
    Record shop = scope(u"owner"_s);
    shop.insert(u"store_name"_s, u"Ekwa Akwa"_s);
    shop.insert(u"workspace_name"_s, u"Maison Ekwa"_s);

    auto* page = new QScrollArea;
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    auto* panel = new StaffAccessPanel(workspace.get());
    panel->setScope(shop);
    column->addWidget(panel);
    column->addStretch(1);
    page->setWidget(content);
    Navigator window(page);
    // Narrow windows are 1100 px tall here, so the staff panel fits at 560 px.
    window.resize(width, width >= 1000 ? 720 : 1100);
    window.show();
    settle(150);
    save(&window, u"people-staff-panel"_s);

    auto* owner = new QWidget;
    auto* ownerColumn = new QVBoxLayout(owner);
    ownerColumn->setContentsMargins(24, 24, 24, 24);
    // Same shop, but can_assign is false, so this panel shows the view of someone who is not the
    // owner. It is pushed over the main panel, shot, and popped.
    auto* refused = new StaffAccessPanel(workspace.get());
    Record courier = shop;
    courier.insert(u"can_assign"_s, false);
    refused->setScope(courier);
    ownerColumn->addWidget(refused);
    ownerColumn->addStretch(1);
    window.push(owner);
    save(&window, u"people-staff-panel-not-owner"_s);
    window.pop();

    // memberRows.at(3) is m4, the eligible cash-receiving manager. memberRows.at(2) is m3, the
    // ineligible one. The window returns to root between the two dialogs.
    window.showDialog(new StaffAccessDialog(staff->memberRows.at(3), u"Ekwa Akwa"_s));
    save(&window, u"dialog-staff-access"_s);
    window.popToRoot();
    window.showDialog(new StaffAccessDialog(staff->memberRows.at(2), u"Ekwa Akwa"_s));
    save(&window, u"dialog-staff-access-ineligible"_s);
    window.popToRoot();

    // The invitation dialog is filled with an email, the manager role and cash receipt before the
    // first shot. create then runs, and 100 ms of settling lets its result show in the second
    // shot.
    auto* invite = new DeliveryInvitationDialog(workspace.get(), shop);
    window.showDialog(invite);
    invite->emailField()->setText(u"zoe.invite@example.test"_s);
    invite->chooseRole(DeliveryInvitationRole::manager);
    invite->setReceiveCash(true);
    save(&window, u"dialog-invitation"_s);
    invite->create();
    settle(100);
    save(&window, u"dialog-invitation-result"_s);
    window.popToRoot();
    settle(50);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The output directory is the first argument, or build/gallery. mkpath creates any missing
    // parent directories.
    outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"build/gallery"_s;
    QDir().mkpath(outputDir);
    // Fonts and the appearance singleton are set up before any widget exists, so every page is
    // laid out with the embedded fonts.
    DeliveryTheme::loadEmbeddedFonts();
    DeliveryAppearance::instance();
    // Light first, then dark. Each theme change is settled before any page is built. The nine
    // render functions then run at 1280 px and at 560 px, four full passes in all.
    for (const DeliveryBrightness brightness : {DeliveryBrightness::light, DeliveryBrightness::dark}) {
        DeliveryThemeMode::instance().setMode(brightness == DeliveryBrightness::dark ? ThemeMode::dark
                                                                                     : ThemeMode::light);
        settle(100);
        for (const int width : {1280, 560}) {
            renderLogin(width);
            renderUpdates(width);
            renderOperations(width);
            renderWorkspaces(width);
            renderHandover(width);
            renderBalance(width);
            renderTeam(width);
            renderJoin(width);
            renderPeople(width);
        }
    }
    return 0;
}
