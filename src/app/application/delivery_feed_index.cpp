/*
 * Precomputes the facts the feed filter asks of each row once per row list, so that filtering
 * becomes bit tests and slices of one shared text buffer instead of repeated JSON reads. The
 * constructor packs per-row flags (voided, on hold, invoice is text, and every assignment and
 * financial filter the row matches), a workflow position, a courier kind with a compact id, and
 * the offsets of the invoice text and of the lowered search text within m_text. filter() returns
 * the indices of matching rows, and rowsAt() maps those indices back to rows.
 */
#include "application/delivery_feed_index.h"

#include "application/delivery_rules.h"

#include <array>

namespace {

// The array order fixes the workflow positions 0 to 6; any other status maps to 7, one past the
// end.
constexpr std::array<QStringView, 7> workflowStatuses{
    u"planned",          u"assigned",  u"delivered",           u"deposited",
    u"recovery_pending", u"cancelled", u"partially_delivered",
};

// Each filter value owns one bit above its group's shift; for a shift of 4 and a value of 2, the
// bit is 1 << 6.
quint32 bit(int shift, auto value) {
    return 1u << (shift + static_cast<int>(value));
}

} // namespace

int DeliveryFeedIndex::workflowPosition(QStringView status) {
    for (std::size_t i = 0; i < workflowStatuses.size(); ++i) {
        if (workflowStatuses[i] == status)
            return static_cast<int>(i);
    }
    return static_cast<int>(workflowStatuses.size());
}

int DeliveryFeedIndex::expectedWorkflow(DeliverySupervisionState state) {
    switch (state) {
    case DeliverySupervisionState::awaitingPickup:
        return workflowPosition(u"planned");
    case DeliverySupervisionState::inTransit:
        return workflowPosition(u"assigned");
    case DeliverySupervisionState::delivered:
        return workflowPosition(u"delivered");
    case DeliverySupervisionState::failed:
        return workflowPosition(u"recovery_pending");
    case DeliverySupervisionState::cancelled:
    case DeliverySupervisionState::returned:
        return workflowPosition(u"cancelled");
    case DeliverySupervisionState::deposited:
        return workflowPosition(u"deposited");
    case DeliverySupervisionState::all:
    case DeliverySupervisionState::onHold:
        break;
    }
    // -1 equals no stored position, so the all and onHold states must be tested before this
    // comparison, as matchesSupervision and filter do.
    return -1;
}

DeliveryFeedIndex::DeliveryFeedIndex(Records rows)
    : m_rows(std::move(rows)) {
    m_entries.reserve(m_rows.size());
    // Reserves about 48 characters per row for invoice and search text; the buffer still grows
    // past that when needed.
    m_text.reserve(m_rows.size() * 48);
    for (const Record& row : std::as_const(m_rows)) {
        Entry entry;
        if (isTrue(row, u"invoice_voided"))
            entry.flags |= voided;
        if (isTrue(row, u"is_on_hold"))
            entry.flags |= onHold;
        for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters) {
            if (matchesDeliveryAssignment(row, filter))
                entry.flags |= bit(assignmentShift, filter);
        }
        for (const DeliveryFinancialFilter filter : deliveryFinancialFilters) {
            if (matchesDeliveryFinancial(row, filter))
                entry.flags |= bit(financialShift, filter);
        }
        // The position is at most 7, so it fits in a quint8.
        entry.workflow = static_cast<quint8>(workflowPosition(deliveryWorkflowStatus(row)));

        const QJsonValue courier = row.value(u"courier_member_id");
        // A missing key, JSON null, a string and any other value stay distinct: only null counts
        // as unassigned, and only a string as a member.
        if (courier.isUndefined()) {
            entry.courier = Courier::absent;
        } else if (courier.isNull()) {
            entry.courier = Courier::none;
        } else if (courier.isString()) {
            entry.courier = Courier::member;
            const QString id = courier.toString();
            const auto known = m_courierIds.constFind(id);
            // Courier ids are numbered in order of first appearance; rows with couriers a, b, a
            // get ids 0, 1, 0.
            entry.courierId = known != m_courierIds.cend() ? *known : m_courierIds.size();
            if (known == m_courierIds.cend())
                m_courierIds.insert(id, entry.courierId);
        } else {
            entry.courier = Courier::other;
        }

        const QJsonValue invoice = row.value(u"invoice_number");
        if (invoice.isString()) {
            entry.flags |= invoiceIsText;
            const QString text = invoice.toString();
            entry.invoiceOffset = m_text.size();
            entry.invoiceLength = text.size();
            m_text += text;
        }
        // The search text joins the same three fields with single spaces as the feed filter does,
        // and is lowered once here, so a search only has to lower its needle.
        QString haystack = jsonText(invoice);
        haystack += u' ';
        haystack += jsonText(row.value(u"order_id"));
        haystack += u' ';
        haystack += jsonText(row.value(u"courier_name"));
        haystack = std::move(haystack).toLower();
        entry.searchOffset = m_text.size();
        entry.searchLength = haystack.size();
        m_text += haystack;

        m_entries.append(entry);
    }
}

bool DeliveryFeedIndex::matchesAssignment(qsizetype index, DeliveryAssignmentFilter filter) const {
    return m_entries.at(index).flags & bit(assignmentShift, filter);
}

bool DeliveryFeedIndex::matchesFinancial(qsizetype index, DeliveryFinancialFilter filter) const {
    return m_entries.at(index).flags & bit(financialShift, filter);
}

DeliveryFeedIndex::CourierTest DeliveryFeedIndex::courierTest(QStringView courier) const {
    if (courier == u"all")
        return {true};
    if (courier == u"unassigned")
        return {false, Courier::none};
    // A membership that no row carries matches no row.
    return {false, Courier::member, m_courierIds.value(courier.toString(), -1)};
}

bool DeliveryFeedIndex::passes(const Entry& entry, const CourierTest& test) {
    if (test.any)
        return true;
    if (test.kind == Courier::none)
        return entry.courier == Courier::none;
    return entry.courier == Courier::member && entry.courierId == test.id;
}

bool DeliveryFeedIndex::matchesSupervision(qsizetype index, QStringView courier,
                                           DeliverySupervisionState state) const {
    const Entry& entry = m_entries.at(index);
    if (!passes(entry, courierTest(courier)))
        return false;
    if (state == DeliverySupervisionState::all)
        return true;
    if (state == DeliverySupervisionState::onHold)
        return entry.flags & onHold;
    return entry.workflow == expectedWorkflow(state);
}

QList<qsizetype> DeliveryFeedIndex::filter(const DeliveryFeedCriteria& criteria) const {
    const QString needle = criteria.search.trimmed().toLower();
    const CourierTest courier = courierTest(criteria.courier);
    const bool anyState = criteria.state == DeliverySupervisionState::all;
    const bool holdState = criteria.state == DeliverySupervisionState::onHold;
    const int expected = expectedWorkflow(criteria.state);
    const quint32 required = bit(assignmentShift, criteria.assignment) | bit(financialShift, criteria.money);
    const QStringView text(m_text);

    QList<qsizetype> result;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // A single mask test drops voided rows and rows missing either required bit: the voided
        // bit or a missing bit makes the masked value differ from required.
        if ((entry.flags & (voided | required)) != required)
            continue;
        if (criteria.linkInvoiceNumber &&
            (!(entry.flags & invoiceIsText) ||
             text.sliced(entry.invoiceOffset, entry.invoiceLength) != *criteria.linkInvoiceNumber))
            continue;
        if (criteria.supervises) {
            if (!passes(entry, courier))
                continue;
            // On hold is a flag of its own, independent of the workflow position; every other
            // state compares positions.
            if (!anyState && (holdState ? !(entry.flags & onHold) : entry.workflow != expected))
                continue;
        }
        // Both sides are already lowered, so a plain substring test gives a case-insensitive
        // match.
        if (!needle.isEmpty() && !text.sliced(entry.searchOffset, entry.searchLength).contains(needle))
            continue;
        result.append(i);
    }
    return result;
}

Records DeliveryFeedIndex::rowsAt(const QList<qsizetype>& indices) const {
    Records result;
    result.reserve(indices.size());
    for (const qsizetype index : indices)
        result.append(m_rows.at(index));
    return result;
}
