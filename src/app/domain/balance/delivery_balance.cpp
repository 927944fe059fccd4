/*
 * Derives the balance tab's values from records: the display currency, the dashboard's first and
 * last day, a summary identity string, per-courier groups with converted totals, tile layout,
 * timezone text and courier avatar data. addToGroup is shared by deliveryCourierGroups and
 * convertDeliveryGroups, so both produce the same group order and labels. Only deliveryMetricTiles
 * keeps state: a static list built once.
 */
#include "domain/balance/delivery_balance.h"

#include "domain/money/delivery_money.h"
#include "domain/money/delivery_period.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// A stored code wins only when rates.rate finds it. Example: stored "EUR" with no rate and shop
// currency "xof" gives "XOF"; with no shop currency either, the result is "XAF".
QString deliveryDisplayCurrency(const std::optional<QString>& stored, const DeliveryCurrencyRates& rates) {
    if (stored && rates.rate(*stored))
        return *stored;
    if (rates.shopCurrency())
        return rates.shopCurrency()->toUpper();
    return u"XAF"_s;
}

std::pair<std::optional<QString>, std::optional<QString>>
deliveryDashboardDays(const std::optional<QString>& summaryDay, const Record& scope) {
    // summaryDay is preferred. business_day is tried only when summaryDay does not decode and
    // business_day is a JSON string.
    std::optional<DeliveryPeriod> period = DeliveryPeriod::decode(summaryDay);
    const QJsonValue businessDay = scope.value(u"business_day");
    if (!period && businessDay.isString())
        period = DeliveryPeriod::decode(businessDay.toString());
    if (period)
        return period->days();
    // When neither decodes, both halves get the same jsonText of business_day.
    const QString text = jsonText(businessDay);
    return {text, text};
}

// The period is chosen the same way as in deliveryDashboardDays. Missing parts become empty text
// between the colons. Example: workspace "w1", store "s2", no period, courier or time gives
// "summary:w1:s2:::".
QString deliverySummaryIdentity(const Record& scope, const std::optional<QString>& summaryDay,
                                const std::optional<QString>& summaryCourier,
                                const std::optional<QDateTime>& refreshedAt) {
    std::optional<DeliveryPeriod> period = DeliveryPeriod::decode(summaryDay);
    if (!period && scope.value(u"business_day").isString())
        period = DeliveryPeriod::decode(scope.value(u"business_day").toString());
    // Milliseconds are kept, so two refreshes within one second still give different identities.
    return u"summary:"_s + textOf(scope, u"workspace_id") + u':' + textOf(scope, u"store_id") + u':' +
           (period ? period->encoded() : QString()) + u':' + summaryCourier.value_or(QString()) + u':' +
           (refreshedAt ? refreshedAt->toString(Qt::ISODateWithMs) : QString());
}

// One key per workspace, under a versioned prefix.
QString deliverySummaryCurrencyKey(const QString& workspaceId) {
    return u"trevando.summary.currency.v1."_s + workspaceId;
}

namespace {

// Adds a row to the group of its courier (made at its first row) and returns the group's position.
qsizetype addToGroup(QList<DeliveryCourierGroup>& groups, QHash<QString, qsizetype>& index,
                     const Record& row) {
    // A text id is used as it stands. Any other JSON value goes through jsonText, so rows with a
    // missing or null id share one group.
    const QJsonValue idValue = row.value(u"courier_member_id");
    const QString id = idValue.isString() ? idValue.toString() : jsonText(idValue);
    auto found = index.constFind(id);
    qsizetype at;
    // An id's first row appends its group at the end and records its position. Groups therefore
    // keep the order of each id's first appearance.
    if (found == index.constEnd()) {
        at = groups.size();
        index.insert(id, at);
        groups.append(DeliveryCourierGroup{.id = id, .label = {}, .rows = {}});
    } else {
        at = *found;
    }
    DeliveryCourierGroup& group = groups[at];
    group.rows.append(row);
    const QJsonValue label = row.value(u"courier_label");
    // The label is overwritten on every row, so the group shows its last row's label. A last row
    // without a text label resets it to "Commandes non affectées" even when earlier rows had one.
    group.label = label.isString() ? label.toString() : u"Commandes non affectées"_s;
    return at;
}

} // namespace

QList<DeliveryCourierGroup> deliveryCourierGroups(const Records& rows) {
    QList<DeliveryCourierGroup> groups;
    QHash<QString, qsizetype> index;
    for (const Record& row : rows)
        addToGroup(groups, index, row);
    return groups;
}

// Each row is converted once and added both to its group's sums and to the overall sums.
DeliveryConvertedGroups convertDeliveryGroups(const Records& rows, const DeliveryCurrencyRates& rates,
                                              QStringView displayCurrency) {
    DeliveryConvertedGroups result;
    QHash<QString, qsizetype> index;
    QList<DeliveryConvertedSums> groupSums;
    DeliveryConvertedSums all;
    for (const Record& row : rows) {
        const qsizetype at = addToGroup(result.groups, index, row);
        // groupSums runs parallel to result.groups. A new group is appended at position
        // groupSums.size(), so that is exactly when its slot must be added; an existing group
        // returns a smaller position.
        if (at == groupSums.size())
            groupSums.append(DeliveryConvertedSums());
        const DeliveryConvertedSums::Row converted =
            DeliveryConvertedSums::convertRow(row, rates, displayCurrency);
        groupSums[at].add(converted);
        all.add(converted);
    }
    // Totals are produced only after every row has been added, one per group in group order.
    result.groupTotals.reserve(groupSums.size());
    for (const DeliveryConvertedSums& sums : std::as_const(groupSums))
        result.groupTotals.append(sums.totals());
    result.totals = all.totals();
    return result;
}

QString deliveryTotalText(const DeliveryConvertedTotals& totals, const QString& key,
                          const QString& displayCurrency) {
    // A key absent from the totals is shown as "0" in the display currency.
    return deliveryMoneyText(totals.totals.value(key, u"0"_s), displayCurrency);
}

QString deliveryCourierGroupLine(const DeliveryConvertedTotals& totals, const QString& displayCurrency) {
    return deliveryTotalText(totals, u"sold_minor"_s, displayCurrency) + u" vendus · "_s +
           deliveryTotalText(totals, u"cash_to_deposit_minor"_s, displayCurrency) + u" à déposer"_s;
}

// Built on first call; the returned reference stays valid for the rest of the program.
const QList<DeliveryMetricTile>& deliveryMetricTiles() {
    static const QList<DeliveryMetricTile> tiles{
        {u"sold_minor"_s, u"Ventes validées"_s, u"Produits TTC confirmés par une personne autorisée"_s,
         u"task_alt"_s},
        {u"deposited_minor"_s, u"Dépôts confirmés"_s, u"Argent réellement reçu par l’entreprise"_s,
         u"account_balance"_s},
        {u"cash_declared_minor"_s, u"Espèces déclarées"_s, u"Encaissées par le livreur auprès des clients"_s,
         u"payments"_s},
        {u"cash_to_deposit_minor"_s, u"À déposer"_s, u"Espèces déclarées, dépôt pas encore confirmé"_s,
         u"account_balance_wallet"_s},
        {u"sale_confirmation_pending_minor"_s, u"Livraison à confirmer"_s,
         u"Livraison déclarée, vente pas encore validée"_s, u"pending_actions"_s},
        {u"cancelled_minor"_s, u"Annulations"_s, u"Valeur annulée ; retour physique contrôlé à part"_s,
         u"cancel"_s},
    };
    return tiles;
}

// 24 and 12 are subtracted before dividing among three and two tiles. Examples: 1000 gives 976 / 3
// = 325. 500 at scale 1.0 gives 488 / 2 = 244. 500 at scale 1.5 gives 500.
int deliveryMetricTileWidth(int available, qreal textScale) {
    if (available >= 760)
        return (available - 24) / 3;
    if (available >= 420 && textScale <= 1.3)
        return (available - 12) / 2;
    return available;
}

// The summary is checked before the scope. A source that is absent, or whose timezone is not text,
// is skipped.
QString deliveryTimezoneLine(const std::optional<Record>& summary, const std::optional<Record>& scope) {
    for (const std::optional<Record>* source : {&summary, &scope}) {
        if (*source) {
            const QJsonValue zone = (*source)->value(u"timezone");
            if (zone.isString())
                return u"Fuseau : "_s + zone.toString();
        }
    }
    return u"Fuseau : —"_s;
}

QString deliveryAvatarInitial(const QString& label) {
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return u"?"_s;
    // A character outside the basic plane is one letter: keep its surrogate pair whole.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // A leading high surrogate followed by another unit takes two units, so a character outside
    // the basic plane is not split. "  éric" gives "É".
    return trimmed.left(length).toUpper();
}

// Rows without a text membership_id are skipped. QHash::insert replaces, so a later row with the
// same id overwrites an earlier one.
QHash<QString, std::optional<QString>> deliveryCourierPhotos(const std::optional<Records>& couriers) {
    QHash<QString, std::optional<QString>> photos;
    if (!couriers)
        return photos;
    for (const Record& row : *couriers) {
        const QJsonValue id = row.value(u"membership_id");
        if (!id.isString())
            continue;
        const QJsonValue url = row.value(u"avatar_url");
        // A non-text avatar_url still adds the id, mapped to none.
        photos.insert(id.toString(), url.isString() ? std::optional<QString>(url.toString()) : std::nullopt);
    }
    return photos;
}

// Invalid URLs, hostless URLs and URLs with user info are refused first.
bool deliveryAvatarUrlAllowed(const QUrl& url, const std::optional<QUrl>& localBackend) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http" || !localBackend)
        return false;
    return url.host().compare(localBackend->host(), Qt::CaseInsensitive) == 0 &&
           url.port(80) == localBackend->port(80);
}
