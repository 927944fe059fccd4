/*
 * A drop-down that lists "all couriers" followed by one entry per directory courier, keyed by
 * membership_id. A pick is turned into an optional id, where the allCouriers key means none.
 * setState rebuilds the list only when the directory changes, then selects the balance's courier.
 */
#include "presentation/balance/delivery_courier_summary_selector.h"

using namespace Qt::StringLiterals;

namespace {
// This key stands for "no single courier". It is mapped to nullopt both when emitting and when
// selecting.
const QString allCouriers = u"all"_s;
}

DeliveryCourierSummarySelector::DeliveryCourierSummarySelector(QWidget* parent)
    : GlassDropdownField(parent) {
    setObjectName(u"summaryCourier"_s);
    setDecoration({.label = u"Bilan du livreur"_s, .leadingIcon = u"delivery_dining"_s});
    setSearchable(true);
    setMaximumWidth(420);
    setChangeCallback([this](const QVariant& value) {
        const QString key = value.toString();
        Q_EMIT courierChosen(key == allCouriers ? std::nullopt : std::optional<QString>(key));
    });
}

DeliveryCourierSummarySelector::~DeliveryCourierSummarySelector() = default;

void DeliveryCourierSummarySelector::setState(const std::optional<Records>& couriers,
                                              const std::optional<QString>& summaryCourier, bool busy) {
    // m_made forces the first build, even when the directory given equals the default-empty
    // m_couriers.
    if (!m_made || m_couriers != couriers) {
        m_made = true;
        m_couriers = couriers;
        QList<GlassDropdownEntry> entries{{.value = allCouriers,
                                           .text = u"Tous les livreurs"_s,
                                           .icon = u"groups"_s,
                                           .searchLabel = u"Tous les livreurs"_s}};
        // A directory that is not yet known (nullopt) lists only the all-couriers entry.
        for (const Record& courier : couriers.value_or(Records())) {
            const QString label = textOf(courier, u"label");
            entries.append({.value = textOf(courier, u"membership_id"),
                            .text = label,
                            .icon = u"account_circle"_s,
                            .searchLabel = label});
        }
        setEntries(entries);
    }
    QString current = allCouriers;
    // A courier the directory does not hold falls back to all couriers rather than an entry that
    // does not exist.
    if (summaryCourier) {
        for (const Record& courier : couriers.value_or(Records())) {
            if (textOf(courier, u"membership_id") == *summaryCourier)
                current = *summaryCourier;
        }
    }
    setValue(current);
    // Only interaction is blocked while busy. The entries and the current value are still updated.
    setEnabled(!busy);
}
