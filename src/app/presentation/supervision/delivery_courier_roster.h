#pragma once

#include "domain/records/record.h"

#include <QWidget>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryCourierList;
class QLabel;

/** The couriers of the shop in the team tab: "Livreurs · N", where they come from, a search above four
 *  couriers, and one tile per courier with their open orders; a tap emits courierOpened. */
class DeliveryCourierRoster : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryCourierRoster(DeliveryAvatarLoader* loader = nullptr, QWidget* parent = nullptr);
    ~DeliveryCourierRoster() override;

    void setState(const std::optional<Record>& scope, const std::optional<Records>& couriers,
                  const Records& deliveries, bool busy);

    QLabel* titleLabel() const { return m_title; }
    QLabel* introLabel() const { return m_intro; }
    DeliveryCourierList* courierList() const { return m_list; }

Q_SIGNALS:
    void courierOpened(const QString& membershipId);

private:
    QLabel* m_title;
    QLabel* m_intro;
    DeliveryCourierList* m_list;
};
