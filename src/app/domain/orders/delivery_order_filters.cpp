/*
 * Keeps the orders-tab filter choices in step with the current scope and turns them into feed
 * criteria. reset compares the scope key and two rights with the values stored at the last reset,
 * and clears the filters when any of them changed. openCourier and openMoneyFilter each set one
 * filter and clear the rest. criteria copies the choices out. search is never touched here, which
 * is why it survives scope changes.
 */
#include "domain/orders/delivery_order_filters.h"

#include "domain/orders/delivery_rules.h"
#include "domain/scope/delivery_scope_rules.h"

using namespace Qt::StringLiterals;

void DeliveryOrderFilters::reset(const std::optional<Record>& scope, const Records& deliveries,
                                 const std::optional<Records>& couriers) {
    // With no scope the key is nullopt, which equals the initial scopeKey, so a first reset
    // without a scope clears nothing.
    const std::optional<QString> key =
        scope ? std::optional<QString>(deliveryScopeKey(*scope)) : std::nullopt;
    const bool supervising = canSuperviseDeliveries(scope);
    const bool financial = scope && isTrue(*scope, u"can_view_financial");
    // Switching to another store changes the key, so courier, state, money and assignment all
    // return to all even when both rights stay the same.
    if (key != scopeKey || supervising != supervises || financial != viewsFinancial) {
        courier = u"all"_s;
        state = DeliverySupervisionState::all;
        money = DeliveryFinancialFilter::all;
        assignment = DeliveryAssignmentFilter::all;
        scopeKey = key;
        supervises = supervising;
        viewsFinancial = financial;
    }
    // "all" and "unassigned" are always offered; only a membership id needs the options (a pass over
    // every order when the directory is not known).
    if (courier != u"all" && courier != u"unassigned" &&
        !deliveryCourierOptions(deliveries, couriers).contains(courier))
        courier = u"all"_s;
}

void DeliveryOrderFilters::openCourier(const QString& membershipId) {
    courier = membershipId;
    state = DeliverySupervisionState::all;
    money = DeliveryFinancialFilter::all;
    assignment = DeliveryAssignmentFilter::all;
}

void DeliveryOrderFilters::openMoneyFilter(DeliveryFinancialFilter filter) {
    money = filter;
    courier = u"all"_s;
    state = DeliverySupervisionState::all;
    assignment = DeliveryAssignmentFilter::all;
}

DeliveryFeedCriteria DeliveryOrderFilters::criteria(const std::optional<Record>& scope,
                                                    const std::optional<QString>& linkInvoiceNumber) const {
    DeliveryFeedCriteria criteria;
    criteria.linkInvoiceNumber = linkInvoiceNumber;
    criteria.assignment = assignment;
    criteria.money = money;
    // Computed from the scope passed now, not from the stored supervises flag.
    criteria.supervises = canSuperviseDeliveries(scope);
    criteria.courier = courier;
    criteria.state = state;
    criteria.search = search;
    return criteria;
}
