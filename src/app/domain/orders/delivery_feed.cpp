#include "domain/orders/delivery_feed.h"

namespace {

quint32 bit(int shift, auto value) {
    return 1u << (shift + static_cast<int>(value));
}

} // namespace

DeliveryFeed::DeliveryFeed(Records rows)
    : m_rows(std::move(rows)) {
    m_facts.reserve(m_rows.size());
    m_entries.reserve(m_rows.size());
    m_text.reserve(m_rows.size() * 48);
    for (const Record& row : std::as_const(m_rows)) {
        m_facts.append(deliveryOrderFacts(row));
        m_entries.append(entryOf(row, m_facts.last()));
    }
}

DeliveryFeed::Entry DeliveryFeed::entryOf(const Record& row, const DeliveryOrderFacts& facts) {
    Entry entry;
    if (facts.voided)
        entry.bits |= voided;
    for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters) {
        if (matchesDeliveryAssignment(facts, filter))
            entry.bits |= bit(assignmentShift, filter);
    }
    for (const DeliveryFinancialFilter filter : deliveryFinancialFilters) {
        if (matchesDeliveryFinancial(facts, filter))
            entry.bits |= bit(financialShift, filter);
    }
    for (const DeliverySupervisionState state : deliverySupervisionStates) {
        if (matchesDeliverySupervisionState(facts, state))
            entry.bits |= bit(supervisionShift, state);
    }

    if (facts.courier == DeliveryCourierKind::member) {
        const auto known = m_couriers.constFind(facts.courierId);
        entry.courier = known != m_couriers.cend() ? *known : m_couriers.size();
        if (known == m_couriers.cend())
            m_couriers.insert(facts.courierId, entry.courier);
    }

    const QJsonValue invoice = row.value(u"invoice_number");
    if (invoice.isString()) {
        const QString text = invoice.toString();
        entry.invoiceOffset = m_text.size();
        entry.invoiceLength = text.size();
        m_text += text;
    }
    const QString search = deliverySearchText(row);
    entry.searchOffset = m_text.size();
    entry.searchLength = search.size();
    m_text += search;
    return entry;
}

QString DeliveryFeed::workflowStatusText(qsizetype index) const {
    const DeliveryWorkflowStatus status = m_facts.at(index).workflow;
    if (status == DeliveryWorkflowStatus::other)
        return deliveryWorkflowStatus(m_rows.at(index));
    return deliveryWorkflowStatusText(status).toString();
}

std::optional<Records> DeliveryFeed::pendingDeclarations(qsizetype index) const {
    const std::optional<DeliveryPendingDeclarations>& pending = m_facts.at(index).pendingDeclarations;
    if (!pending)
        return std::nullopt;
    const QJsonArray events = m_rows.at(index).value(u"events").toArray();
    Records result;
    result.reserve(pending->positions.size());
    for (const qsizetype position : pending->positions)
        result.append(events.at(position).toObject());
    return result;
}

bool DeliveryFeed::matchesAssignment(qsizetype index, DeliveryAssignmentFilter filter) const {
    return m_entries.at(index).bits & bit(assignmentShift, filter);
}

bool DeliveryFeed::matchesFinancial(qsizetype index, DeliveryFinancialFilter filter) const {
    return m_entries.at(index).bits & bit(financialShift, filter);
}

qsizetype DeliveryFeed::courierNumber(QStringView courier) const {
    // A membership that no row carries matches no row.
    return m_couriers.value(courier.toString(), -2);
}

// matchesDeliveryCourier over the courier numbers: a membership is compared by its number.
bool DeliveryFeed::passesCourier(const Entry& entry, const DeliveryOrderFacts& facts, QStringView courier,
                                 qsizetype number) const {
    if (courier == u"all" || courier == u"unassigned")
        return matchesDeliveryCourier(facts, courier);
    return entry.courier == number;
}

bool DeliveryFeed::matchesSupervision(qsizetype index, QStringView courier,
                                      DeliverySupervisionState state) const {
    const Entry& entry = m_entries.at(index);
    return passesCourier(entry, m_facts.at(index), courier, courierNumber(courier)) &&
           (entry.bits & bit(supervisionShift, state));
}

QList<qsizetype> DeliveryFeed::filter(const DeliveryFeedCriteria& criteria) const {
    const QString needle = deliverySearchNeedle(criteria.search);
    const qsizetype courier = courierNumber(criteria.courier);
    quint32 required = bit(assignmentShift, criteria.assignment) | bit(financialShift, criteria.money);
    if (criteria.supervises)
        required |= bit(supervisionShift, criteria.state);
    const QStringView text(m_text);

    QList<qsizetype> result;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if ((entry.bits & (voided | required)) != required)
            continue;
        if (criteria.linkInvoiceNumber &&
            (entry.invoiceOffset < 0 ||
             text.sliced(entry.invoiceOffset, entry.invoiceLength) != *criteria.linkInvoiceNumber))
            continue;
        if (criteria.supervises && !passesCourier(entry, m_facts[i], criteria.courier, courier))
            continue;
        if (!matchesDeliverySearchText(text.sliced(entry.searchOffset, entry.searchLength), needle))
            continue;
        result.append(i);
    }
    return result;
}

Records DeliveryFeed::rowsAt(const QList<qsizetype>& indices) const {
    Records result;
    result.reserve(indices.size());
    for (const qsizetype index : indices)
        result.append(m_rows.at(index));
    return result;
}

void DeliveryFeed::replace(qsizetype index, Record row) {
    m_facts[index] = deliveryOrderFacts(row);
    // The old texts stay in the buffer until the next snapshot; a patch changes one row at a time.
    m_entries[index] = entryOf(row, m_facts[index]);
    m_rows[index] = std::move(row);
}
