/*
 * Filters rows one at a time, deriving each row's facts on every call. The tests run in the same
 * order as DeliveryFeed::filter: invoice link, assignment, money, supervision only when
 * supervising, then search.
 */
#include "domain/orders/delivery_feed_filter.h"

bool matchesDeliverySearch(const Record& row, QStringView search) {
    return matchesDeliverySearchText(deliverySearchText(row), deliverySearchNeedle(search));
}

bool matchesDeliveryInvoiceLink(const QJsonValue& invoiceNumber, const std::optional<QString>& link) {
    // No link matches every row; otherwise a non-string invoice number never matches.
    return !link || (invoiceNumber.isString() && invoiceNumber.toString() == *link);
}

Records filterDeliveryFeed(const Records& shownRows, const DeliveryFeedCriteria& criteria) {
    // The needle is normalised once for the whole pass.
    const QString needle = deliverySearchNeedle(criteria.search);
    Records result;
    for (const Record& row : shownRows) {
        if (!matchesDeliveryInvoiceLink(row.value(u"invoice_number"), criteria.linkInvoiceNumber))
            continue;
        const DeliveryOrderFacts order = deliveryOrderFacts(row);
        if (!matchesDeliveryAssignment(order, criteria.assignment))
            continue;
        if (!matchesDeliveryFinancial(order, criteria.money))
            continue;
        if (criteria.supervises && !matchesDeliverySupervision(order, criteria.courier, criteria.state))
            continue;
        if (!matchesDeliverySearchText(deliverySearchText(row), needle))
            continue;
        result.append(row);
    }
    return result;
}
