// Exercises the validators of the financial summary, the per-order amounts model, the ISO date-time
// reader and the period codec. Only the documented FormatError and TypeError may escape the
// validators; any other exception, or a broken invariant, aborts.
#include "domain/money/delivery_financial_amounts_model.h"
#include "domain/money/delivery_financial_summary.h"
#include "domain/money/delivery_period.h"
#include "domain/records/delivery_date_time.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void validate(const std::function<void()>& run) {
    try {
        run();
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
}

void checkPeriodText(QStringView text) {
    const std::optional<DeliveryPeriod> period = DeliveryPeriod::decode(text);
    if (!period)
        return;
    check(period->firstDay().isValid() && period->lastDay().isValid());
    (void)period->label();
    (void)period->days();
    // The encoding writes the year unpadded, as the Part requires, and the reader wants at least
    // four digits: only years from 1000 on survive a round trip (the picker never offers others).
    if (period->firstDay().year() < 1000 || period->lastDay().year() < 1000)
        return;
    const std::optional<DeliveryPeriod> again = DeliveryPeriod::decode(period->encoded());
    check(again.has_value() && again->same(*period) && again->encoded() == period->encoded());
}

void checkDateTime(QStringView text) {
    const std::optional<DeliveryDateTime> parsed = DeliveryDateTime::parse(text);
    if (!parsed)
        return;
    check(parsed->date.isValid() && parsed->time.isValid());
    check(parsed->microsecond >= 0 && parsed->microsecond < 1000000);
    check(parsed->time.msec() == parsed->microsecond / 1000);
    (void)parsed->calendarDate();
    (void)parsed->microsecondsSinceEpoch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    checkDateTime(text);
    checkPeriodText(text);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject object = document.object();
    validate([&] {
        const DeliveryFinancialSummary summary = DeliveryFinancialSummary::fromJson(object);
        check(summary.contractVersion == 1);
        check(summary.currentAt.isValid());
        check(summary.currencyRows.size() == object.value(u"currency_rows").toArray().size());
        check(summary.courierRows.size() == object.value(u"courier_rows").toArray().size());
    });
    validate([&] { DeliveryFinancialAggregate::fromJson(object); });
    validate([&] { DeliveryFinancialPeriod::fromJson(object); });
    validate([&] { DeliveryFinancialCurrent::fromJson(object); });
    validate([&] { DeliveryFinancialAmountsModel::parse(object); });
    // Every nested object of the top level as a row and as a financial record, and the first
    // element of each list as a row, so that near-valid documents reach the inner rules.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            checkDateTime(it.value().toString());
            checkPeriodText(it.value().toString());
        }
        const QJsonObject nested =
            it.value().isArray() ? it.value().toArray().first().toObject() : it.value().toObject();
        validate([&] { DeliveryFinancialAggregate::fromJson(nested); });
        validate([&] { DeliveryFinancialAmountsModel::parse(nested); });
    }
    return 0;
}
