#pragma once

#include "domain/orders/delivery_workflow_choice.h"

#include <QMap>
#include <QWidget>

class DeliveryChip;
class DeliveryFlowLayout;

/** The assignment chips above the order feed ("assignment-" + the value's name), each with its
 *  icon and "label · count", wrapping over several rows when narrow. The chip of the selected
 *  value is shown selected without a check mark; tapping any chip, selected or not, emits
 *  `filterChosen`. The owner holds the state and calls `setState` on every refresh: chips are
 *  updated in place and recreated only when the staff scope flag changes. */
class DeliveryAssignmentFilters : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryAssignmentFilters(QWidget* parent = nullptr);
    ~DeliveryAssignmentFilters() override;

    // hidePersonal: the scope is a staff scope, which has no "À prendre" nor "Affectées à moi".
    void setState(DeliveryAssignmentFilter selected, const DeliveryAssignmentCounts& counts,
                  bool hidePersonal);

    DeliveryAssignmentFilter selected() const { return m_selected; }
    bool hidesPersonal() const { return m_hidePersonal; }
    // The chip of a value, or nullptr when the scope does not offer it.
    DeliveryChip* chip(DeliveryAssignmentFilter filter) const { return m_chips.value(filter); }

Q_SIGNALS:
    void filterChosen(DeliveryAssignmentFilter filter);

private:
    void rebuildChips();
    void syncChips();

    DeliveryFlowLayout* m_layout;
    QMap<DeliveryAssignmentFilter, DeliveryChip*> m_chips;
    DeliveryAssignmentFilter m_selected = DeliveryAssignmentFilter::all;
    DeliveryAssignmentCounts m_counts{};
    bool m_hidePersonal = false;
};
