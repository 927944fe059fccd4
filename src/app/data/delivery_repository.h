#pragma once

#include "data/delivery_rpc.h"
#include "domain/money/delivery_financial_summary.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A financial summary as read, and the figures it parsed into.
struct DeliverySummaryRead {
    Record record;
    DeliveryFinancialSummary figures;
};

/**
 * The workspace's only door to the backend's database functions (schema "ardisto"). Stateless and
 * without cache: every call goes to the backend. No method catches anything: backend, transport,
 * time-limit and shape failures reach the caller.
 *
 * Shape rules: a list result must be a JSON array of JSON objects, a record result a JSON object;
 * anything else is a TypeError. The courier directory is checked further (FormatError
 * "Annuaire des livreurs invalide.") and the financial summary must parse as one (FormatError or
 * TypeError from DeliveryFinancialSummary::fromJson).
 *
 * Methods are virtual so that tests of its callers can script a fake repository. A method does not
 * touch the repository after its first suspension, so a call may outlive the object; callers still
 * keep it alive (shared_ptr) while a snapshot reads through it.
 */
class DeliveryRepository {
public:
    using TimeLimit = std::optional<std::chrono::milliseconds>;

    static constexpr qsizetype feedPageSize = 50;
    // Limit of each step of a snapshot read.
    static constexpr std::chrono::milliseconds snapshotStepTimeLimit{std::chrono::seconds(20)};

    explicit DeliveryRepository(DeliveryRpc rpc);
    explicit DeliveryRepository(BackendClient& client);
    virtual ~DeliveryRepository() = default;

    DeliveryRepository(const DeliveryRepository&) = delete;
    DeliveryRepository& operator=(const DeliveryRepository&) = delete;

    // The user's scopes: trevando_context_v1, and when that is empty the activation of a waiting
    // courier identity followed, if it linked one, by a second context read (see
    // loadConfirmedCourierScopes). The time limit, when given, covers all calls together.
    virtual QCoro::Task<Records> contexts(TimeLimit timeLimit = std::nullopt);

    // Shop directory rows of trevando_shop_directory_v1 (no parameters).
    virtual QCoro::Task<Records> shops(TimeLimit timeLimit = std::nullopt);

    // trevando_open_shop_v1 with w = row's workspace_id, shop = row's shop_id; the answer's
    // store_id is the store now bound to the shop.
    virtual QCoro::Task<Record> openShop(Record shopRow);

    // One page of trevando_feed_v2: at most feedPageSize rows after the row afterId (first page
    // without one).
    virtual QCoro::Task<Records> feedPage(Record scope, std::optional<QString> afterId,
                                          TimeLimit timeLimit = std::nullopt);

    // trevando_courier_directory_v1; every row must have a non-empty string membership_id and a
    // string label.
    virtual QCoro::Task<Records> courierDirectory(Record scope, TimeLimit timeLimit = std::nullopt);

    // trevando_financial_summary_v1 for a summary period text ("all", "yyyy-MM-dd" or two such
    // days joined by "/"; none for the backend's default) and a courier (none: all couriers).
    // The record is returned as read, with what it parsed into.
    virtual QCoro::Task<DeliverySummaryRead> financialSummary(Record scope, std::optional<QString> periodText,
                                                              std::optional<QString> courier,
                                                              TimeLimit timeLimit = std::nullopt);

    // trevando_dashboard_v1 (days as yyyy-MM-dd; none for the whole history).
    virtual QCoro::Task<Record> dashboard(Record scope, std::optional<QString> courier,
                                          std::optional<QString> firstDay, std::optional<QString> lastDay);

    // trevando_summary_currency_v1.
    virtual QCoro::Task<Record> summaryCurrency(Record scope);

    // The shop's invoices that wait to become orders: trevando_pending_destination_map_v1, checked by
    // pendingDeliveryDestinations.
    virtual QCoro::Task<Records> pendingDestinations(Record scope, TimeLimit timeLimit = std::nullopt);

    // The couriers an order of the scope's shop may be assigned to: trevando_courier_roster_v1 (records
    // with membership_id and label; anything but a list is a format error).
    virtual QCoro::Task<Records> courierRoster(Record scope, TimeLimit timeLimit = std::nullopt);

    // Sends a pending request (its rpc with a copy of its params). Success means the backend
    // accepted the operation; the answer is not read.
    virtual QCoro::Task<> execute(Record request);

protected:
    // For fakes that override every method they use; the others fail with std::logic_error.
    DeliveryRepository();

private:
    DeliveryRpc m_rpc;
};

// The first_day and last_day parameters of a summary period text: both none for none or "all",
// else the text before the first "/" and the text after the last "/" (one day gives it twice).
std::pair<std::optional<QString>, std::optional<QString>>
deliverySummaryDays(const std::optional<QString>& periodText);

// The waiting-invoice rows of a trevando_pending_destination_map_v1 answer, copied. FormatError
// "Admissions invalides." when the answer is not a list, "Destination en attente invalide." for an
// element that is not a record with source_type "invoice_waiting" and a text delivery_id starting with
// "invoice:".
Records pendingDeliveryDestinations(const QJsonValue& answer);

// The result of one consistent read of a scope.
struct DeliveryReadSnapshot {
    Records deliveries;                      // in the order the pages returned them
    std::optional<Records> couriers;         // none when the scope does not supervise
    Record summary;                          // the financial summary as returned
    DeliveryFinancialSummary summaryFigures; // and what it parsed into
    std::optional<QString> summaryCourier;   // the membership id the summary was read for
};

// A snapshot read abandoned because the caller's is-current test turned false.
class StaleDeliveryRead : public std::exception {
public:
    const char* what() const noexcept override { return "stale delivery read"; }
};

/**
 * Reads couriers (supervising scopes only), every feed page and the financial summary of a scope,
 * each step within DeliveryRepository::snapshotStepTimeLimit. isCurrent is asked before the first
 * step and after each one; when it answers false the read fails with StaleDeliveryRead and no later
 * step is sent. A summary courier that is not in the courier directory is dropped (none).
 * Other failures propagate as they come.
 */
QCoro::Task<DeliveryReadSnapshot> readDeliverySnapshot(std::shared_ptr<DeliveryRepository> repository,
                                                       Record scope, std::optional<QString> summaryCourier,
                                                       std::optional<QString> summaryPeriodText,
                                                       std::function<bool()> isCurrent);

// The scope list: list(); when empty, activate() and, only if its record has linked true, list()
// once more (that second list is returned, empty or not).
QCoro::Task<Records> loadConfirmedCourierScopes(std::function<QCoro::Task<Record>()> activate,
                                                std::function<QCoro::Task<Records>()> list);
