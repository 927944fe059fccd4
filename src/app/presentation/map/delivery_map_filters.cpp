/*
 * Builds the map's filter row and reports each user choice as a signal without applying it. The
 * constructor lays out a search field and two dropdowns in a flow layout, fills the state dropdown
 * once and wires each control to its signal. The owner then calls setState after each of its own
 * rebuilds to push the current values back in. That call refreshes the courier entries from the
 * destinations and writes each control only when what it shows differs from the given value.
 */
#include "presentation/map/delivery_map_filters.h"

#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"

using namespace Qt::StringLiterals;

namespace {

// Turns (value, shown text) pairs into dropdown entries and reuses the shown text as the search
// label, so typing matches what the user reads.
QList<GlassDropdownEntry> entriesOf(const QList<QPair<QString, QString>>& pairs) {
    QList<GlassDropdownEntry> entries;
    for (const auto& [value, text] : pairs)
        entries.append({.value = value, .text = text, .searchLabel = text});
    return entries;
}

} // namespace

DeliveryMapFilters::DeliveryMapFilters(QWidget* parent)
    : QWidget(parent)
    , m_search(
          new DeliveryTextField({.label = u"Rechercher une destination"_s, .leadingIcon = u"search"_s}, this))
    , m_state(new GlassDropdownField(this))
    , m_courier(new GlassDropdownField(this)) {
    auto* layout = new DeliveryFlowLayout(this, 12);
    m_search->setObjectName(u"deliveryMapSearch"_s);
    m_search->setFixedWidth(240);
    m_state->setObjectName(u"deliveryMapStateFilter"_s);
    m_state->setDecoration({.label = u"État commercial"_s});
    m_state->setFixedWidth(210);
    m_state->setEntries(entriesOf(deliveryMapStateEntries()));
    // The state dropdown starts on "all", so it shows a value before the first setState call.
    m_state->setValue(u"all"_s);
    m_courier->setObjectName(u"deliveryMapCourierFilter"_s);
    m_courier->setDecoration({.label = u"Livreur"_s});
    m_courier->setFixedWidth(240);
    layout->addWidget(m_search);
    layout->addWidget(m_state);
    layout->addWidget(m_courier);

    connect(m_search, &DeliveryTextField::textChanged, this, &DeliveryMapFilters::searchChanged);
    m_state->setChangeCallback([this](const QVariant& value) {
        // An invalid value is not forwarded, so listeners only ever receive a string choice.
        if (value.isValid())
            Q_EMIT stateChosen(value.toString());
    });
    m_courier->setChangeCallback([this](const QVariant& value) {
        if (value.isValid())
            Q_EMIT courierChosen(value.toString());
    });
}

DeliveryMapFilters::~DeliveryMapFilters() = default;

void DeliveryMapFilters::setState(const QList<DeliveryMapDestination>& destinations,
                                  const DeliveryMapFilterValues& values) {
    const QList<QPair<QString, QString>> couriers = deliveryMapCourierEntries(destinations);
    // Entries are reset only when the derived courier pairs differ from the cached copy, not on
    // every setState call.
    if (couriers != m_courierEntries) {
        m_courierEntries = couriers;
        m_courier->setEntries(entriesOf(couriers));
    }
    // A courier that no longer appears among the destinations is shown as "all". For example, a
    // stored courier value with no destination left makes known false, so the dropdown displays
    // "all".
    const bool known = std::any_of(couriers.cbegin(), couriers.cend(),
                                   [&](const auto& entry) { return entry.first == values.courier; });
    // Each control is written only when it differs, so echoing the owner's own values back leaves
    // a control that already shows them untouched.
    if (m_courier->value() != QVariant(known ? values.courier : u"all"_s))
        m_courier->setValue(known ? values.courier : u"all"_s);
    if (m_state->value() != QVariant(values.state))
        m_state->setValue(values.state);
    if (m_search->text() != values.search)
        m_search->setText(values.search);
}
