#include "application/delivery_controller.h"

#include "data/delivery_repository.h"
#include "data/execute_delivery_mutation.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/orders/delivery_mutation.h"
#include "domain/orders/delivery_rules.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrentRun>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

std::optional<Record> listedScope(const Records& scopes, const Record& scope) {
    for (const Record& listed : scopes) {
        if (isSameDeliveryScope(listed, scope))
            return listed;
    }
    return std::nullopt;
}

QCoro::Task<> nothing() {
    co_return;
}

// Below this many orders the feed is derived in place: a thread would cost more than it saves.
constexpr qsizetype offThreadFeedRows = 256;

// The typed feed of a snapshot, derived on a worker thread so that the UI thread never waits for it;
// the rows are only read there, and handed back inside the feed.
QCoro::Task<DeliveryFeed> deriveDeliveryFeed(Records rows) {
    if (rows.size() < offThreadFeedRows)
        co_return DeliveryFeed(std::move(rows));
    // A future's watcher reports an end that came before it was watched, so no ending is ever missed. The
    // future is a named local: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<DeliveryFeed> derived =
        QtConcurrent::run([rows = std::move(rows)]() mutable { return DeliveryFeed(std::move(rows)); });
    co_return co_await derived;
}

} // namespace

DeliveryController::DeliveryController(std::shared_ptr<DeliveryRepository> repository,
                                       std::shared_ptr<SharedPendingMutationStore> pendingStore,
                                       std::shared_ptr<SharedDeliveryScopeMemory> scopeMemory,
                                       std::optional<QString> linkWorkspaceId,
                                       std::optional<QString> linkStoreId,
                                       std::optional<QString> linkInvoiceNumber, QObject* parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_pendingStore(std::move(pendingStore))
    , m_scopeMemory(std::move(scopeMemory))
    , m_timer(DeliveryPeriodicTimer::create())
    , m_now([] { return QDateTime::currentDateTime(); }) {
    m_state.linkWorkspaceId = std::move(linkWorkspaceId);
    m_state.linkStoreId = std::move(linkStoreId);
    m_state.linkInvoiceNumber = std::move(linkInvoiceNumber);
}

DeliveryController::~DeliveryController() {
    dispose();
}

void DeliveryController::setRefreshTimer(std::unique_ptr<DeliveryPeriodicTimer> timer) {
    m_timer = std::move(timer);
}

void DeliveryController::setClock(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

void DeliveryController::notify() {
    if (!m_state.disposed)
        Q_EMIT changed();
}

void DeliveryController::setDeliveries(Records rows) {
    // The old facts go first: both snapshots' facts are never held at once.
    m_state.feed = DeliveryFeed();
    m_state.deliveries = std::move(rows);
    m_state.feed = DeliveryFeed(m_state.deliveries);
}

void DeliveryController::patchDeliveries(const Record& request) {
    const std::optional<DeliveryRowPatch> patch = deliveryRowPatch(request);
    if (!patch)
        return;
    for (qsizetype i = 0; i < m_state.feed.size(); ++i) {
        if (m_state.feed.row(i).value(u"delivery_id") == patch->deliveryId)
            m_state.feed.replace(i, patch->applyTo(m_state.feed.row(i)));
    }
    m_state.deliveries = m_state.feed.rows();
}

void DeliveryController::clearReads(bool resetCourier) {
    setDeliveries({});
    m_state.summary.reset();
    m_state.summaryFigures.reset();
    m_state.couriers.reset();
    m_state.refreshedAt.reset();
    m_state.accessVerified = false;
    if (resetCourier)
        m_state.summaryCourier.reset();
}

void DeliveryController::recordUse(const Record& scope) {
    DeliveryScopeUsage usage = m_state.usage;
    usage[deliveryScopeKey(scope)] += 1;
    m_state.usage = usage;
    m_scopeMemory->saveUsage(usage);
}

void DeliveryController::applyLinkScope() {
    const Records sorted = sortScopesByUsage(m_state.scopes, m_state.usage);
    const DeliveryLinkScope link = DeliveryLinkScope::resolve(
        sorted, m_state.linkWorkspaceId.value_or(QString()), m_state.linkStoreId, m_state.rememberedScope);
    m_state.scope = link.scope;
    m_state.linkNotice = link.notice;
    if (link.notice)
        m_state.linkInvoiceNumber.reset();
    if (link.scope)
        recordUse(*link.scope);
    m_state.linkWorkspaceId.reset();
    m_state.linkStoreId.reset();
}

void DeliveryController::drainInvalidation() {
    if (!m_state.invalidated || m_state.disposed)
        return;
    m_state.invalidated = false;
    // A separate task: it runs once the current call chain has unwound.
    QTimer::singleShot(0, this, &DeliveryController::invalidate);
}

void DeliveryController::invalidate() {
    if (m_state.disposed)
        return;
    // An operation waiting for the read that just ended runs before any refresh: the notice is
    // answered after it.
    if (m_state.busy || m_coordinator.isWaiting()) {
        m_state.invalidated = true;
        return;
    }
    refresh();
}

QCoro::Task<> DeliveryController::start() {
    if (m_started || m_state.disposed)
        co_return;
    m_started = true;

    m_state.pendingMutation = m_pendingStore->load();
    m_state.rememberedScope = m_scopeMemory->load();
    m_state.usage = m_scopeMemory->loadUsage();

    // The workspace reopens where the pending mutation was prepared.
    if (m_state.pendingMutation) {
        const QJsonValue scope = m_state.pendingMutation->value(u"scope");
        if (scope.isObject())
            m_state.scope = scope.toObject();
    }

    if (m_state.linkWorkspaceId && m_state.scope) {
        const bool otherWorkspace = textOf(*m_state.scope, u"workspace_id") != *m_state.linkWorkspaceId;
        const bool otherStore =
            m_state.linkStoreId && textOf(*m_state.scope, u"store_id") != *m_state.linkStoreId;
        if (otherWorkspace || otherStore) {
            m_state.linkNotice = DeliveryControllerText::pendingInOtherWorkspace.toString();
            m_state.linkWorkspaceId.reset();
            m_state.linkStoreId.reset();
            m_state.linkInvoiceNumber.reset();
        }
    }

    QPointer<DeliveryController> self(this);
    co_await refresh();
    if (!self || m_state.disposed)
        co_return;

    m_timer->start(refreshInterval, [this] {
        if (!m_state.busy)
            refresh();
    });
}

QCoro::Task<> DeliveryController::refresh() {
    if (m_state.disposed || m_state.busy || m_coordinator.isWaiting())
        co_return;

    QPointer<DeliveryController> self(this);
    m_coordinator.beginRead();
    m_state.busy = true;
    const quint64 generation = m_state.generation;
    notify();

    bool failed = false;
    try {
        co_await refreshSteps(generation);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // Failures of superseded work (a stale read above all) are nobody's concern any more.
    if (failed && isCurrent(generation))
        failRefresh();

    m_state.busy = false;
    m_coordinator.endRead();
    if (isCurrent(generation))
        notify();
    drainInvalidation();
}

// Steps of one refresh up to its success; a failure propagates to refresh(), which hides the data.
// Returns early, without failing, when the generation moved on or the controller went away.
QCoro::Task<> DeliveryController::refreshSteps(quint64 generation) {
    QPointer<DeliveryController> self(this);
    const std::shared_ptr<DeliveryRepository> repository = m_repository;

    const DeliveryRepository::TimeLimit contextsLimit = readTimeLimit;
    const Records listed = co_await repository->contexts(contextsLimit);
    if (!self || !isCurrent(generation))
        co_return;

    m_state.scopes = sortScopesByUsage(listed, m_state.usage);

    if (m_state.scope && !listedScope(listed, *m_state.scope)) {
        // The current scope was withdrawn: drop what belonged to it and start over with another one.
        m_state.scope.reset();
        clearReads(true);
        m_state.pendingMutation.reset();
        ++m_state.generation;
        m_state.invalidated = true;
        notify();
        (void)m_pendingStore->save(std::nullopt);
        co_return;
    }

    if (!m_state.scope && m_state.linkWorkspaceId)
        applyLinkScope();
    if (!m_state.scope)
        m_state.scope = pickDeliveryScope(listed, m_state.rememberedScope);

    if (m_state.scope) {
        // Also completes the two-key scope left by openShop.
        if (const std::optional<Record> current = listedScope(listed, *m_state.scope)) {
            if (deliveryCapabilitiesChanged(m_state.scope, current)) {
                clearReads(true);
                m_state.summaryNotice = DeliveryControllerText::rightsChanged.toString();
                notify();
            }
            m_state.scope = current;
        }
    }

    const DeliveryRepository::TimeLimit shopsLimit = readTimeLimit;
    const Records shops = co_await repository->shops(shopsLimit);
    if (!self || !isCurrent(generation))
        co_return;
    m_state.shops = shops;

    if (m_state.scope) {
        const Record scope = *m_state.scope;
        const std::optional<QString> courier = m_state.summaryCourier;
        const std::optional<QString> period = m_state.summaryDay;
        std::function<bool()> current = [self, generation] { return self && self->isCurrent(generation); };
        const DeliveryReadSnapshot snapshot =
            co_await readDeliverySnapshot(repository, scope, courier, period, std::move(current));
        if (!self || !isCurrent(generation))
            co_return;
        DeliveryFeed feed = co_await deriveDeliveryFeed(snapshot.deliveries);
        if (!self || !isCurrent(generation))
            co_return;
        // The old snapshot stays on screen until the new one is ready, then goes at once.
        m_state.deliveries = feed.rows();
        m_state.feed = std::move(feed);
        m_state.couriers = snapshot.couriers;
        m_state.summary = snapshot.summary;
        m_state.summaryFigures = snapshot.summaryFigures;
        m_state.summaryCourier = snapshot.summaryCourier;
        m_state.summaryNotice.reset();
    }

    m_state.refreshedAt = m_now();
    m_state.accessVerified = true;
    m_state.message.reset();
}

void DeliveryController::failRefresh() {
    // Scopes and the current scope stay, so that the user can still change shop.
    clearReads();
    m_state.summaryNotice = DeliveryControllerText::amountsHidden.toString();
    m_state.shops.clear();
    m_state.accessVerified = false;
    m_state.message = DeliveryControllerText::accessUnavailable.toString();
}

QCoro::Task<> DeliveryController::select(Record scope) {
    if (m_state.disposed || m_state.pendingMutation)
        co_return;
    ++m_state.generation;
    m_state.scope = scope;
    m_scopeMemory->save(scope);
    recordUse(scope);
    m_state.linkNotice.reset();
    m_state.linkInvoiceNumber.reset();
    m_state.linkWorkspaceId.reset();
    m_state.linkStoreId.reset();
    clearReads(true);
    m_state.summaryNotice.reset();
    m_state.message.reset();
    notify();
    if (m_state.busy || m_coordinator.isWaiting()) {
        m_state.invalidated = true;
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> DeliveryController::openShop(Record shopRow) {
    if (m_state.disposed || m_state.busy || m_state.pendingMutation || m_coordinator.isWaiting())
        co_return;
    QPointer<DeliveryController> self(this);
    const std::shared_ptr<DeliveryRepository> repository = m_repository;
    m_state.busy = true;
    const quint64 generation = m_state.generation;
    notify();

    std::optional<Record> opened;
    try {
        opened = co_await repository->openShop(shopRow);
    } catch (...) {
    }
    if (!self || m_state.disposed)
        co_return;
    if (m_state.generation != generation) {
        // Another shop was chosen meanwhile: that choice stands.
        m_state.busy = false;
        notify();
        drainInvalidation();
        co_return;
    }

    const QJsonValue workspaceId = shopRow.value(u"workspace_id");
    const QJsonValue storeId = opened ? opened->value(u"store_id") : QJsonValue();
    if (!workspaceId.isString() || workspaceId.toString().isEmpty() || !storeId.isString() ||
        storeId.toString().isEmpty()) {
        m_state.message = DeliveryControllerText::shopUnavailable.toString();
        m_state.busy = false;
        notify();
        // A change notice that arrived meanwhile still deserves its refresh.
        drainInvalidation();
        co_return;
    }

    ++m_state.generation;
    const Record scope{{u"workspace_id"_s, workspaceId}, {u"store_id"_s, storeId}};
    m_state.scope = scope;
    m_scopeMemory->save(scope);
    clearReads(true);
    m_state.busy = false;
    co_await refresh();
}

QCoro::Task<> DeliveryController::selectSummaryCourier(std::optional<QString> membershipId) {
    if (m_state.disposed || m_state.busy || m_state.pendingMutation || m_coordinator.isWaiting() ||
        !canSuperviseDeliveries(m_state.scope))
        co_return;
    if (membershipId) {
        bool listed = false;
        for (const Record& courier : m_state.couriers.value_or(Records())) {
            const QJsonValue id = courier.value(u"membership_id");
            listed = listed || (id.isString() && id.toString() == *membershipId);
        }
        if (!listed)
            co_return;
    }
    m_state.summaryCourier = membershipId;
    m_state.summary.reset();
    m_state.summaryFigures.reset();
    co_await refresh();
}

QCoro::Task<> DeliveryController::selectSummaryDay(QString period) {
    if (m_state.disposed || m_state.busy || m_state.pendingMutation || m_coordinator.isWaiting())
        co_return;
    m_state.summaryDay = period;
    m_state.summary.reset();
    m_state.summaryFigures.reset();
    co_await refresh();
}

QCoro::Task<> DeliveryController::submit(Record row, QString kind, std::optional<Record> data,
                                         std::optional<QString> note) {
    if (m_state.disposed || m_state.pendingMutation || !m_state.scope)
        co_return;
    QPointer<DeliveryController> self(this);
    const quint64 generation = m_state.generation;
    const Record scope = *m_state.scope;
    const bool readInFlight = m_coordinator.isReading();

    // The action outlives nothing it captures: it starts a member coroutine only while the controller
    // exists, and that coroutine takes its arguments by value.
    DeliveryMutationCoordinator::Action action = [self, generation, scope, readInFlight, row, kind, data,
                                                  note]() -> QCoro::Task<> {
        if (!self)
            return nothing();
        return self->submitAfterRead(generation, scope, readInFlight, row, kind, data, note);
    };
    // A second mutation while one already waits for the read is dropped without a word.
    co_await m_coordinator.afterRead(action);
}

QCoro::Task<> DeliveryController::submitAfterRead(quint64 generation, Record scope, bool readInFlight,
                                                  Record row, QString kind, std::optional<Record> data,
                                                  std::optional<QString> note) {
    if (m_state.disposed)
        co_return;
    const bool sameShop = m_state.scope && isSameDeliveryScope(*m_state.scope, scope);
    if (m_state.generation != generation || !sameShop || (readInFlight && !m_state.accessVerified)) {
        m_state.message = DeliveryControllerText::scopeOrAccessChanged.toString();
        notify();
        // A shop chosen or a notice received while the operation waited still wants its refresh.
        drainInvalidation();
        co_return;
    }
    co_await submitWhenReady(std::move(row), std::move(kind), std::move(data), std::move(note));
}

QCoro::Task<> DeliveryController::submitWhenReady(Record row, QString kind, std::optional<Record> data,
                                                  std::optional<QString> note) {
    if (m_state.disposed || m_state.busy || m_state.pendingMutation || !m_state.scope)
        co_return;
    m_state.pendingMutation = newDeliveryMutation(*m_state.scope, row, kind, data, note);
    m_state.busy = true;
    notify();
    // Saved, and flushed, before it is sent: an unconfirmed operation must survive a restart.
    if (!m_pendingStore->save(m_state.pendingMutation)) {
        m_state.pendingMutation.reset();
        m_state.busy = false;
        m_state.message = DeliveryControllerText::requestNotSaved.toString();
        notify();
        drainInvalidation();
        co_return;
    }
    m_state.busy = false;
    co_await retry();
}

QCoro::Task<> DeliveryController::retry() {
    if (m_state.disposed || m_state.busy || !m_state.pendingMutation)
        co_return;
    QPointer<DeliveryController> self(this);
    const std::shared_ptr<DeliveryRepository> repository = m_repository;
    const Record request = *m_state.pendingMutation;
    m_state.busy = true;
    m_state.message.reset();
    notify();

    bool failed = false;
    DeliveryMutationResult result;
    try {
        result = co_await executeDeliveryMutation(repository, request);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (m_state.disposed) {
        m_state.busy = false;
        co_return;
    }
    if (!failed) {
        m_state.pendingMutation = result.pending;
        m_state.message = result.message;
        if (!result.pending && !result.message)
            patchDeliveries(request);
        if (!result.pending && !m_pendingStore->save(std::nullopt))
            failed = true;
    }
    if (failed)
        m_state.message = DeliveryControllerText::notConfirmed.toString();

    m_state.busy = false;
    notify();
    if (m_state.pendingMutation) {
        drainInvalidation();
        co_return;
    }
    // The refresh clears the message on success; the outcome of the mutation must stay visible, on the
    // same shop only. The refresh also answers any change notice that arrived during the mutation.
    const std::optional<QString> message = m_state.message;
    const quint64 generation = m_state.generation;
    m_state.invalidated = false;
    co_await refresh();
    if (!self || !isCurrent(generation))
        co_return;
    if (message) {
        m_state.message = message;
        notify();
    }
}

void DeliveryController::clearLinkInvoiceNumber() {
    if (m_state.disposed || !m_state.linkInvoiceNumber)
        return;
    m_state.linkInvoiceNumber.reset();
    notify();
}

void DeliveryController::dispose() {
    if (m_state.disposed)
        return;
    m_state.disposed = true;
    if (m_timer)
        m_timer->stop();
    ++m_state.generation;
    disconnect(this, &DeliveryController::changed, nullptr, nullptr);
}
