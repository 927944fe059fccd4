#pragma once

#include "domain/records/record.h"

#include <QScrollArea>
#include <optional>

class DeliveryButton;
class DeliveryWorkspaceHeader;
class QLabel;
class QVBoxLayout;

/** The supervision tab: the workspace header counting every order of the shop (voided invoices
 *  included), the workspace message, the supervision dashboard's place and, with the financial right,
 *  the way to the balance ("Voir le bilan des ventes & dépôts"). */
class DeliveryOverviewPage : public QScrollArea {
    Q_OBJECT

public:
    explicit DeliveryOverviewPage(QWidget* parent = nullptr);
    ~DeliveryOverviewPage() override;

    void setState(const std::optional<Record>& scope, bool accessVerified, qsizetype orderCount,
                  const std::optional<QString>& message);

    DeliveryWorkspaceHeader* workspaceHeader() const { return m_header; }
    QLabel* messageLabel() const { return m_message; }
    QVBoxLayout* dashboardPlace() const { return m_dashboardPlace; }
    DeliveryButton* balanceButton() const { return m_balance; }

Q_SIGNALS:
    void balanceRequested();

private:
    DeliveryWorkspaceHeader* m_header;
    QLabel* m_message;
    QVBoxLayout* m_dashboardPlace;
    DeliveryButton* m_balance;
};
