/*
 * The team tab's courier roster: a title, an intro and a DeliveryCourierList whose tile subtitle
 * comes from each line's open value. Each setState call recomputes all three from the scope, the
 * couriers and the deliveries, so every update is rendered in full. The list's courierOpened is
 * forwarded as the roster's own signal.
 */
#include "presentation/supervision/delivery_courier_roster.h"

#include "domain/balance/delivery_supervision.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/supervision/delivery_courier_list.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryCourierRoster::DeliveryCourierRoster(DeliveryAvatarLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_title(
          deliveryTextLabel(u"rosterTitle"_s, DeliveryTextStyle::titleLarge, DeliveryColorRole::onSurface))
    , m_intro(deliveryTextLabel(u"rosterIntro"_s, DeliveryTextStyle::bodyMedium,
                                DeliveryColorRole::onSurfaceVariant))
    , m_list(new DeliveryCourierList(
          [](const DeliveryCourierLine& line) { return deliveryRosterSubtitle(line.open); }, loader)) {
    setObjectName(u"deliveryCourierRoster"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_title);
    column->addWidget(m_intro);
    column->addWidget(m_list);
    connect(m_list, &DeliveryCourierList::courierOpened, this, &DeliveryCourierRoster::courierOpened);
}

DeliveryCourierRoster::~DeliveryCourierRoster() = default;

void DeliveryCourierRoster::setState(const std::optional<Record>& scope,
                                     const std::optional<Records>& couriers, const Records& deliveries,
                                     bool busy) {
    // The title is computed from the optional couriers, so an unknown directory can read
    // differently from an empty one.
    m_title->setText(deliveryRosterTitle(couriers));
    m_intro->setText(deliveryRosterIntro(scope));
    // Missing couriers give no lines. The empty text comes from the couriers and the busy flag.
    m_list->setLines(deliveryCourierLines(couriers.value_or(Records()), deliveries),
                     deliveryRosterEmptyText(couriers, busy));
}
