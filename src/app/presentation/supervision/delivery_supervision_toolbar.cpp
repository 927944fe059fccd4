/*
 * Builds the filter bar of the supervision order list: a searchable courier dropdown, the hosted
 * workflow filter and a money-state dropdown, laid out in a grid of one or two columns depending
 * on width. The toolbar keeps no choice of its own. Dropdown callbacks turn the user's picks into
 * courierChosen and moneyChosen, and the owner answers with setState, which re-applies the chosen
 * values. setState rebuilds the courier entries only when the rows or the courier directory
 * change. place runs again on each resize and lays the fields out anew only when the column count
 * changes.
 */
#include "presentation/supervision/delivery_supervision_toolbar.h"

#include "domain/balance/delivery_supervision.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/orders/delivery_workflow_filter.h"

#include <QGridLayout>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

DeliverySupervisionToolbar::DeliverySupervisionToolbar(DeliveryWorkflowFilter* workflow, QWidget* parent)
    : QWidget(parent)
    , m_courier(new GlassDropdownField)
    , m_workflow(workflow)
    , m_money(new GlassDropdownField)
    , m_grid(new QGridLayout(this)) {
    setObjectName(u"deliverySupervisionToolbar"_s);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    m_courier->setObjectName(u"toolbarCourier"_s);
    m_courier->setDecoration({.label = u"Livreur"_s, .leadingIcon = u"badge"_s});
    m_courier->setSearchable(true);
    // The key is forwarded as is; the shown value only follows when the owner calls setState with
    // it.
    m_courier->setChangeCallback([this](const QVariant& value) { Q_EMIT courierChosen(value.toString()); });
    m_money->setObjectName(u"toolbarMoney"_s);
    m_money->setDecoration({.label = u"Ventes & dépôts"_s, .leadingIcon = u"account_balance_wallet"_s});
    QList<GlassDropdownEntry> entries;
    // One entry per filter in deliveryFinancialFilters, valued by the enum cast to int, so the
    // callback below can cast it straight back.
    for (DeliveryFinancialFilter filter : deliveryFinancialFilters)
        entries.append({.value = int(filter),
                        .text = deliveryFinancialFilterLabel(filter),
                        .icon = deliveryFinancialIcon(filter),
                        .searchLabel = deliveryFinancialFilterLabel(filter)});
    m_money->setEntries(entries);
    m_money->setChangeCallback(
        [this](const QVariant& value) { Q_EMIT moneyChosen(DeliveryFinancialFilter(value.toInt())); });
    // m_columns starts at 0 and place yields 1 or 2, so this first call always fills the grid,
    // even before any resize event.
    place();
}

DeliverySupervisionToolbar::~DeliverySupervisionToolbar() = default;

DeliveryWorkflowFilter* DeliverySupervisionToolbar::workflowFilter() const {
    return m_workflow;
}

void DeliverySupervisionToolbar::setState(const Records& rows, const std::optional<Records>& couriers,
                                          const QString& courier, DeliveryFinancialFilter money,
                                          bool viewsMoney) {
    // Entries are rebuilt on the first call, or when the rows or the directory differ from the
    // last ones seen; otherwise only the values below are set again.
    if (!m_optionsMade || !(m_rows == rows) || m_couriers != couriers) {
        m_optionsMade = true;
        m_rows = rows;
        m_couriers = couriers;
        // Membership ids of the loaded directory; with no directory (nullopt) the set is empty, so
        // every key other than "all" gets person_off.
        QSet<QString> directory;
        for (const Record& row : couriers.value_or(Records()))
            directory.insert(textOf(row, u"membership_id"));
        QList<GlassDropdownEntry> entries;
        for (const auto& [key, label] : deliveryCourierOptions(rows, couriers)) {
            // Icon by key: "all" gets groups, a key found in the directory gets account_circle,
            // and any other key, such as one seen only in the rows, gets person_off.
            QString icon = u"person_off"_s;
            if (key == u"all")
                icon = u"groups"_s;
            else if (directory.contains(key))
                icon = u"account_circle"_s;
            entries.append({.value = key, .text = label, .icon = icon, .searchLabel = label});
        }
        m_courier->setEntries(entries);
    }
    // A requested courier that is not among the current entries falls back to "all".
    bool known = false;
    for (const GlassDropdownEntry& entry : m_courier->entries())
        known = known || entry.value.toString() == courier;
    m_courier->setValue(known ? courier : u"all"_s);
    // The money value is set even when the field is hidden, so it is already right when viewsMoney
    // turns true.
    m_money->setValue(int(money));
    m_money->setVisible(viewsMoney);
}

void DeliverySupervisionToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DeliverySupervisionToolbar::place() {
    // Width 600 gives 2 columns: courier at (0,0), workflow at (0,1), money at (1,0). Width 599
    // gives 1 column with one field per row.
    const int columns = width() >= wideWidth ? 2 : 1;
    if (columns == m_columns)
        return;
    m_columns = columns;
    QList<QWidget*> fields{m_courier};
    // m_workflow is a QPointer, so once the filter is destroyed it is null and left out of the
    // grid.
    if (m_workflow)
        fields.append(m_workflow);
    fields.append(m_money);
    // Every field is removed before re-adding, so each widget ends up in exactly one cell of the
    // new arrangement.
    for (QWidget* field : fields)
        m_grid->removeWidget(field);
    for (qsizetype i = 0; i < fields.size(); ++i)
        m_grid->addWidget(fields.at(i), int(i) / columns, int(i) % columns,
                          fields.at(i) == m_workflow ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment());
    // Both columns are reset: in one-column mode column 1 gets stretch 0, so a stretch from the
    // two-column layout leaves no empty half.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}
