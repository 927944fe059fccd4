/*
 * Filters a list of delivery rows against the feed criteria, reading each row's raw JSON fields in
 * turn: the invoice link, then the assignment and financial filters, then the supervision filters
 * when the criteria supervise, and last a case-insensitive substring search.
 */
#include "application/delivery_feed_filter.h"

namespace {

QString searchNeedle(QStringView search) {
    return search.trimmed().toString().toLower();
}

// The three searched fields joined by single spaces, so a search may span two of them.
bool containsNeedle(const Record& row, const QString& needle) {
    if (needle.isEmpty())
        return true;
    QString haystack = jsonText(row.value(u"invoice_number"));
    haystack += u' ';
    haystack += jsonText(row.value(u"order_id"));
    haystack += u' ';
    haystack += jsonText(row.value(u"courier_name"));
    return std::move(haystack).toLower().contains(needle);
}

} // namespace

bool matchesDeliverySearch(const Record& row, QStringView search) {
    return containsNeedle(row, searchNeedle(search));
}

Records filterDeliveryFeed(const Records& shownRows, const DeliveryFeedCriteria& criteria) {
    // The needle is trimmed and lowered once for the whole list; an empty needle matches every
    // row.
    const QString needle = searchNeedle(criteria.search);
    Records result;
    for (const Record& row : shownRows) {
        if (criteria.linkInvoiceNumber) {
            const QJsonValue invoice = row.value(u"invoice_number");
            // An invoice number that is not text never equals the link's number, so such rows drop
            // out while a link filter is set.
            if (!invoice.isString() || invoice.toString() != *criteria.linkInvoiceNumber)
                continue;
        }
        if (!matchesDeliveryAssignment(row, criteria.assignment))
            continue;
        if (!matchesDeliveryFinancial(row, criteria.money))
            continue;
        if (criteria.supervises && !matchesDeliverySupervision(row, criteria.courier, criteria.state))
            continue;
        if (!containsNeedle(row, needle))
            continue;
        result.append(row);
    }
    return result;
}
