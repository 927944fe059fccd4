#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/records/record.h"

#include <QList>
#include <QWidget>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryChip;
class DeliveryCourierList;
class QLabel;

/** The card at the top of the supervision tab: the money chips with their counts (with the financial
 *  right), the active couriers with their orders; a chip opens the order list on that money state, a
 *  courier on that courier. Rendered in place from the controller's state. */
class DeliverySupervisionDashboard : public QWidget {
    Q_OBJECT

public:
    explicit DeliverySupervisionDashboard(DeliveryAvatarLoader* loader = nullptr, QWidget* parent = nullptr);
    ~DeliverySupervisionDashboard() override;

    void setState(const Records& deliveries, const std::optional<Records>& couriers, bool viewsMoney);

    QList<DeliveryChip*> moneyChips() const { return m_chips; }
    QLabel* couriersTitle() const { return m_couriersTitle; }
    DeliveryCourierList* courierList() const { return m_list; }

Q_SIGNALS:
    void courierOpened(const QString& membershipId);
    void moneyFilterOpened(DeliveryFinancialFilter filter);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    QWidget* m_chipBox;
    QList<DeliveryChip*> m_chips;
    QLabel* m_couriersTitle;
    DeliveryCourierList* m_list;
    // What the last render was made of: a notification that changed neither is not counted again.
    Records m_rows;
    std::optional<Records> m_couriers;
    bool m_rendered = false;
};
