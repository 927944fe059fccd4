/*
 * Builds the workflow and assignment filter choices of the orders tab. Supervision states map to
 * workflow keys, and those keys pick descriptions from the status presentation table. returned is
 * shown as cancelled, while all and onHold have no key. Assignment chips come from the
 * deliveryAssignmentFilters list, and their counts come from one pass over the shown rows of a
 * feed.
 */
#include "domain/orders/delivery_workflow_choice.h"

#include "domain/orders/delivery_status_presentation.h"

using namespace Qt::StringLiterals;

// The counts array is indexed by filter value, so it needs exactly one slot per filter.
static_assert(std::tuple_size_v<DeliveryAssignmentCounts> == deliveryAssignmentFilters.size());

QString deliveryWorkflowFilterKey(DeliverySupervisionState state) {
    switch (state) {
    case DeliverySupervisionState::awaitingPickup:
        return u"planned"_s;
    case DeliverySupervisionState::inTransit:
        return u"assigned"_s;
    case DeliverySupervisionState::delivered:
        return u"delivered"_s;
    case DeliverySupervisionState::deposited:
        return u"deposited"_s;
    case DeliverySupervisionState::failed:
        // failed maps to recovery_pending, the status of goods that must come back.
        return u"recovery_pending"_s;
    case DeliverySupervisionState::cancelled:
    // cancelled and returned share a key, so both reach the cancelled row of the table.
    case DeliverySupervisionState::returned:
        return u"cancelled"_s;
    case DeliverySupervisionState::all:
    case DeliverySupervisionState::onHold:
        break;
    }
    return u"all"_s;
}

DeliverySupervisionState deliveryShownSupervisionState(DeliverySupervisionState state) {
    return state == DeliverySupervisionState::returned ? DeliverySupervisionState::cancelled : state;
}

// Returns empty for all and onHold. Otherwise, failed for example gives "Livraison : ", then its
// label, ". ", then the recovery_pending description.
QString deliveryWorkflowFilterTooltip(DeliverySupervisionState state) {
    const DeliverySupervisionState shown = deliveryShownSupervisionState(state);
    const QString key = deliveryWorkflowFilterKey(shown);
    if (key == u"all")
        return {};
    return u"Livraison : "_s + deliverySupervisionStateLabel(shown) + u". "_s +
           deliveryStatusDescription(key);
}

QList<DeliveryWorkflowChoice> deliveryWorkflowChoices() {
    using State = DeliverySupervisionState;
    // returned and onHold are not offered, since returned is merged into cancelled.
    constexpr State offered[] = {State::all,       State::awaitingPickup, State::inTransit, State::delivered,
                                 State::deposited, State::failed,         State::cancelled};
    QList<DeliveryWorkflowChoice> choices;
    choices.reserve(std::size(offered));
    for (const State state : offered) {
        const QString key = deliveryWorkflowFilterKey(state);
        choices.append({
            .value = state,
            .label = deliverySupervisionStateLabel(state),
            .key = key,
            .description = state == State::all ? u"Toutes les livraisons accessibles de la boutique."_s
                                               : deliveryStatusDescription(key),
        });
    }
    return choices;
}

QList<DeliveryAssignmentFilter> deliveryAssignmentChipValues(bool hidePersonal) {
    QList<DeliveryAssignmentFilter> values;
    for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters) {
        const bool personal =
            filter == DeliveryAssignmentFilter::ready || filter == DeliveryAssignmentFilter::mine;
        // Leaves out the ready and mine chips when hidePersonal is set; the order follows
        // deliveryAssignmentFilters.
        if (!(hidePersonal && personal))
            values.append(filter);
    }
    return values;
}

QString deliveryAssignmentChipIcon(DeliveryAssignmentFilter filter) {
    switch (filter) {
    case DeliveryAssignmentFilter::ready:
        return u"inbox"_s;
    case DeliveryAssignmentFilter::all:
        return u"list"_s;
    case DeliveryAssignmentFilter::mine:
        return u"person_pin"_s;
    case DeliveryAssignmentFilter::assigned:
        return u"assignment_ind"_s;
    case DeliveryAssignmentFilter::unassigned:
        return u"person_add"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

DeliveryAssignmentCounts deliveryAssignmentCounts(const DeliveryFeed& feed) {
    DeliveryAssignmentCounts counts{};
    for (qsizetype i = 0; i < feed.size(); ++i) {
        if (!feed.isShown(i))
            continue;
        // A row is counted under every filter it matches, so the counts can overlap and sum to
        // more than the number of rows shown.
        for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters)
            if (feed.matchesAssignment(i, filter))
                ++counts[std::size_t(filter)];
    }
    return counts;
}

QString deliveryAssignmentChipText(DeliveryAssignmentFilter filter, int count) {
    // A count of 3 gives the filter's label followed by " · 3".
    return deliveryAssignmentFilterLabel(filter) + u" · "_s + QString::number(count);
}
