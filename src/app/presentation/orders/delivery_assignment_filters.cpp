#include "presentation/orders/delivery_assignment_filters.h"

#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"

using namespace Qt::StringLiterals;

namespace {

// A chip whose selection belongs to the owner: it looks selected while checked, keeps its own
// icon instead of a check mark, and a tap never toggles it (the owner answers with setState).
class AssignmentChip final : public DeliveryChip {
public:
    AssignmentChip(const QString& text, QWidget* parent)
        : DeliveryChip(Kind::action, text, parent) {
        setCheckable(true);
    }

protected:
    void nextCheckState() override {}
};

} // namespace

DeliveryAssignmentFilters::DeliveryAssignmentFilters(QWidget* parent)
    : QWidget(parent)
    , m_layout(new DeliveryFlowLayout(this, 8)) {
    setObjectName(u"delivery-assignment-filters"_s);
    rebuildChips();
}

DeliveryAssignmentFilters::~DeliveryAssignmentFilters() = default;

void DeliveryAssignmentFilters::setState(DeliveryAssignmentFilter selected,
                                         const DeliveryAssignmentCounts& counts, bool hidePersonal) {
    m_selected = selected;
    m_counts = counts;
    if (hidePersonal != m_hidePersonal) {
        m_hidePersonal = hidePersonal;
        rebuildChips();
    } else {
        syncChips();
    }
}

void DeliveryAssignmentFilters::rebuildChips() {
    // The old chips may be the sender of the tap being handled: let the event loop delete them.
    for (DeliveryChip* old : std::as_const(m_chips)) {
        m_layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_chips.clear();
    for (const DeliveryAssignmentFilter filter : deliveryAssignmentChipValues(m_hidePersonal)) {
        auto* chip = new AssignmentChip(QString(), this);
        chip->setObjectName(u"assignment-"_s + deliveryAssignmentFilterName(filter));
        chip->setIconName(deliveryAssignmentChipIcon(filter));
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { Q_EMIT filterChosen(filter); });
        m_layout->addWidget(chip);
        chip->show(); // a layout would only show it on a later turn of the event loop
        m_chips.insert(filter, chip);
    }
    syncChips();
}

void DeliveryAssignmentFilters::syncChips() {
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        const QString text = deliveryAssignmentChipText(it.key(), m_counts[std::size_t(it.key())]);
        if (it.value()->text() != text)
            it.value()->setText(text);
        it.value()->setChecked(it.key() == m_selected);
    }
}
