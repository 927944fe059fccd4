// Exercises the exchange-rate record and the summary conversion. Neither may throw at all: bad
// rates are skipped and unconvertible amounts are reported as missing. The document may carry,
// besides "rates" and "shop_currency", "rows" (dashboard rows) and "display" (display currency).
#include "domain/money/delivery_currency_rates.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();

    const DeliveryCurrencyRates rates = DeliveryCurrencyRates::fromJson(document);
    const QStringList codes = rates.currencies();
    check(codes.contains(u"XAF"_qs));
    check(QSet<QString>(codes.begin(), codes.end()).size() == codes.size());
    for (const QString& code : codes) {
        const std::optional<double> rate = rates.rate(code);
        check(rate.has_value() && *rate > 0);
    }

    // Amounts taken from the input itself, converted between every pair of listed codes plus a few.
    QStringList pairs = codes.mid(0, 6);
    pairs << u"xaf"_qs << u"EUR"_qs << u"ZZZ"_qs << QString();
    QList<MinorAmount> amounts = {MinorAmount(0), MinorAmount(1), MinorAmount(-1), MinorAmount(65596)};
    for (const QJsonValue& value : document.value(u"amounts").toArray()) {
        try {
            amounts.append(deliveryMinorAmount(value));
        } catch (const FormatError&) {
        }
    }
    for (const MinorAmount& amount : amounts) {
        for (const QString& from : pairs) {
            check(rates.convert(amount, from, from) == amount);
            for (const QString& to : pairs) {
                const std::optional<MinorAmount> converted = rates.convert(amount, from, to);
                if (converted && amount == 0)
                    check(*converted == 0);
            }
        }
    }

    const Records rows = recordsOf(document.value(u"rows").toArray());
    const QString display =
        document.value(u"display").isString() ? document.value(u"display").toString() : QStringLiteral("XAF");
    const DeliveryConvertedTotals totals = convertDeliverySummary(rows, rates, display);
    check(QSet<QString>(totals.missing.begin(), totals.missing.end()).size() == totals.missing.size());
    for (auto it = totals.totals.begin(); it != totals.totals.end(); ++it) {
        check(it.key().endsWith(u"_minor"));
        (void)deliveryMinorAmount(QStringView(it.value())); // a FormatError here escapes: a crash
    }
    return 0;
}
