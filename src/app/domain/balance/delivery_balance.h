#pragma once

#include "domain/money/delivery_currency_rates.h"
#include "domain/records/record.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The rules of the balance tab: display currency, dashboard days, identity, groups per courier,
// metric tiles and the courier pictures.

// The display currency: the stored code when the rates hold it exactly; else the shop currency
// upper-cased; else "XAF".
QString deliveryDisplayCurrency(const std::optional<QString>& stored, const DeliveryCurrencyRates& rates);

// first_day and last_day of the dashboard read: the days of summaryDay decoded, else of the scope's
// business_day decoded, else the business_day text for both; both none for the whole history.
std::pair<std::optional<QString>, std::optional<QString>>
deliveryDashboardDays(const std::optional<QString>& summaryDay, const Record& scope);

// "summary:" workspace ":" store ":" encoded period ":" courier ":" refreshedAt: a new identity means
// a new load of the converted summary.
QString deliverySummaryIdentity(const Record& scope, const std::optional<QString>& summaryDay,
                                const std::optional<QString>& summaryCourier,
                                const std::optional<QDateTime>& refreshedAt);

// The preference key of the display currency of one workspace.
QString deliverySummaryCurrencyKey(const QString& workspaceId);

// The dashboard rows of one courier (or of the orders without one: empty id).
struct DeliveryCourierGroup {
    QString id;    // courier_member_id, empty when absent or null
    QString label; // courier_label of the group's last row, or "Commandes non affectées"
    Records rows;
};

// Groups in the order of each id's first row.
QList<DeliveryCourierGroup> deliveryCourierGroups(const Records& rows);

// The groups with the converted totals of each and of all the rows, every row converted once: the
// figures of convertDeliverySummary on each group's rows and on all the rows.
struct DeliveryConvertedGroups {
    QList<DeliveryCourierGroup> groups;
    QList<DeliveryConvertedTotals> groupTotals; // one per group, in the same order
    DeliveryConvertedTotals totals;
};
DeliveryConvertedGroups convertDeliveryGroups(const Records& rows, const DeliveryCurrencyRates& rates,
                                              QStringView displayCurrency);

// "<sold> vendus · <to deposit> à déposer" of converted totals in the display currency.
QString deliveryCourierGroupLine(const DeliveryConvertedTotals& totals, const QString& displayCurrency);

// The amount of one key of converted totals as shown ("0" in the currency when absent).
QString deliveryTotalText(const DeliveryConvertedTotals& totals, const QString& key,
                          const QString& displayCurrency);

// One tile of the metric grid (its colour belongs to the theme).
struct DeliveryMetricTile {
    QString key;
    QString label;
    QString explanation;
    QString icon;
};
const QList<DeliveryMetricTile>& deliveryMetricTiles();

// Width of one tile for the available width: three per row from 760, two from 420 when the text scale
// is at most 1.3, else the whole width.
int deliveryMetricTileWidth(int available, qreal textScale = 1.0);

// "Fuseau : " and the summary's timezone, else the scope's, else "—".
QString deliveryTimezoneLine(const std::optional<Record>& summary, const std::optional<Record>& scope);

// The letter of a courier's picture: the first character of the trimmed label, upper-cased; "?" when
// blank.
QString deliveryAvatarInitial(const QString& label);

// Membership id → avatar URL (none when absent or not a text), for each directory row with a text id.
QHash<QString, std::optional<QString>> deliveryCourierPhotos(const std::optional<Records>& couriers);

// Whether a picture may be fetched from this URL: https with a host, or http(s) on the local
// backend's host and port when the build talks to a local backend (localBackend: its URL, else none).
bool deliveryAvatarUrlAllowed(const QUrl& url, const std::optional<QUrl>& localBackend);
