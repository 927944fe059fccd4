/*
 * Reads and writes delivery data through one injected rpc callable, checking the shape of every
 * answer before returning it. Each repository method builds its parameters, copies the rpc into a
 * coroutine such as callList or callRecord, and turns a wrongly shaped answer into TypeError or
 * FormatError. readDeliverySnapshot chains the courier directory, feed pages and financial summary
 * with a per-step time limit and an isCurrent check after each suspension.
 * loadConfirmedCourierScopes lists the contexts again once after activating a courier identity.
 */
#include "data/delivery_repository.h"

#include "backend/backend_error.h"
#include "domain/money/delivery_financial_summary.h"
#include "domain/orders/delivery_operations.h"
#include "domain/orders/delivery_pending_request.h"
#include "domain/orders/delivery_rules.h"
#include "domain/records/format_error.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QSet>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using TimeLimit = DeliveryRepository::TimeLimit;

// An empty array gives an empty list; a single row that is not an object fails the whole answer.
Records listResult(const QJsonValue& value, const QString& function) {
    if (!value.isArray()) {
        throw TypeError(u"Liste attendue : "_s + function);
    }
    const QJsonArray array = value.toArray();
    Records rows;
    rows.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            throw TypeError(u"Ligne attendue : "_s + function);
        }
        rows.append(element.toObject());
    }
    return rows;
}

Record recordResult(const QJsonValue& value, const QString& function) {
    if (!value.isObject()) {
        throw TypeError(u"Objet attendu : "_s + function);
    }
    return value.toObject();
}

// The rpc is passed by value into every coroutine below so that no call depends on the repository
// object after its first suspension.
QCoro::Task<Records> callList(DeliveryRpc rpc, QString function, QJsonObject params, TimeLimit timeLimit) {
    const QJsonValue value = co_await rpc(function, params, timeLimit);
    Records rows = listResult(value, function);
    co_return rows;
}

QCoro::Task<Record> callRecord(DeliveryRpc rpc, QString function, QJsonObject params, TimeLimit timeLimit) {
    const QJsonValue value = co_await rpc(function, params, timeLimit);
    Record record = recordResult(value, function);
    co_return record;
}

QJsonObject scopeParams(const Record& scope) {
    return QJsonObject{{u"w"_s, scope.value(u"workspace_id")}, {u"s"_s, scope.value(u"store_id")}};
}

// An absent text is sent as JSON null rather than omitted, so the function always receives the
// key.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// What is left of a deadline shared by several calls; an expired one fails before sending.
TimeLimit remaining(const std::optional<QDeadlineTimer>& deadline) {
    if (!deadline) {
        return std::nullopt;
    }
    // Example: a 12-second deadline with 3 seconds left yields 3000 ms for the next call; no
    // deadline yields no limit.
    const qint64 left = deadline->remainingTime();
    if (left <= 0) {
        throw TimeoutError();
    }
    return std::chrono::milliseconds(left);
}

void validateCourierDirectory(const Records& rows) {
    for (const Record& row : rows) {
        const QJsonValue membership = row.value(u"membership_id");
        // Each directory row needs a non-empty string membership_id and a string label; one bad
        // row rejects the whole directory.
        if (!membership.isString() || membership.toString().isEmpty() || !row.value(u"label").isString()) {
            throw FormatError(u"Annuaire des livreurs invalide."_s);
        }
    }
}

} // namespace

DeliveryRepository::DeliveryRepository(DeliveryRpc rpc)
    : m_rpc(std::move(rpc)) {}

DeliveryRepository::DeliveryRepository(BackendClient& client)
    : m_rpc(backendDeliveryRpc(client)) {}

// Without a transport, every call throws logic_error naming the function; the lambda has no
// co_await, so it throws at the call itself rather than from a task.
DeliveryRepository::DeliveryRepository()
    : m_rpc([](QString name, QJsonObject, TimeLimit) -> QCoro::Task<QJsonValue> {
        throw std::logic_error("DeliveryRepository without transport called: " + name.toStdString());
    }) {}

QCoro::Task<Records> DeliveryRepository::contexts(TimeLimit timeLimit) {
    // One deadline covers the whole chain of list, activation and second list; each lambda asks
    // remaining() when it is called, so later calls get only what earlier ones left.
    std::optional<QDeadlineTimer> deadline;
    if (timeLimit) {
        deadline = QDeadlineTimer(*timeLimit);
    }
    const DeliveryRpc rpc = m_rpc;
    std::function<QCoro::Task<Records>()> list = [rpc, deadline] {
        // An expired deadline throws from inside the lambda, before any task is created.
        return callList(rpc, u"trevando_context_v1"_s, {}, remaining(deadline));
    };
    std::function<QCoro::Task<Record>()> activate = [rpc, deadline] {
        return callRecord(rpc, u"trevando_activate_my_courier_identity_v1"_s, {}, remaining(deadline));
    };
    return loadConfirmedCourierScopes(std::move(activate), std::move(list));
}

QCoro::Task<Records> DeliveryRepository::shops(TimeLimit timeLimit) {
    return callList(m_rpc, u"trevando_shop_directory_v1"_s, {}, timeLimit);
}

QCoro::Task<Record> DeliveryRepository::openShop(Record shopRow) {
    // shop_id goes under the key shop, with the workspace as w; the call is sent with no time
    // limit.
    const QJsonObject params{{u"w"_s, shopRow.value(u"workspace_id")},
                             {u"shop"_s, shopRow.value(u"shop_id")}};
    return callRecord(m_rpc, u"trevando_open_shop_v1"_s, params, std::nullopt);
}

QCoro::Task<Records> DeliveryRepository::feedPage(Record scope, std::optional<QString> afterId,
                                                  TimeLimit timeLimit) {
    QJsonObject params = scopeParams(scope);
    // after_id is null for the first page, and the last delivery_id of the previous page
    // afterwards.
    params.insert(u"after_id"_s, optionalText(afterId));
    return callList(m_rpc, u"trevando_feed_v2"_s, params, timeLimit);
}

QCoro::Task<Records> DeliveryRepository::courierDirectory(Record scope, TimeLimit timeLimit) {
    const DeliveryRpc rpc = m_rpc;
    const QJsonObject params = scopeParams(scope);
    const QString function = u"trevando_courier_directory_v1"_s;
    Records rows = co_await callList(rpc, function, params, timeLimit);
    // The directory is validated only after it arrived, so a malformed row fails the read with
    // FormatError.
    validateCourierDirectory(rows);
    co_return rows;
}

QCoro::Task<DeliverySummaryRead> DeliveryRepository::financialSummary(Record scope,
                                                                      std::optional<QString> periodText,
                                                                      std::optional<QString> courier,
                                                                      TimeLimit timeLimit) {
    const DeliveryRpc rpc = m_rpc;
    // The period text is split into a first and a last day before the call, as deliverySummaryDays
    // explains.
    const auto [firstDay, lastDay] = deliverySummaryDays(periodText);
    QJsonObject params = scopeParams(scope);
    params.insert(u"first_day"_s, optionalText(firstDay));
    params.insert(u"last_day"_s, optionalText(lastDay));
    params.insert(u"courier"_s, optionalText(courier));
    const QString function = u"trevando_financial_summary_v1"_s;
    Record summary = co_await callRecord(rpc, function, params, timeLimit);
    // Keeps the raw record together with the figures parsed from it.
    DeliverySummaryRead read{summary, DeliveryFinancialSummary::fromJson(summary)};
    co_return read;
}

QCoro::Task<Record> DeliveryRepository::dashboard(Record scope, std::optional<QString> courier,
                                                  std::optional<QString> firstDay,
                                                  std::optional<QString> lastDay) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"first_day"_s, optionalText(firstDay));
    params.insert(u"last_day"_s, optionalText(lastDay));
    params.insert(u"courier"_s, optionalText(courier));
    return callRecord(m_rpc, u"trevando_dashboard_v1"_s, params, std::nullopt);
}

QCoro::Task<Record> DeliveryRepository::summaryCurrency(Record scope) {
    return callRecord(m_rpc, u"trevando_summary_currency_v1"_s, scopeParams(scope), std::nullopt);
}

QCoro::Task<Records> DeliveryRepository::pendingDestinations(Record scope, TimeLimit timeLimit) {
    const DeliveryRpc rpc = m_rpc;
    const QJsonObject params = scopeParams(scope);
    const QString function = u"trevando_pending_destination_map_v1"_s;
    const QJsonValue answer = co_await rpc(function, params, timeLimit);
    Records rows = pendingDeliveryDestinations(answer);
    co_return rows;
}

QCoro::Task<Records> DeliveryRepository::courierRoster(Record scope, TimeLimit timeLimit) {
    const DeliveryRpc rpc = m_rpc;
    const QJsonObject params = scopeParams(scope);
    const QString function = u"trevando_courier_roster_v1"_s;
    const QJsonValue answer = co_await rpc(function, params, timeLimit);
    // Only the top-level array is checked here; the rows are converted by recordsOf.
    if (!answer.isArray())
        throw FormatError(u"Liste des livreurs invalide."_s);
    co_return recordsOf(answer.toArray());
}

Records pendingDeliveryDestinations(const QJsonValue& answer) {
    if (!answer.isArray()) {
        throw FormatError(u"Admissions invalides."_s);
    }
    const QJsonArray array = answer.toArray();
    Records rows;
    rows.reserve(array.size());
    for (const QJsonValue& element : array) {
        // toObject() of a non-object gives an empty object, which the isObject check below rejects
        // anyway. A row with source_type invoice_waiting and delivery_id "invoice:7" passes; a
        // delivery_id "order:7" or a number rejects the whole answer.
        const QJsonObject row = element.toObject();
        const QJsonValue id = row.value(u"delivery_id");
        if (!element.isObject() || row.value(u"source_type") != u"invoice_waiting"_s || !id.isString() ||
            !id.toString().startsWith(u"invoice:")) {
            throw FormatError(u"Destination en attente invalide."_s);
        }
        rows.append(row);
    }
    return rows;
}

QCoro::Task<> DeliveryRepository::execute(Record request) {
    const DeliveryRpc rpc = m_rpc;
    const QString function = textOf(request, u"rpc");
    // The request comes back from the preference file: it may only ever name a mutation function.
    if (!isDeliveryMutationFunction(function) || !request.value(u"params").isObject()) {
        throw TypeError(u"Demande en attente invalide"_s);
    }
    const QJsonObject params = recordOf(request, u"params");
    // No time limit: a replayed mutation waits as long as the rpc allows.
    const TimeLimit noLimit;
    co_await rpc(function, params, noLimit);
}

std::pair<std::optional<QString>, std::optional<QString>>
deliverySummaryDays(const std::optional<QString>& periodText) {
    // Examples: none or "all" gives no bounds; "A" gives A to A; "A/B" gives A to B; "A/B/C" gives
    // A to C, since the last day is read after the last slash.
    if (!periodText || *periodText == u"all") {
        return {std::nullopt, std::nullopt};
    }
    const QString& text = *periodText;
    const qsizetype first = text.indexOf(u'/');
    if (first < 0) {
        return {text, text};
    }
    return {text.left(first), text.mid(text.lastIndexOf(u'/') + 1)};
}

QCoro::Task<DeliveryReadSnapshot> readDeliverySnapshot(std::shared_ptr<DeliveryRepository> repository,
                                                       Record scope, std::optional<QString> summaryCourier,
                                                       std::optional<QString> summaryPeriodText,
                                                       std::function<bool()> isCurrent) {
    // Works on a copy of the scope. isCurrent is checked before the first call and after every
    // awaited read, so a read whose scope was replaced ends with StaleDeliveryRead and nothing of
    // it is returned.
    const Record current = scope;
    if (!isCurrent()) {
        throw StaleDeliveryRead();
    }
    const TimeLimit limit = DeliveryRepository::snapshotStepTimeLimit;

    std::optional<Records> couriers;
    // Only a scope that may supervise reads the courier directory; otherwise couriers stays empty
    // and no courier filter can apply.
    if (canSuperviseDeliveries(current)) {
        Records directory = co_await repository->courierDirectory(current, limit);
        couriers = std::move(directory);
    }
    if (!isCurrent()) {
        throw StaleDeliveryRead();
    }

    std::optional<QString> courier;
    // The requested courier is kept only when the directory just read has a row with that
    // membership_id; otherwise the summary is asked with courier null.
    if (summaryCourier && couriers) {
        for (const Record& row : *couriers) {
            if (row.value(u"membership_id").toString() == *summaryCourier) {
                courier = summaryCourier;
                break;
            }
        }
    }

    Records deliveries;
    std::optional<QString> cursor;
    QSet<QString> seenCursors;
    for (;;) {
        Records page = co_await repository->feedPage(current, cursor, limit);
        if (!isCurrent()) {
            throw StaleDeliveryRead();
        }
        deliveries.append(page);
        // A full page may be followed by more; a last page of exactly 50 costs one empty read.
        if (page.size() != DeliveryRepository::feedPageSize) {
            break;
        }
        // The cursor is the last row's delivery_id; a full page whose last row lacks a string id
        // cannot be continued and fails the read.
        const QJsonValue last = page.last().value(u"delivery_id");
        if (!last.isString()) {
            throw TypeError(u"Curseur du flux invalide"_s);
        }
        // A cursor seen before would read the same pages forever.
        if (seenCursors.contains(last.toString())) {
            throw TypeError(u"Curseur du flux invalide"_s);
        }
        cursor = last.toString();
        seenCursors.insert(*cursor);
    }

    // The summary is read last, with the courier filter already checked against the directory.
    DeliverySummaryRead summary =
        co_await repository->financialSummary(current, summaryPeriodText, courier, limit);
    if (!isCurrent()) {
        throw StaleDeliveryRead();
    }

    DeliveryReadSnapshot snapshot;
    snapshot.deliveries = std::move(deliveries);
    snapshot.couriers = std::move(couriers);
    snapshot.summary = std::move(summary.record);
    snapshot.summaryFigures = std::move(summary.figures);
    // Records the filter actually applied, which may be empty even when a courier was requested.
    snapshot.summaryCourier = courier;
    co_return snapshot;
}

QCoro::Task<Records> loadConfirmedCourierScopes(std::function<QCoro::Task<Record>()> activate,
                                                std::function<QCoro::Task<Records>()> list) {
    // Scopes already listed are returned as they are, without activation.
    Records scopes = co_await list();
    if (!scopes.isEmpty()) {
        co_return scopes;
    }
    const Record activation = co_await activate();
    // An activation that did not link yields an empty list without a second read; a linked one
    // lists again and returns that list even if it is still empty.
    if (!isTrue(activation, u"linked")) {
        Records none;
        co_return none;
    }
    Records linked = co_await list();
    co_return linked;
}
