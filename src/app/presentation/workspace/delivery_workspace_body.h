#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_order_filters.h"
#include "domain/orders/delivery_workflow_choice.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/workspace/delivery_overview_page.h"

#include <QPointer>
#include <QWidget>

class DeliveryController;
class DeliveryOperationFlows;
class DeliveryCourierRoster;
class DeliveryTeamPanel;
class DeliverySummaryPanel;
class DeliverySupervisionDashboard;
class DeliverySupervisionToolbar;
class DeliveryTeamGlance;
class DeliveryOrdersPage;
class DeliveryPendingInvoices;
class DeliveryWorkspace;
class DeliveryWorkspaceTabs;
class DeliveryAddressBook;

/**
 * What the delivery page shows under the shop selector: the workspace tabs, with the orders tab built
 * here. Keeps the user's choices on the orders tab (filters, search, layout) for the life of the page;
 * the filters go back to "all" only when the shop or the rights change (DeliveryOrderFilters::reset).
 * Renders on every change of the controller, updating its widgets in place.
 */
class DeliveryWorkspaceBody : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryWorkspaceBody(DeliveryWorkspace* workspace, QWidget* parent = nullptr,
                                   DeliveryAddressBook* book = nullptr);
    ~DeliveryWorkspaceBody() override;

    DeliveryOrdersPage* ordersPage() const { return m_orders; }
    DeliveryPendingInvoices* pendingInvoices() const { return m_pendingInvoices; }
    DeliveryWorkspaceTabs* tabs() const { return m_tabs; }
    DeliveryOperationFlows* operationFlows() const { return m_flows; }
    // The overview page, once its tab has been shown.
    DeliveryOverviewPage* overviewPage() const { return m_overview; }
    // The map page, once its tab has been shown.
    DeliveryMapPanel* mapPanel() const { return m_map; }
    // The balance and team pages, once their tab has been shown.
    DeliverySummaryPanel* summaryPanel() const;
    DeliveryCourierRoster* courierRoster() const;
    DeliveryTeamPanel* teamPanel() const;
    DeliveryTeamGlance* teamGlance() const { return m_glance; }
    DeliverySupervisionToolbar* supervisionToolbar() const { return m_toolbar; }
    const DeliveryOrderFilters& filters() const { return m_filters; }
    bool isCompact() const { return m_compact; }

    // From the team panel or the supervision dashboard: the orders of one courier, or of one money state.
    void openCourier(const QString& membershipId);
    void openMoneyFilter(DeliveryFinancialFilter filter);

Q_SIGNALS:
    // "Rejoindre avec une invitation" was pressed.
    void joinRequested();

private:
    void render();
    void renderOverview();
    void renderMap();
    void renderPendingInvoices();
    void renderSupervision();
    // Filters the controller's feed again and hands the result to the orders page.
    void refilter();
    void chooseCompact(bool compact);
    QWidget* makePage(int route);

    DeliveryWorkspace* m_workspace;
    QPointer<DeliveryController> m_controller;
    DeliveryOrderFilters m_filters;
    bool m_compact = true;
    DeliveryOrdersPage* m_orders;
    DeliveryPendingInvoices* m_pendingInvoices;
    DeliveryWorkspaceTabs* m_tabs;
    DeliveryOperationFlows* m_flows = nullptr;
    QPointer<DeliveryOverviewPage> m_overview;
    QPointer<DeliveryMapPanel> m_map;
    QPointer<DeliverySupervisionDashboard> m_dashboard;
    QPointer<DeliverySummaryPanel> m_summary;
    QPointer<DeliveryCourierRoster> m_roster;
    QPointer<DeliveryTeamPanel> m_team;
    DeliveryTeamGlance* m_glance;
    DeliverySupervisionToolbar* m_toolbar;
    // What the last pass over the orders was made of: a notification that changed neither the orders nor the
    // choices (most of a refresh's) does not filter and count them again.
    struct Pass {
        Records rows; // held, so that a change of the controller's orders is always a new list
        bool counted = false;
        bool filtered = false;
        DeliveryFeedCriteria criteria;
        QList<qsizetype> shown;
        DeliveryAssignmentCounts counts{};
    };
    Pass m_pass;
};
