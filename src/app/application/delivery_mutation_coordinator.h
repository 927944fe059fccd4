#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

/**
 * Keeps a mutation from overlapping a read of the workspace: the controller brackets every refresh
 * with beginRead()/endRead(), and runs the steps of a mutation through afterRead(), which starts
 * them only once no read is in flight. Only one mutation may wait; a second one is dropped.
 *
 * One per controller, on the UI thread. A waiting mutation resumes from the event loop (never
 * inside endRead()), so the code that ends a read finishes before the mutation's steps start.
 * Destroying the coordinator releases a waiting mutation without running its action.
 */
class DeliveryMutationCoordinator {
public:
    using Action = std::function<QCoro::Task<>()>;

    DeliveryMutationCoordinator();
    ~DeliveryMutationCoordinator();

    DeliveryMutationCoordinator(const DeliveryMutationCoordinator&) = delete;
    DeliveryMutationCoordinator& operator=(const DeliveryMutationCoordinator&) = delete;

    // A read starts. Reads may nest: waiters wait until every begun read has ended.
    void beginRead();
    // The read ends; without a read in flight nothing happens.
    void endRead();
    bool isReading() const;

    // True while a mutation waits for the read in flight (not while its action runs).
    bool isWaiting() const;

    // Runs the action once no read is in flight (at once when none is), and completes when the
    // action has completed, passing its failure on. Completes at once with false, without running
    // the action, when another mutation is already waiting; true when the action ran.
    // Build the action into a named local before co_await-ing the call.
    QCoro::Task<bool> afterRead(Action action);

    struct Gate;

private:
    std::shared_ptr<Gate> m_gate;
};
