/*
 * Builds the supervision views: how many rows fall under each financial filter, one line of counts
 * per courier in the directory, courier search, and titles and subtitles. Order facts come from
 * deliveryOrderFacts. Courier lines join directory rows to orders by membership id, and the
 * on-the-road and finished status sets decide the in-transit and open counts.
 */
#include "domain/balance/delivery_supervision.h"

#include "domain/orders/delivery_order_facts.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The statuses that count an order as on the road.
bool onTheRoad(const QString& status) {
    return status == u"in_transit" || status == u"partially_delivered";
}

// Statuses that end an order; any other status counts as open.
bool finished(const QString& status) {
    return status == u"delivered" || status == u"deposited" || status == u"cancelled" ||
           status == u"returned" || status == u"failed";
}

// The "s" is added only from 2 on: 0 and 1 stay singular, so 0 gives "0 commande".
QString plural(qsizetype count, const QString& word) {
    return QString::number(count) + word + (count >= 2 ? u"s"_s : QString());
}

} // namespace

QString deliveryFinancialIcon(DeliveryFinancialFilter filter) {
    switch (filter) {
    case DeliveryFinancialFilter::all:
        return u"account_balance_wallet"_s;
    case DeliveryFinancialFilter::salePending:
        return u"pending_actions"_s;
    case DeliveryFinancialFilter::sold:
        return u"task_alt"_s;
    case DeliveryFinancialFilter::cashDue:
        return u"payments"_s;
    case DeliveryFinancialFilter::deposited:
        return u"account_balance"_s;
    case DeliveryFinancialFilter::unsold:
        return u"inventory_2"_s;
    case DeliveryFinancialFilter::cancelled:
        return u"cancel"_s;
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// The counts are indexed by each filter's enum value, so the array order follows the enum.
std::array<qsizetype, deliveryFinancialFilters.size()> deliveryMoneyStateCounts(const Records& rows) {
    std::array<qsizetype, deliveryFinancialFilters.size()> counts{};
    for (const Record& row : rows) {
        const DeliveryOrderFacts facts = deliveryOrderFacts(row);
        for (DeliveryFinancialFilter filter : deliveryFinancialFilters) {
            // One row may match several filters and is counted under each.
            if (matchesDeliveryFinancial(facts, filter))
                ++counts[std::size_t(filter)];
        }
    }
    return counts;
}

// One line per directory row, in directory order. Order rows then add their counts to the line of
// their courier.
QList<DeliveryCourierLine> deliveryCourierLines(const Records& couriers, const Records& rows) {
    QList<DeliveryCourierLine> lines;
    lines.reserve(couriers.size());
    QHash<QString, qsizetype> index;
    for (const Record& courier : couriers) {
        DeliveryCourierLine line;
        line.membershipId = textOf(courier, u"membership_id");
        line.label = textOf(courier, u"label");
        const QJsonValue avatar = courier.value(u"avatar_url");
        if (avatar.isString())
            line.avatarUrl = avatar.toString();
        // QHash::insert replaces, so each id maps to the position of the latest line inserted with
        // it. Counting and copying below both use that position.
        index.insert(line.membershipId, lines.size());
        lines.append(line);
    }
    // One directory id may appear once only in practice; a repeated id counts on its first line.
    for (const Record& row : rows) {
        // Rows whose courier is not text, or not in the directory, are skipped.
        const QJsonValue courier = row.value(u"courier_member_id");
        if (!courier.isString())
            continue;
        const auto found = index.constFind(courier.toString());
        if (found == index.constEnd())
            continue;
        DeliveryCourierLine& line = lines[*found];
        const QString status = textOf(row, u"status");
        // Every matched row counts as an order. In-transit follows status, and cancelled counts
        // only the status "cancelled".
        ++line.orders;
        if (onTheRoad(status))
            ++line.inTransit;
        if (status == u"cancelled")
            ++line.cancelled;
        const QJsonValue workflow = row.value(u"workflow_status");
        // Open uses workflow_status when it is text, else status. Example: status "in_transit"
        // with workflow "delivered" counts as in transit but not open.
        if (!finished(workflow.isString() ? workflow.toString() : status))
            ++line.open;
    }
    // Lines of a repeated id share the counts of the first.
    for (DeliveryCourierLine& line : lines) {
        // Each line takes the counts of the position its id maps to, so lines sharing an id show
        // identical figures.
        const DeliveryCourierLine& first = lines.at(index.value(line.membershipId));
        line.orders = first.orders;
        line.inTransit = first.inTransit;
        line.cancelled = first.cancelled;
        line.open = first.open;
    }
    return lines;
}

// Trimmed and lowercased once. deliveryCourierMatches lowercases the label, and an empty search
// matches every label.
QString deliveryCourierSearch(const QString& typed) {
    return typed.trimmed().toLower();
}

bool deliveryCourierMatches(const QString& label, const QString& search) {
    return label.toLower().contains(search);
}

QString deliveryDashboardCourierText(const DeliveryCourierLine& line) {
    return QString::number(line.orders) + u" commande(s) · "_s + QString::number(line.inTransit) +
           u" en livraison · "_s + QString::number(line.cancelled) + u" annulée(s)"_s;
}

// "…" stands for the count while the directory is not loaded.
QString deliveryActiveCouriersTitle(const std::optional<Records>& couriers) {
    return u"Livreurs actifs · "_s + (couriers ? QString::number(couriers->size()) : u"…"_s);
}

// Zero gets its own text; otherwise the count is pluralised.
QString deliveryRosterSubtitle(qsizetype open) {
    if (open == 0)
        return u"Aucune commande en cours"_s;
    return plural(open, u" commande"_s) + u" en cours"_s;
}

QString deliveryRosterTitle(const std::optional<Records>& couriers) {
    return couriers ? u"Livreurs · "_s + QString::number(couriers->size()) : u"Livreurs"_s;
}

// The trimmed workspace name is preferred, then the store name. With neither, the shop part is
// left out.
QString deliveryRosterIntro(const std::optional<Record>& scope) {
    QString shop;
    if (scope) {
        shop = textOf(*scope, u"workspace_name").trimmed();
        if (shop.isEmpty())
            shop = textOf(*scope, u"store_name").trimmed();
    }
    QString text = u"Équipe Pendrova « Livreurs »"_s;
    if (!shop.isEmpty())
        text += u" de "_s + shop;
    return text + u" : ajout automatique, sans invitation ni affectation."_s;
}

// No text is needed when the list has rows. An unloaded list reads as loading or unavailable
// according to busy.
std::optional<QString> deliveryRosterEmptyText(const std::optional<Records>& couriers, bool busy) {
    if (!couriers)
        return busy ? u"Lecture des livreurs…"_s
                    : u"Liste des livreurs indisponible. Réactualisez la boutique."_s;
    if (couriers->isEmpty())
        return u"Aucun livreur actif. Ajoutez des membres à l’équipe « Livreurs » dans Pendrova."_s;
    return std::nullopt;
}

// Distinct couriers with a non-empty text id and an on-the-road order; a courier with several such
// orders counts once.
qsizetype deliveryCouriersOnTheRoad(const Records& rows) {
    QSet<QString> couriers;
    for (const Record& row : rows) {
        const QJsonValue courier = row.value(u"courier_member_id");
        if (courier.isString() && !courier.toString().isEmpty() && onTheRoad(textOf(row, u"status")))
            couriers.insert(courier.toString());
    }
    return couriers.size();
}

// The staff part appears only when the staff count is known.
QString deliveryGlanceSubtitle(qsizetype couriers, qsizetype onTheRoad, std::optional<qsizetype> staff) {
    QString text =
        plural(couriers, u" livreur"_s) + u" · "_s + QString::number(onTheRoad) + u" en livraison"_s;
    if (staff)
        text += u" · "_s + plural(*staff, u" superviseur"_s) + u" / manager"_s;
    return text;
}

// Counts members whose active field isTrue accepts.
qsizetype deliveryActiveStaff(const Records& members) {
    qsizetype count = 0;
    for (const Record& member : members) {
        if (isTrue(member, u"active"))
            ++count;
    }
    return count;
}
