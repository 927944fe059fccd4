#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_workflow_choice.h"
#include "presentation/orders/delivery_order_feed.h"

class DeliveryAssignmentFilters;
class DeliveryButton;
class DeliveryLayoutChoice;
class DeliveryTextField;
class DeliveryWorkflowFilter;
class DeliveryWorkspaceHeader;
class QLabel;
class QVBoxLayout;

/**
 * The orders tab: the workspace header, the notices (link, message, pending operation, no shop, invoice
 * link), the search, the assignment chips, the supervision tools, the layout choice, then the orders.
 * Everything above the orders scrolls with them. A view: the workspace body decides what it shows and
 * hears what the user does through its signals.
 */
class DeliveryOrdersPage : public DeliveryOrderFeed {
    Q_OBJECT

public:
    explicit DeliveryOrdersPage(QWidget* parent = nullptr);
    ~DeliveryOrdersPage() override;

    struct Notices {
        std::optional<QString> linkNotice;
        std::optional<QString> message;
        bool pendingMutation = false;
        bool retryEnabled = false;
        bool noScope = false; // no shop at all, and no refresh running
        std::optional<QString> linkInvoiceNumber;
    };
    void setNotices(const Notices& notices);
    void setFilters(DeliveryAssignmentFilter assignment, const DeliveryAssignmentCounts& counts,
                    bool hidePersonal, bool supervises, DeliverySupervisionState state, bool compact);

    DeliveryWorkspaceHeader* workspaceHeader() const { return m_header; }
    QWidget* linkNoticeCard() const { return m_linkNotice; }
    QLabel* linkNoticeLabel() const { return m_linkNoticeText; }
    QWidget* messageCard() const { return m_message; }
    QLabel* messageLabel() const { return m_messageText; }
    QWidget* pendingCard() const { return m_pending; }
    DeliveryButton* retryButton() const { return m_retry; }
    QWidget* joinBox() const { return m_join; }
    DeliveryButton* joinButton() const { return m_joinButton; }
    QWidget* invoiceLine() const { return m_invoiceLine; }
    QLabel* invoiceLabel() const { return m_invoiceText; }
    DeliveryButton* showAllButton() const { return m_showAll; }
    DeliveryTextField* searchField() const { return m_search; }
    DeliveryAssignmentFilters* assignmentFilters() const { return m_assignment; }
    DeliveryWorkflowFilter* workflowFilter() const { return m_workflow; }
    DeliveryLayoutChoice* layoutChoice() const { return m_layout; }
    // Places kept for the team glance, the waiting invoices and the supervision toolbar.
    QVBoxLayout* glancePlace() const { return m_glancePlace; }
    QVBoxLayout* pendingInvoicesPlace() const { return m_pendingInvoicesPlace; }
    QVBoxLayout* toolbarPlace() const { return m_toolbarPlace; }

Q_SIGNALS:
    void retryRequested();
    void joinRequested();
    void showAllRequested();
    void searchChanged(const QString& text);
    void assignmentChosen(DeliveryAssignmentFilter filter);
    void supervisionStateChosen(DeliverySupervisionState state);
    void compactChosen(bool compact);

private:
    DeliveryWorkspaceHeader* m_header;
    QVBoxLayout* m_glancePlace;
    QWidget* m_linkNotice;
    QLabel* m_linkNoticeText;
    QWidget* m_message;
    QLabel* m_messageText;
    QWidget* m_pending;
    DeliveryButton* m_retry;
    QWidget* m_join;
    DeliveryButton* m_joinButton;
    QWidget* m_invoiceLine;
    QLabel* m_invoiceText;
    DeliveryButton* m_showAll;
    QVBoxLayout* m_pendingInvoicesPlace;
    DeliveryTextField* m_search;
    DeliveryAssignmentFilters* m_assignment;
    QVBoxLayout* m_toolbarPlace;
    DeliveryWorkflowFilter* m_workflow;
    DeliveryLayoutChoice* m_layout;
};
