#pragma once

#include "domain/money/delivery_financial_summary.h"
#include "domain/orders/delivery_feed.h"
#include "domain/records/record.h"
#include "domain/scope/delivery_scope_rules.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

/**
 * The observable state of the delivery workspace of one signed-in user. DeliveryController owns it and
 * is its only writer; every screen of the workspace reads it again on each changed() of the controller.
 */
struct DeliveryControllerState {
    std::optional<QString> linkWorkspaceId;                 // workspace requested by an invoice link
    std::optional<QString> linkStoreId;                     // store requested by an invoice link
    std::optional<QString> linkInvoiceNumber;               // while set, the feed shows only this invoice
    Records scopes;                                         // the user's scopes, most used first
    Records deliveries;                                     // orders of the current scope
    DeliveryFeed feed;                                      // the same orders with their derived facts
    Records shops;                                          // shop directory rows
    std::optional<Record> scope;                            // current scope
    std::optional<Record> pendingMutation;                  // the one mutation not yet confirmed
    std::optional<Record> rememberedScope;                  // loaded from the scope memory at start
    std::optional<Record> summary;                          // financial summary of the current scope
    std::optional<DeliveryFinancialSummary> summaryFigures; // what the summary parsed into
    std::optional<Records> couriers;                        // none when the scope does not supervise
    std::optional<QString> summaryCourier; // membership id of the balance's courier; none: all
    std::optional<QDateTime> refreshedAt;  // end of the last complete refresh (local time)
    bool invalidated = false;              // a refresh was asked for while busy
    std::optional<QString> summaryDay;     // encoded summary period; none: the backend's default
    std::optional<QString> summaryNotice;  // notice on the balance
    std::optional<QString> message;        // message at the top of the workspace
    std::optional<QString> linkNotice;     // notice about the requested link
    DeliveryScopeUsage usage;              // use counts per scope key
    bool busy = false;                     // a refresh, a shop opening or a mutation runs
    bool accessVerified = false;           // the last refresh succeeded; actions require it
    quint64 generation = 0;                // bumped whenever results in flight must be dropped
    bool disposed = false;
};

// The fixed sentences the controller puts into message, summaryNotice and linkNotice.
namespace DeliveryControllerText {
inline constexpr QStringView accessUnavailable =
    u"Accès indisponible. Les données sont masquées jusqu’au prochain contrôle.";
inline constexpr QStringView amountsHidden = u"Les montants sont masqués jusqu’au prochain contrôle d’accès.";
inline constexpr QStringView rightsChanged = u"Vos droits ont changé. Le bilan est en cours de vérification.";
inline constexpr QStringView shopUnavailable =
    u"Boutique inaccessible. Vérifiez sa configuration et vos droits.";
inline constexpr QStringView scopeOrAccessChanged =
    u"La boutique ou les droits ont changé. Vérifiez puis recommencez.";
inline constexpr QStringView requestNotSaved = u"La demande n’a pas pu être sauvegardée. Réessayez.";
inline constexpr QStringView notConfirmed = u"Confirmation non reçue. Réessayez la même opération.";
inline constexpr QStringView pendingInOtherWorkspace =
    u"Une confirmation reste en attente dans un autre espace. Terminez-la, puis rouvrez le lien.";
} // namespace DeliveryControllerText
