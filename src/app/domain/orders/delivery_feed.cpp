/*
 * Builds a per-snapshot lookup table over delivery order rows and answers the orders tab's filters
 * from it. The constructor derives each row's facts, rule bits, invoice number and search text in
 * parallel through forEachRow. It then lays out courier numbers and texts one row at a time, so
 * offsets into m_text and the numbering in m_couriers follow row order. filter scans that table,
 * comparing bit masks, slices of the shared text buffer and courier numbers instead of reading the
 * JSON rows again. replace redoes one row's facts and entry and appends its texts to the buffer.
 */
#include "domain/orders/delivery_feed.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Each enum value gets its own bit above its group's shift; for example shift 6 and a value
// converting to 2 give 1u << 8.
quint32 bit(int shift, auto value) {
    return 1u << (shift + static_cast<int>(value));
}

// Runs work(i) for every i in [0, count), spread over the cores: a large shop's snapshot arrives every
// 15 seconds. Each thread reads its own rows; rows are implicitly shared and only read here.
void forEachRow(qsizetype count, const std::function<void(qsizetype)>& work) {
    constexpr qsizetype rowsPerThread = 1024;
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    // One thread per 1024 rows, at least one and at most min(cores, 8). For example 5000 rows on 4
    // cores gives 5000 / 1024 = 4 threads, and 500 rows gives 0, which is clamped to 1.
    const qsizetype threads = std::clamp<qsizetype>(count / rowsPerThread, 1, std::min<qsizetype>(cores, 8));
    // Rounded up so the ranges cover every row: 5000 rows over 4 threads gives 1250 each, and 10
    // rows over 1 thread gives 10.
    const qsizetype share = (count + threads - 1) / threads;
    const auto range = [&](qsizetype t) {
        for (qsizetype i = t * share; i < std::min(count, (t + 1) * share); ++i)
            work(i);
    };
    // One slot per thread, so each thread writes only its own slot and needs no lock.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
    const auto guarded = [&](qsizetype t) {
        try {
            range(t);
        } catch (...) {
            // Catching here keeps any exception from leaving a std::thread, where it would call
            // std::terminate.
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    qsizetype started = 1;
    // Range 0 is always run by the calling thread, so helpers start at 1.
    for (; started < threads; ++started) {
        try {
            helpers.emplace_back(guarded, started);
        } catch (const std::system_error&) {
            break; // no more threads to be had: this one does the rest
        }
    }
    // Ranges whose thread could not be created run here on the calling thread, before range 0.
    for (qsizetype t = started; t < threads; ++t)
        guarded(t);
    guarded(0);
    // Every helper is joined before anything is rethrown: a joinable std::thread being destroyed
    // terminates, and the lambdas refer to this function's locals.
    for (std::thread& helper : helpers)
        helper.join();
    // Only the first failure in range order is rethrown; any later ones are dropped.
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// A number only when invoice_number is a JSON string; any other type gives none, and the row then
// fails an invoice-link filter.
std::optional<QString> invoiceNumberOf(const Record& row) {
    const QJsonValue invoice = row.value(u"invoice_number");
    return invoice.isString() ? std::optional<QString>(invoice.toString()) : std::nullopt;
}

} // namespace

DeliveryFeed::DeliveryFeed(Records rows)
    : m_rows(std::move(rows)) {
    const qsizetype count = m_rows.size();
    // Both lists are sized before the workers start, so each worker writes into an existing slot
    // at its own index.
    m_facts.resize(count);
    m_entries.resize(count);
    std::vector<std::optional<QString>> invoices(static_cast<std::size_t>(count));
    std::vector<QString> searches(static_cast<std::size_t>(count));
    // The raw pointers are taken once, before any thread runs, so the workers write through plain
    // pointers and never call into the QLists themselves.
    DeliveryOrderFacts* facts = m_facts.data();
    Entry* entries = m_entries.data();
    forEachRow(count, [&](qsizetype i) {
        const Record& row = m_rows.at(i);
        facts[i] = deliveryOrderFacts(row);
        entries[i].bits = bitsOf(facts[i]);
        invoices[static_cast<std::size_t>(i)] = invoiceNumberOf(row);
        searches[static_cast<std::size_t>(i)] = deliverySearchText(row);
    });
    // Courier numbers and texts go in row order.
    qsizetype textSize = 0;
    // The sizes are summed first so that m_text is allocated once.
    for (qsizetype i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        textSize += searches[at].size() + (invoices[at] ? invoices[at]->size() : 0);
    }
    m_text.reserve(textSize);
    // This pass stays on one thread because layOut appends to m_text and numbers couriers in the
    // order they are first seen.
    for (qsizetype i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        layOut(entries[i], facts[i], invoices[at], searches[at]);
    }
}

quint32 DeliveryFeed::bitsOf(const DeliveryOrderFacts& facts) {
    // Bit 0 marks a voided row; the loops add one bit for each filter value whose rule accepts the
    // facts.
    quint32 bits = facts.voided ? voided : 0;
    for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters) {
        if (matchesDeliveryAssignment(facts, filter))
            bits |= bit(assignmentShift, filter);
    }
    for (const DeliveryFinancialFilter filter : deliveryFinancialFilters) {
        if (matchesDeliveryFinancial(facts, filter))
            bits |= bit(financialShift, filter);
    }
    for (const DeliverySupervisionState state : deliverySupervisionStates) {
        if (matchesDeliverySupervisionState(facts, state))
            bits |= bit(supervisionShift, state);
    }
    return bits;
}

void DeliveryFeed::layOut(Entry& entry, DeliveryOrderFacts& facts, const std::optional<QString>& invoice,
                          const QString& search) {
    // The courier as a small number (matchesDeliveryCourier over numbers, see passesCourier).
    switch (facts.courier) {
    case DeliveryCourierKind::absent:
        entry.courier = absentCourier;
        break;
    case DeliveryCourierKind::none:
        entry.courier = noCourier;
        break;
    case DeliveryCourierKind::other:
        entry.courier = otherCourier;
        break;
    case DeliveryCourierKind::member: {
        // The first row carrying a courier id gives it the next number (0, 1, 2, ...); later rows
        // with the same id reuse that number.
        const auto known = m_couriers.constFind(facts.courierId);
        if (known == m_couriers.cend()) {
            entry.courier = static_cast<qint32>(m_couriers.size());
            m_couriers.insert(facts.courierId, entry.courier);
        } else {
            entry.courier = *known;
            // One copy of each courier's id for the whole feed.
            facts.courierId = known.key();
        }
        break;
    }
    }

    // When there is no string invoice, invoiceOffset keeps its default of -1, which filter reads
    // as "no invoice".
    if (invoice) {
        entry.invoiceOffset = static_cast<qint32>(m_text.size());
        entry.invoiceLength = static_cast<qint32>(invoice->size());
        m_text += *invoice;
    }
    entry.searchOffset = static_cast<qint32>(m_text.size());
    entry.searchLength = static_cast<qint32>(search.size());
    m_text += search;
}

QString DeliveryFeed::workflowStatusText(qsizetype index) const {
    const DeliveryWorkflowStatus status = m_facts.at(index).workflow;
    // An `other` status has no fixed text, so the raw status is read from the row itself.
    if (status == DeliveryWorkflowStatus::other)
        return deliveryWorkflowStatus(m_rows.at(index));
    return deliveryWorkflowStatusText(status).toString();
}

std::optional<Records> DeliveryFeed::pendingDeclarations(qsizetype index) const {
    const std::optional<DeliveryPendingDeclarations>& pending = m_facts.at(index).pendingDeclarations;
    if (!pending)
        return std::nullopt;
    // The facts hold only positions, so the event objects are read back from the row's events
    // array.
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

qint32 DeliveryFeed::courierNumber(QStringView courier) const {
    if (courier == u"all")
        return anyCourier;
    if (courier == u"unassigned")
        return noCourier;
    // A membership that no row carries matches no row.
    return m_couriers.value(courier.toString(), unknownCourier);
}

bool DeliveryFeed::passesCourier(const Entry& entry, qint32 number) {
    // A number of anyCourier ("all") passes every entry, absent and other couriers included.
    return number == anyCourier || entry.courier == number;
}

bool DeliveryFeed::matchesSupervision(qsizetype index, QStringView courier,
                                      DeliverySupervisionState state) const {
    const Entry& entry = m_entries.at(index);
    return passesCourier(entry, courierNumber(courier)) && (entry.bits & bit(supervisionShift, state));
}

QList<qsizetype> DeliveryFeed::filter(const DeliveryFeedCriteria& criteria) const {
    const QString needle = deliverySearchNeedle(criteria.search);
    const qint32 courier = courierNumber(criteria.courier);
    // The bits for the `all` values are in the mask too; their rules always accept, so every row
    // carries those bits and the test still passes.
    quint32 required = bit(assignmentShift, criteria.assignment) | bit(financialShift, criteria.money);
    if (criteria.supervises)
        required |= bit(supervisionShift, criteria.state);
    const QStringView text(m_text);

    QList<qsizetype> result;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // A voided row has bit 0 set and bit 0 is not in required, so the masked value differs and
        // the row is dropped. Bits outside voided | required are ignored.
        if ((entry.bits & (voided | required)) != required)
            continue;
        // When a link is set, a row without a string invoice (offset -1) fails before any slicing.
        if (criteria.linkInvoiceNumber &&
            (entry.invoiceOffset < 0 ||
             text.sliced(entry.invoiceOffset, entry.invoiceLength) != *criteria.linkInvoiceNumber))
            continue;
        // As in filterDeliveryFeed, the courier is checked only in a supervising scope.
        if (criteria.supervises && !passesCourier(entry, courier))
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
    // The texts are appended after the existing ones, so m_text grows with every replace, and a
    // new courier id takes the next free number.
    m_facts[index] = deliveryOrderFacts(row);
    // The old texts stay in the buffer until the next snapshot; a patch changes one row at a time.
    Entry entry;
    entry.bits = bitsOf(m_facts[index]);
    layOut(entry, m_facts[index], invoiceNumberOf(row), deliverySearchText(row));
    m_entries[index] = entry;
    // The row is moved in last because the lines above still read it.
    m_rows[index] = std::move(row);
}
