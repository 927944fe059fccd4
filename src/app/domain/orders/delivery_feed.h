#pragma once

#include "domain/orders/delivery_feed_filter.h"
#include "domain/orders/delivery_filters.h"
#include "domain/orders/delivery_order_facts.h"
#include "domain/records/record.h"

#include <QHash>
#include <QList>
#include <QString>

/**
 * The orders of one feed snapshot with what the rules derive from each of them, computed once when the
 * snapshot arrives and again for a row that changes. Rows stay the records read from the backend; the
 * facts beside them are never written back.
 *
 * Reading a field of a decoded row is costly (each row is its own JSON container) while the orders tab
 * filters again on every keystroke and every notification; the feed also keeps each row's answers to
 * the filter rules as bits, its search text in one contiguous buffer and its courier as a small number,
 * so that a filter pass is a scan of a small table. Every answer comes from the rules themselves
 * (matchesDeliveryAssignment, matchesDeliveryFinancial, matchesDeliverySupervision, matchesDeliverySearch).
 */
class DeliveryFeed {
public:
    DeliveryFeed() = default;
    explicit DeliveryFeed(Records rows);

    // Whether the feed was built from this very list (shared data), so a rebuild can be skipped.
    bool isFor(const Records& rows) const {
        return rows.size() == m_rows.size() && rows.constData() == m_rows.constData();
    }

    const Records& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const Record& row(qsizetype index) const { return m_rows.at(index); }
    const DeliveryOrderFacts& facts(qsizetype index) const { return m_facts.at(index); }

    // The row's workflow status as its wire text (an unknown raw status passes through).
    QString workflowStatusText(qsizetype index) const;
    // The row's declarations still waiting for their confirmation; none when its events are malformed.
    std::optional<Records> pendingDeclarations(qsizetype index) const;

    // Not a voided invoice.
    bool isShown(qsizetype index) const { return !(m_entries.at(index).bits & voided); }
    bool matchesAssignment(qsizetype index, DeliveryAssignmentFilter filter) const;
    bool matchesFinancial(qsizetype index, DeliveryFinancialFilter filter) const;
    bool matchesSupervision(qsizetype index, QStringView courier, DeliverySupervisionState state) const;

    // Positions (in rows()) of the shown rows that pass every test of the criteria, in feed order.
    QList<qsizetype> filter(const DeliveryFeedCriteria& criteria) const;

    Records rowsAt(const QList<qsizetype>& indices) const;

    // Replaces one row and everything derived from it.
    void replace(qsizetype index, Record row);

private:
    static constexpr quint32 voided = 1u << 0;
    static constexpr int assignmentShift = 1;   // one bit per DeliveryAssignmentFilter value
    static constexpr int financialShift = 6;    // one bit per DeliveryFinancialFilter value
    static constexpr int supervisionShift = 13; // one bit per DeliverySupervisionState value

    // Courier numbers besides those of memberships (0, 1, ...).
    static constexpr qint32 noCourier = -1;      // null: nobody
    static constexpr qint32 absentCourier = -2;  // hidden from this user
    static constexpr qint32 otherCourier = -3;   // a value that is no membership id
    static constexpr qint32 anyCourier = -4;     // the filter "all"
    static constexpr qint32 unknownCourier = -5; // a filter naming a membership no row carries

    struct Entry {
        quint32 bits = 0;
        qint32 courier = noCourier;
        qint32 invoiceOffset = -1; // in m_text, when invoice_number is a text
        qint32 invoiceLength = 0;
        qint32 searchOffset = 0;
        qint32 searchLength = 0;
    };

    // The row's answers to the filter rules.
    static quint32 bitsOf(const DeliveryOrderFacts& facts);
    // Its courier number and texts, in row order.
    void layOut(Entry& entry, DeliveryOrderFacts& facts, const std::optional<QString>& invoice,
                const QString& search);
    qint32 courierNumber(QStringView courier) const;
    static bool passesCourier(const Entry& entry, qint32 number);

    Records m_rows;
    QList<DeliveryOrderFacts> m_facts;
    QList<Entry> m_entries;
    QString m_text; // invoice numbers and search texts, back to back
    QHash<QString, qint32> m_couriers;
};
