#pragma once

#include "application/delivery_controller_state.h"
#include "application/delivery_mutation_coordinator.h"
#include "application/delivery_periodic_timer.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DeliveryRepository;
class SharedDeliveryScopeMemory;
class SharedPendingMutationStore;

/**
 * The whole state of the delivery workspace of one signed-in user, and the operations that change it:
 * the refresh cycle (at start, every 15 seconds, on realtime signals, after every mutation), the choice
 * of shop, of the balance's courier and period, and the one mutation in flight.
 *
 * Screens read state() and re-render on changed(); they change the state only through the operations.
 * Everything runs on the UI thread; concurrency is the interleaving of coroutines, kept sound by the busy
 * flag (one refresh, shop opening or mutation at a time), the generation (results of superseded work are
 * dropped) and the mutation coordinator (a mutation starts only once the read in flight has ended).
 * Operations never throw: failures become the fixed messages of DeliveryControllerText.
 *
 * The delivery page creates one controller and disposes of it when it closes; after dispose() or
 * destruction, work still in flight changes nothing.
 */
class DeliveryController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{std::chrono::seconds(15)};
    // Limit of the scope list and shop directory reads (the snapshot limits its own steps).
    static constexpr std::chrono::milliseconds readTimeLimit{std::chrono::seconds(20)};

    DeliveryController(std::shared_ptr<DeliveryRepository> repository,
                       std::shared_ptr<SharedPendingMutationStore> pendingStore,
                       std::shared_ptr<SharedDeliveryScopeMemory> scopeMemory,
                       std::optional<QString> linkWorkspaceId, std::optional<QString> linkStoreId,
                       std::optional<QString> linkInvoiceNumber, QObject* parent = nullptr);
    ~DeliveryController() override;

    // Test seams, before start(): the periodic timer and the clock of refreshedAt.
    void setRefreshTimer(std::unique_ptr<DeliveryPeriodicTimer> timer);
    void setClock(std::function<QDateTime()> now);

    const DeliveryControllerState& state() const { return m_state; }
    const DeliveryMutationCoordinator& coordinator() const { return m_coordinator; }

    // Loads the pending mutation and the scope memory, refreshes once, then every 15 seconds.
    QCoro::Task<> start();
    // One refresh cycle; ignored while busy or while a mutation waits for the read in flight.
    QCoro::Task<> refresh();
    // A refresh now, or right after the running operation.
    void invalidate();
    // Changes the current scope; ignored while a mutation is pending.
    QCoro::Task<> select(Record scope);
    // Opens a shop of the shop directory as a new scope; ignored while busy or a mutation is pending.
    QCoro::Task<> openShop(Record shopRow);
    // Courier of the balance (none: all couriers); only in supervising scopes, only listed couriers.
    QCoro::Task<> selectSummaryCourier(std::optional<QString> membershipId);
    // Period of the balance (encoded period text).
    QCoro::Task<> selectSummaryDay(QString period);
    // Starts a mutation on the row once the read in flight has ended, provided the scope and the
    // access did not change meanwhile. Ignored while another mutation is pending or without scope.
    QCoro::Task<> submit(Record row, QString kind, std::optional<Record> data, std::optional<QString> note);
    // Sends the pending mutation again, unchanged.
    QCoro::Task<> retry();
    // Ends the invoice link's filter ("Toutes"): the feed shows every order again; the link's shop stays.
    void clearLinkInvoiceNumber();
    // Stops everything: no notification, no state change and no backend call after this.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool isCurrent(quint64 generation) const { return !m_state.disposed && m_state.generation == generation; }
    void notify();
    void clearReads(bool resetCourier = false);
    void setDeliveries(Records rows);
    void patchDeliveries(const Record& request);
    void applyLinkScope();
    void recordUse(const Record& scope);
    void drainInvalidation();
    void failRefresh();
    QCoro::Task<> refreshSteps(quint64 generation);
    QCoro::Task<> submitAfterRead(quint64 generation, Record scope, bool readInFlight, Record row,
                                  QString kind, std::optional<Record> data, std::optional<QString> note);
    QCoro::Task<> submitWhenReady(Record row, QString kind, std::optional<Record> data,
                                  std::optional<QString> note);

    std::shared_ptr<DeliveryRepository> m_repository;
    std::shared_ptr<SharedPendingMutationStore> m_pendingStore;
    std::shared_ptr<SharedDeliveryScopeMemory> m_scopeMemory;
    DeliveryMutationCoordinator m_coordinator;
    std::unique_ptr<DeliveryPeriodicTimer> m_timer;
    std::function<QDateTime()> m_now;
    DeliveryControllerState m_state;
    bool m_started = false;
};
