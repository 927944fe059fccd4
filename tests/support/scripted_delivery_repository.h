/*
 * Plays the delivery repository for controller and screen tests. Each method first runs step,
 * which logs the call, waits while its step name is held and throws that step's scripted error.
 * Only after that does the method copy out the scripted answer, picking per-store answers by the
 * scope's store_id. Tests read calls and count to check what was asked and in what order. They use
 * held and failing to leave a read pending or make it fail.
 */
#pragma once

#include "data/delivery_repository.h"

#include <QCoroTimer>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <exception>

/**
 * A repository whose answers the test scripts. Each call is logged as "<step>" or "<step>:<store>";
 * a held step waits until released; a failing step throws the given error once it passes its hold.
 */
class ScriptedDeliveryRepository : public DeliveryRepository {
public:
    Records scopes;
    Records shopRows;
    // A store without an entry gets no rows.
    QHash<QString, Records> feeds; // store id → rows
    Records courierRows;
    QHash<QString, Records> pendingInvoices; // store id → waiting-invoice rows
    Record openedShop;
    Record rates;                      // trevando_summary_currency_v1's answer
    Record dashboardAnswer;            // trevando_dashboard_v1's answer
    QList<QJsonObject> dashboardCalls; // the parameters of each dashboard read (courier, first_day, last_day)
    // Per-store steps log as e.g. "feed:s1"; steps without a store log their bare name, such as
    // "contexts" or "execute".
    QStringList calls;
    // Every request passed to execute, in order, kept even when that step is held or failing.
    QList<Record> executed;
    // Holds by step name only, so holding "feed" stops the feed of every store.
    QSet<QString> held;
    QHash<QString, std::exception_ptr> failing; // step → error, thrown on every call until removed

    // Compares whole logged entries, so count("feed") does not count "feed:s1".
    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }

    QCoro::Task<Records> contexts(TimeLimit) override {
        co_await step(QStringLiteral("contexts"));
        const Records out = scopes;
        co_return out;
    }
    QCoro::Task<Records> shops(TimeLimit) override {
        co_await step(QStringLiteral("shops"));
        const Records out = shopRows;
        co_return out;
    }
    QCoro::Task<Record> openShop(Record shopRow) override {
        co_await step(QStringLiteral("openShop"), textOf(shopRow, u"shop_id"));
        const Record out = openedShop;
        co_return out;
    }
    QCoro::Task<Records> feedPage(Record scope, std::optional<QString>, TimeLimit) override {
        const QString store = textOf(scope, u"store_id");
        co_await step(QStringLiteral("feed"), store);
        const Records out = feeds.value(store);
        co_return out;
    }
    QCoro::Task<Records> courierDirectory(Record scope, TimeLimit) override {
        co_await step(QStringLiteral("couriers"), textOf(scope, u"store_id"));
        const Records out = courierRows;
        co_return out;
    }
    QCoro::Task<DeliverySummaryRead> financialSummary(Record scope, std::optional<QString> period,
                                                      std::optional<QString> courier, TimeLimit) override {
        // The answer echoes the store, period and courier it received (null when absent), so a
        // test can see which arguments reached the read; the second member is left empty.
        co_await step(QStringLiteral("summary"), textOf(scope, u"store_id"));
        const Record out{{QStringLiteral("store"), textOf(scope, u"store_id")},
                         {QStringLiteral("period"), period ? QJsonValue(*period) : QJsonValue()},
                         {QStringLiteral("courier"), courier ? QJsonValue(*courier) : QJsonValue()}};
        co_return DeliverySummaryRead{out, {}};
    }
    QCoro::Task<Records> pendingDestinations(Record scope, TimeLimit) override {
        const QString store = textOf(scope, u"store_id");
        co_await step(QStringLiteral("pending"), store);
        const Records out = pendingInvoices.value(store);
        co_return out;
    }
    QCoro::Task<Record> summaryCurrency(Record scope) override {
        co_await step(QStringLiteral("rates"), textOf(scope, u"store_id"));
        const Record out = rates;
        co_return out;
    }
    QCoro::Task<Record> dashboard(Record scope, std::optional<QString> courier,
                                  std::optional<QString> firstDay, std::optional<QString> lastDay) override {
        const auto text = [](const std::optional<QString>& value) {
            return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
        };
        // Parameters are logged before the step, so they are kept even for held or failing reads.
        dashboardCalls.append(QJsonObject{{QStringLiteral("courier"), text(courier)},
                                          {QStringLiteral("first_day"), text(firstDay)},
                                          {QStringLiteral("last_day"), text(lastDay)}});
        co_await step(QStringLiteral("dashboard"), textOf(scope, u"store_id"));
        const Record out = dashboardAnswer;
        co_return out;
    }
    QCoro::Task<> execute(Record request) override {
        executed.append(request);
        co_await step(QStringLiteral("execute"));
    }

private:
    QCoro::Task<> step(QString name, QString store = {}) {
        // Logs before waiting, so a held call is already visible in calls.
        calls.append(store.isEmpty() ? name : name + u':' + store);
        const std::chrono::milliseconds tick{2};
        // Polls every 2 ms; a held call resumes once its name leaves held and the event loop runs.
        while (held.contains(name))
            co_await QCoro::sleepFor(tick);
        if (const std::exception_ptr error = failing.value(name))
            std::rethrow_exception(error);
    }
};
