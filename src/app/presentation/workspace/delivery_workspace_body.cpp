/*
 * Builds the workspace's tabbed body around the orders page and fills every tab from the
 * controller's state. The constructor connects the orders page, team glance, supervision toolbar
 * and operation flows either to filter changes that re-render here or to controller calls. The
 * other tabs are built only when first opened, by makePage, and kept in members; render updates
 * only those that exist. On every controller change render resets the filters, recounts and
 * refilters the feed only when its rows or criteria changed, then hands the state to each
 * sub-render.
 */
#include "presentation/workspace/delivery_workspace_body.h"

#include "application/delivery_avatar_loader.h"
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "domain/balance/delivery_balance.h"
#include "domain/orders/delivery_rules.h"
#include "domain/orders/delivery_workflow_choice.h"
#include "domain/scope/delivery_scope_rules.h"
#include "presentation/balance/delivery_summary_panel.h"
#include "presentation/handover/delivery_handover_dialog.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/orders/delivery_operation_flows.h"
#include "presentation/orders/delivery_workflow_filter.h"
#include "presentation/supervision/delivery_courier_roster.h"
#include "presentation/supervision/delivery_supervision_dashboard.h"
#include "presentation/supervision/delivery_supervision_toolbar.h"
#include "presentation/supervision/delivery_team_glance.h"
#include "presentation/team/delivery_team_panel.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_overview_page.h"
#include "presentation/workspace/delivery_pending_invoices.h"
#include "presentation/workspace/delivery_workspace_header.h"
#include "presentation/workspace/delivery_workspace_tabs.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// A read once the workspace is gone: a failure the screen shows as such.
QCoro::Task<Records> closedWorkspaceRead() {
    // The co_return makes this a coroutine, so the exception is stored in the task and rethrown
    // where the task is awaited.
    throw std::runtime_error("delivery workspace closed");
    co_return Records();
}

QCoro::Task<Record> failedRead() {
    throw std::runtime_error("delivery workspace closed");
    co_return Record();
}

// The reads of the balance through the workspace, failing once it is gone.
DeliveryConvertedSummary::Source summarySource(QPointer<DeliveryWorkspace> workspace, const Record& scope,
                                               const std::optional<QString>& summaryDay,
                                               const std::optional<QString>& courier) {
    // The dashboard's day range comes from the selected day and the scope; the rates and dashboard
    // reads capture the scope by value.
    const auto [firstDay, lastDay] = deliveryDashboardDays(summaryDay, scope);
    const QString workspaceId = textOf(scope, u"workspace_id");
    DeliveryConvertedSummary::Source source;
    source.rates = [workspace, scope]() -> QCoro::Task<Record> {
        return workspace ? workspace->summaryRates(scope) : failedRead();
    };
    source.dashboard = [workspace, scope, courier, firstDay, lastDay]() -> QCoro::Task<Record> {
        return workspace ? workspace->dashboard(scope, courier, firstDay, lastDay) : failedRead();
    };
    // Once the workspace is gone, no stored currency is reported and a chosen currency is not
    // kept.
    source.storedCurrency = [workspace, workspaceId]() -> std::optional<QString> {
        return workspace ? workspace->summaryCurrency(workspaceId) : std::nullopt;
    };
    source.storeCurrency = [workspace, workspaceId](const QString& code) {
        if (workspace)
            (void)workspace->setSummaryCurrency(workspaceId, code);
    };
    return source;
}
} // namespace

DeliveryWorkspaceBody::DeliveryWorkspaceBody(DeliveryWorkspace* workspace, QWidget* parent,
                                             DeliveryAddressBook* book)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_controller(workspace->controller())
    , m_compact(workspace->compactLayout())
    , m_orders(new DeliveryOrdersPage)
    , m_pendingInvoices(new DeliveryPendingInvoices) {
    setObjectName(u"deliveryWorkspaceBody"_s);
    // The pending-invoices section sits inside the orders page, so its parent's visibility follows
    // the orders tab.
    m_orders->pendingInvoicesPlace()->addWidget(m_pendingInvoices);
    m_glance =
        new DeliveryTeamGlance([workspace = QPointer(m_workspace)](Record scope) -> QCoro::Task<Records> {
            return workspace ? workspace->staffMembers(std::move(scope)) : closedWorkspaceRead();
        });
    m_orders->glancePlace()->addWidget(m_glance);
    // The toolbar takes the workflow filter's place and hosts it.
    m_orders->toolbarPlace()->removeWidget(m_orders->workflowFilter());
    m_toolbar = new DeliverySupervisionToolbar(m_orders->workflowFilter());
    m_orders->toolbarPlace()->addWidget(m_toolbar);
    // Stays hidden until renderSupervision finds a scope that can supervise.
    m_toolbar->hide();
    m_tabs = new DeliveryWorkspaceTabs(
        m_orders, [this](DeliveryRoute route) { return makePage(int(route)); }, this, book);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    connect(m_orders, &DeliveryOrdersPage::retryRequested, this, [this] { m_controller->retry(); });
    connect(m_orders, &DeliveryOrdersPage::showAllRequested, this,
            [this] { m_controller->clearLinkInvoiceNumber(); });
    connect(m_orders, &DeliveryOrdersPage::joinRequested, this, &DeliveryWorkspaceBody::joinRequested);
    // A search change only refilters. Assignment, state, courier and money choices run a full
    // render, so the header, counts and toolbar follow.
    connect(m_orders, &DeliveryOrdersPage::searchChanged, this, [this](const QString& text) {
        m_filters.search = text;
        refilter();
    });
    connect(m_orders, &DeliveryOrdersPage::assignmentChosen, this, [this](DeliveryAssignmentFilter filter) {
        m_filters.assignment = filter;
        render();
    });
    connect(m_orders, &DeliveryOrdersPage::supervisionStateChosen, this,
            [this](DeliverySupervisionState state) {
                m_filters.state = state;
                render();
            });
    connect(m_glance, &DeliveryTeamGlance::teamRequested, this,
            [this] { openDeliveryTab(m_glance, m_controller->state().scope, DeliveryRoute::couriers); });
    connect(m_toolbar, &DeliverySupervisionToolbar::courierChosen, this, [this](const QString& key) {
        m_filters.courier = key;
        render();
    });
    connect(m_toolbar, &DeliverySupervisionToolbar::moneyChosen, this,
            [this](DeliveryFinancialFilter filter) {
                m_filters.money = filter;
                render();
            });
    connect(m_orders, &DeliveryOrdersPage::compactChosen, this, &DeliveryWorkspaceBody::chooseCompact);
    const QPointer<DeliveryWorkspace> owner(m_workspace);
    m_flows = new DeliveryOperationFlows(
        {.roster = [owner](Record scope) -> QCoro::Task<Records> {
             if (!owner)
                 return closedWorkspaceRead();
             return owner->courierRoster(std::move(scope));
         },
         .handoverReady = [owner](QWidget* context, Record scope, Record row) -> QCoro::Task<bool> {
             return handoverVideoReady(context, owner, std::move(scope), std::move(row));
         },
         .handoverDialog = [owner](QWidget* context, Record row, Record scope) -> QCoro::Task<bool> {
             return showHandoverVideoDialog(context, owner, std::move(row), std::move(scope));
         }},
        this);
    connect(m_orders, &DeliveryOrderFeed::actionRequested, this,
            [this](const Record& row, const DeliveryActionRequest& request) {
                // The flow is anchored to the order's own widget when one is found, otherwise to
                // the orders page.
                QWidget* context = m_orders->orderWidget(textOf(row, u"delivery_id"));
                m_flows->run(context ? context : m_orders, row, m_controller->state().scope, request);
            });
    connect(m_flows, &DeliveryOperationFlows::submitRequested, this,
            [this](const Record& row, const QString& kind, const Record& data, const QString& reason) {
                // The row the user acted on, as the card showed it (its revision guards the write).
                m_controller->submit(row, kind, data, reason);
            });

    // Every controller change renders the whole body; the render below fills it before any change
    // arrives.
    connect(m_controller, &DeliveryController::changed, this, &DeliveryWorkspaceBody::render);
    render();
}

DeliveryWorkspaceBody::~DeliveryWorkspaceBody() {
    // Disconnecting first keeps a change signal from reaching render while the body is being
    // destroyed.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
}

DeliverySummaryPanel* DeliveryWorkspaceBody::summaryPanel() const {
    return m_summary;
}

DeliveryCourierRoster* DeliveryWorkspaceBody::courierRoster() const {
    return m_roster;
}

DeliveryTeamPanel* DeliveryWorkspaceBody::teamPanel() const {
    return m_team;
}

// Each page is stored in a member when built, so later renders can reach it, and is filled once
// from the current state before being returned.
QWidget* DeliveryWorkspaceBody::makePage(int routeValue) {
    const auto route = DeliveryRoute(routeValue);
    if (route == DeliveryRoute::supervision) {
        auto* overview = new DeliveryOverviewPage;
        m_overview = overview;
        // The overview's balance request opens the balance tab.
        connect(overview, &DeliveryOverviewPage::balanceRequested, this,
                [this] { m_tabs->open(DeliveryRoute::balance); });
        auto* dashboard = new DeliverySupervisionDashboard(m_workspace->avatars());
        m_dashboard = dashboard;
        overview->dashboardPlace()->addWidget(dashboard);
        connect(dashboard, &DeliverySupervisionDashboard::courierOpened, this,
                &DeliveryWorkspaceBody::openCourier);
        connect(dashboard, &DeliverySupervisionDashboard::moneyFilterOpened, this,
                &DeliveryWorkspaceBody::openMoneyFilter);
        renderOverview();
        return overview;
    }
    if (route == DeliveryRoute::map) {
        m_map = new DeliveryMapPanel(m_workspace->mapServices());
        renderMap();
        return m_map;
    }
    if (route == DeliveryRoute::balance) {
        // The panel receives a factory, so each read source is built for the scope, day and
        // courier it asks about.
        auto* panel = new DeliverySummaryPanel(
            [workspace = QPointer(m_workspace)](const Record& scope, const std::optional<QString>& day,
                                                const std::optional<QString>& courier) {
                return summarySource(workspace, scope, day, courier);
            },
            m_workspace->avatars());
        m_summary = panel;
        connect(panel, &DeliverySummaryPanel::courierChosen, this,
                [this](const std::optional<QString>& id) { m_controller->selectSummaryCourier(id); });
        connect(panel, &DeliverySummaryPanel::periodChosen, this,
                [this](const QString& encoded) { m_controller->selectSummaryDay(encoded); });
        // Filled once at creation; renderSupervision updates it on later changes.
        panel->setState(m_controller->state());
        return panel;
    }
    if (route == DeliveryRoute::couriers) {
        auto* team = new DeliveryTeamPanel(m_workspace, m_workspace->avatars());
        m_team = team;
        m_roster = team->roster();
        connect(m_roster, &DeliveryCourierRoster::courierOpened, this, &DeliveryWorkspaceBody::openCourier);
        renderSupervision();
        return team;
    }
    // Any other route has no page of its own yet.
    auto* page = new QWidget;
    page->setObjectName(u"deliveryEmptyTab"_s);
    return page;
}

void DeliveryWorkspaceBody::render() {
    const DeliveryControllerState& state = m_controller->state();
    // The filters are reset against the current scope, orders and couriers first, because every
    // step below reads them.
    m_filters.reset(state.scope, state.deliveries, state.couriers);
    m_tabs->setScope(state.scope);

    // Counts and the filtered list are cached for the feed's rows, and a feed with other rows
    // clears both. refilter repeats this check for calls that do not come through render.
    if (!state.feed.isFor(m_pass.rows)) {
        m_pass.rows = state.feed.rows();
        m_pass.counted = false;
        m_pass.filtered = false;
    }
    if (!m_pass.counted) {
        m_pass.counts = deliveryAssignmentCounts(state.feed);
        m_pass.counted = true;
    }
    const DeliveryAssignmentCounts& counts = m_pass.counts;
    // Every shown order passes "all": its count is the number of shown orders.
    const qsizetype shown = counts[std::size_t(DeliveryAssignmentFilter::all)];
    m_orders->workspaceHeader()->setState(state.scope, state.accessVerified, shown);
    m_orders->setNotices({.linkNotice = state.linkNotice,
                          .message = state.message,
                          .pendingMutation = state.pendingMutation.has_value(),
                          .retryEnabled = !state.busy,
                          .noScope = !state.scope && !state.busy,
                          .linkInvoiceNumber = state.linkInvoiceNumber});
    m_orders->setFilters(m_filters.assignment, counts, isDeliveryStaffScope(state.scope),
                         canSuperviseDeliveries(state.scope), m_filters.state, m_compact);
    // The key differs per scope; with no scope it is just the prefix.
    m_orders->setScrollKey(u"commands:"_s + (state.scope ? deliveryScopeKey(*state.scope) : QString()));
    renderPendingInvoices();
    renderOverview();
    renderMap();
    renderSupervision();
    refilter();
}

void DeliveryWorkspaceBody::renderSupervision() {
    const DeliveryControllerState& state = m_controller->state();
    const bool supervises = canSuperviseDeliveries(state.scope);
    const bool viewsMoney = state.scope && isTrue(*state.scope, u"can_view_financial");
    // The glance and the toolbar always exist; the summary, roster and team exist only once their
    // tabs have been opened.
    m_glance->setState(state.scope, state.couriers, state.deliveries);
    m_toolbar->setVisible(supervises);
    if (supervises)
        m_toolbar->setState(state.deliveries, state.couriers, m_filters.courier, m_filters.money, viewsMoney);
    if (m_summary)
        m_summary->setState(state);
    if (m_roster)
        m_roster->setState(state.scope, state.couriers, state.deliveries, state.busy);
    if (m_team)
        m_team->setScope(state.scope);
}

void DeliveryWorkspaceBody::renderPendingInvoices() {
    const DeliveryControllerState& state = m_controller->state();
    DeliveryPendingInvoices::Loader loader;
    // Waiting invoices are a manager's business: nobody else reads them.
    if (state.scope && isTrue(*state.scope, u"can_manage")) {
        loader = [workspace = QPointer(m_workspace), scope = *state.scope]() -> QCoro::Task<Records> {
            if (!workspace)
                return closedWorkspaceRead();
            return workspace->pendingInvoices(scope);
        };
    }
    // The refresh time, to the millisecond, is the stamp, so each completed refresh makes the
    // section read again; no refresh time gives an empty stamp.
    const QString stamp = state.refreshedAt ? state.refreshedAt->toString(Qt::ISODateWithMs) : QString();
    // With no scope the key is just "pending:".
    m_pendingInvoices->setState(u"pending:"_s + (state.scope ? deliveryScopeKey(*state.scope) : QString()),
                                std::move(loader), stamp);
}

void DeliveryWorkspaceBody::renderMap() {
    // Nothing to do until the map tab has been opened.
    if (!m_map)
        return;
    const DeliveryControllerState& state = m_controller->state();
    DeliveryMapPanel::Loader loader;
    // The map gets the same manager-only pending-invoice loader and stamp as the section.
    if (state.scope && isTrue(*state.scope, u"can_manage")) {
        loader = [workspace = QPointer(m_workspace), scope = *state.scope]() -> QCoro::Task<Records> {
            if (!workspace)
                return closedWorkspaceRead();
            return workspace->pendingInvoices(scope);
        };
    }
    const QString stamp = state.refreshedAt ? state.refreshedAt->toString(Qt::ISODateWithMs) : QString();
    m_map->setInputs(state.deliveries, state.scope ? deliveryScopeKey(*state.scope) : QString(),
                     std::move(loader), stamp);
}

void DeliveryWorkspaceBody::renderOverview() {
    const DeliveryControllerState& state = m_controller->state();
    // The overview counts every order of the shop, voided invoices included.
    if (m_overview)
        m_overview->setState(state.scope, state.accessVerified, state.deliveries.size(), state.message);
    if (m_dashboard) {
        // The dashboard is still fed while hidden for a scope that cannot supervise.
        m_dashboard->setVisible(canSuperviseDeliveries(state.scope));
        m_dashboard->setState(state.deliveries, state.couriers,
                              state.scope && isTrue(*state.scope, u"can_view_financial"));
    }
}

void DeliveryWorkspaceBody::refilter() {
    const DeliveryControllerState& state = m_controller->state();
    const DeliveryFeedCriteria criteria = m_filters.criteria(state.scope, state.linkInvoiceNumber);
    if (!state.feed.isFor(m_pass.rows)) {
        m_pass.rows = state.feed.rows();
        m_pass.counted = false;
        m_pass.filtered = false;
    }
    // The feed is filtered again only when the criteria differ from the last pass. For example,
    // new search text changes them, while a render with the same filters reuses m_pass.shown.
    if (!m_pass.filtered || !(m_pass.criteria == criteria)) {
        m_pass.shown = state.feed.filter(criteria);
        m_pass.criteria = criteria;
        m_pass.filtered = true;
    }
    DeliveryOrderFeed::Content content;
    content.feed = state.feed;
    content.shown = m_pass.shown;
    content.scope = state.scope;
    content.compact = m_compact;
    // Order actions are off while loading, while a mutation waits, or before access is verified.
    content.actionsEnabled = !state.busy && !state.pendingMutation && state.accessVerified;
    content.busy = state.busy;
    m_orders->setContent(std::move(content));
}

void DeliveryWorkspaceBody::chooseCompact(bool compact) {
    if (compact == m_compact)
        return;
    // Applied at once, then remembered.
    m_compact = compact;
    // The body re-renders with the new layout before the workspace is told to store it.
    render();
    m_workspace->setCompactLayout(compact);
}

void DeliveryWorkspaceBody::openCourier(const QString& membershipId) {
    // The courier narrows the orders, then the orders tab opens and the body re-renders with the
    // new filter.
    m_filters.openCourier(membershipId);
    m_tabs->open(DeliveryRoute::orders);
    render();
}

void DeliveryWorkspaceBody::openMoneyFilter(DeliveryFinancialFilter filter) {
    // Same path as openCourier, with the money filter instead of a courier.
    m_filters.openMoneyFilter(filter);
    m_tabs->open(DeliveryRoute::orders);
    render();
}
