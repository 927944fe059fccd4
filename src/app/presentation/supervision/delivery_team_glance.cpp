/*
 * Shows the "delivery team" summary card above a supervisor's orders, with a subtitle built from
 * the courier count, the couriers on the road and, for an owner, the active staff count. setState
 * derives visibility and a key from the scope. A change of key drops the staff count, bumps a
 * generation counter and decides whether a new read is wanted. The read is a coroutine started
 * from setState or showEvent only while the card is visible. It runs once per key, and a
 * generation check plus a QPointer discard a result that arrives after the key changed or the
 * widget was destroyed.
 */
#include "presentation/supervision/delivery_team_glance.h"

#include "domain/balance/delivery_supervision.h"
#include "domain/orders/delivery_rules.h"
#include "domain/scope/delivery_scope_rules.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryTeamGlance::DeliveryTeamGlance(StaffReader staff, QWidget* parent)
    : QWidget(parent)
    , m_reader(std::move(staff))
    , m_subtitle(deliveryTextLabel(u"teamGlanceSubtitle"_s, DeliveryTextStyle::bodySmall,
                                   DeliveryColorRole::onSurfaceVariant))
    , m_team(new DeliveryButton(DeliveryButton::Variant::text, u"Voir l’équipe"_s)) {
    setObjectName(u"deliveryTeamGlance"_s);
    auto* card = new ThemeCard;
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(MaterialIcon::label(u"groups"_s, 24, DeliveryColorRole::primary), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(deliveryTextLabel(u"teamGlanceTitle"_s, DeliveryTextStyle::titleSmall,
                                       DeliveryColorRole::onSurface, u"Équipe de livraison"_s));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_team->setObjectName(u"teamGlanceButton"_s);
    row->addWidget(m_team, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    connect(m_team, &QPushButton::clicked, this, &DeliveryTeamGlance::teamRequested);
    // Starts hidden; setState shows it only for a supervising scope with a loaded directory.
    hide();
}

DeliveryTeamGlance::~DeliveryTeamGlance() = default;

void DeliveryTeamGlance::setState(const std::optional<Record>& scope, const std::optional<Records>& couriers,
                                  const Records& deliveries) {
    const bool shown = canSuperviseDeliveries(scope) && couriers.has_value();
    // The ":owner" suffix makes gaining or losing can_assign count as a key change, which resets
    // the staff count. Without a scope the key is empty.
    const QString key = scope ? u"team-glance:"_s + deliveryScopeKey(*scope) +
                                    (isTrue(*scope, u"can_assign") ? u":owner"_s : QString())
                              : QString();
    if (key != m_key) {
        // Another shop or other rights: the count read for the previous one no longer holds.
        m_key = key;
        ++m_generation;
        m_staff.reset();
        // Only an owner (can_assign) with a reader gets a read; the flag stays set until a read
        // actually begins.
        m_wanted = scope && isTrue(*scope, u"can_assign") && bool(m_reader);
    }
    m_scope = scope;
    // A missing directory counts as 0 couriers; the card is hidden in that case anyway.
    m_couriers = couriers ? couriers->size() : 0;
    m_onTheRoad = deliveryCouriersOnTheRoad(deliveries);
    renderSubtitle();
    setVisible(shown);
    // isVisible is also false under a hidden ancestor; the read then waits for showEvent.
    if (shown && isVisible() && m_wanted)
        readStaff();
}

void DeliveryTeamGlance::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_wanted)
        readStaff();
}

QCoro::Task<> DeliveryTeamGlance::readStaff() {
    if (!m_wanted || !m_scope)
        co_return;
    // Cleared before the await so setState or showEvent during the read cannot start a second one
    // for the same key. A failed read does not set it again, so that key is not retried.
    m_wanted = false;
    QPointer<DeliveryTeamGlance> self(this);
    const quint64 generation = m_generation;
    try {
        // A copy is passed because m_scope may be replaced while the read is pending.
        Record scope = *m_scope;
        const Records members = co_await m_reader(scope);
        // A null self means the widget was destroyed; a different generation means setState
        // switched to another key meanwhile.
        if (!self || generation != m_generation)
            co_return;
        m_staff = deliveryActiveStaff(members);
        renderSubtitle();
    } catch (...) {
        // The count is simply not shown.
    }
}

void DeliveryTeamGlance::renderSubtitle() {
    const QString text = deliveryGlanceSubtitle(m_couriers, m_onTheRoad, m_staff);
    // setText is skipped when the text is unchanged, since setState calls this on every update.
    if (m_subtitle->text() != text)
        m_subtitle->setText(text);
}
