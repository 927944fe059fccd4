#pragma once

#include "application/delivery_feed_filter.h"
#include "application/delivery_filters.h"
#include "application/record.h"

#include <QHash>
#include <QList>
#include <QString>

// The filter answers of every row of one feed snapshot, computed once when the snapshot arrives.
// Reading a field of a decoded row is costly (each row is its own JSON container), while the orders tab
// filters again on every keystroke and every notification; the index turns that pass into a scan of a
// small contiguous table. Its answers are exactly those of the pure rules (deliveryOrdersShown,
// matchesDeliveryAssignment, matchesDeliveryFinancial, matchesDeliverySupervision, matchesDeliverySearch).
class DeliveryFeedIndex {
public:
    DeliveryFeedIndex() = default;
    explicit DeliveryFeedIndex(Records rows);

    // Whether the index was built from this very list (shared data), so a rebuild can be skipped.
    bool isFor(const Records& rows) const {
        return rows.size() == m_rows.size() && rows.constData() == m_rows.constData();
    }

    const Records& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

    // Not a voided invoice.
    bool isShown(qsizetype index) const { return !(m_entries.at(index).flags & voided); }
    bool matchesAssignment(qsizetype index, DeliveryAssignmentFilter filter) const;
    bool matchesFinancial(qsizetype index, DeliveryFinancialFilter filter) const;
    bool matchesSupervision(qsizetype index, QStringView courier, DeliverySupervisionState state) const;

    // Positions (in rows()) of the shown rows that pass every test of the criteria, in feed order.
    QList<qsizetype> filter(const DeliveryFeedCriteria& criteria) const;

    Records rowsAt(const QList<qsizetype>& indices) const;

private:
    static constexpr quint32 voided = 1u << 0;
    static constexpr quint32 onHold = 1u << 1;
    static constexpr quint32 invoiceIsText = 1u << 2;
    static constexpr int assignmentShift = 3; // one bit per DeliveryAssignmentFilter value
    static constexpr int financialShift = 8;  // one bit per DeliveryFinancialFilter value

    enum class Courier : quint8 { absent, none, member, other };

    struct Entry {
        quint32 flags = 0;
        quint8 workflow = 0; // position in the list of workflow statuses, or its size for any other
        Courier courier = Courier::absent;
        qsizetype courierId = -1;
        qsizetype invoiceOffset = 0;
        qsizetype invoiceLength = 0;
        qsizetype searchOffset = 0;
        qsizetype searchLength = 0;
    };

    struct CourierTest {
        bool any = false;
        Courier kind = Courier::none;
        qsizetype id = -1;
    };

    CourierTest courierTest(QStringView courier) const;
    static bool passes(const Entry& entry, const CourierTest& test);
    static int workflowPosition(QStringView status);
    static int expectedWorkflow(DeliverySupervisionState state);

    Records m_rows;
    QList<Entry> m_entries;
    QString m_text; // invoice numbers and lower-cased search texts, back to back
    QHash<QString, qsizetype> m_courierIds;
};
