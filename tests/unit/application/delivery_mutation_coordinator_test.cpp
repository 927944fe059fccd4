/*
 * Tests a coordinator that holds a mutation back until every read opened with beginRead has been
 * closed with endRead. afterRead yields true when the action ran. With no read open the action
 * runs at once. While one action waits, another is dropped with false, and the waiting action runs
 * from the event loop after endRead has returned. Nested reads are counted, a failing action
 * passes its exception on and frees the slot, and destroying the coordinator releases a waiting
 * action with false without running it.
 */
#include "application/delivery_mutation_coordinator.h"
#include "task_runner.h"

#include <gmock/gmock.h>
#include <stdexcept>

using namespace backend_test;

namespace {

// Shared record the actions write into; the coordinator pointer may be null.
struct Trace {
    QList<int> ran;          // which actions ran, in order
    QList<bool> waitingSeen; // the coordinator's waiting flag as each action saw it
    DeliveryMutationCoordinator* coordinator = nullptr;
};

// Records the id and the coordinator's waiting flag at the moment the action runs. The throw
// happens inside the coroutine, so it reaches whoever awaits the task, not the caller of note.
QCoro::Task<> note(Trace* trace, int id, bool fail) {
    trace->ran.append(id);
    trace->waitingSeen.append(trace->coordinator && trace->coordinator->isWaiting());
    if (fail) {
        throw std::runtime_error("action failed");
    }
    co_return;
}

// Captures the Trace by pointer, so every copy of the action writes into the same record. The
// Trace must outlive the action.
DeliveryMutationCoordinator::Action action(Trace& trace, int id, bool fail = false) {
    Trace* t = &trace;
    return [t, id, fail] { return note(t, id, fail); };
}

TEST(DeliveryMutationCoordinator, WithoutAReadTheActionRunsAtOnce) {
    DeliveryMutationCoordinator coordinator;
    Trace trace{{}, {}, &coordinator};
    coordinator.endRead(); // no read: nothing happens
    const auto outcome = start(coordinator.afterRead(action(trace, 1)));
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, true);
    EXPECT_EQ(trace.ran, QList<int>{1});
    EXPECT_FALSE(coordinator.isWaiting());
}

TEST(DeliveryMutationCoordinator, TheActionRunsAfterTheReadEndsAndAfterTheCallerOfEndRead) {
    DeliveryMutationCoordinator coordinator;
    Trace trace{{}, {}, &coordinator};
    coordinator.beginRead();
    const auto first = start(coordinator.afterRead(action(trace, 1)));
    EXPECT_FALSE(first->done);
    EXPECT_TRUE(coordinator.isWaiting());

    // A second mutation while the first waits is dropped at once.
    const auto second = start(coordinator.afterRead(action(trace, 2)));
    EXPECT_TRUE(second->done);
    EXPECT_EQ(second->value, false);

    coordinator.endRead();
    // Right after endRead nothing has run; spinUntil below lets the event loop run the action.
    EXPECT_TRUE(trace.ran.isEmpty()) << "the action must not run inside endRead()";
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, true);
    EXPECT_EQ(trace.ran, QList<int>{1});
    // By the time the action ran, the coordinator no longer reported waiting.
    EXPECT_EQ(trace.waitingSeen, QList<bool>{false}) << "the flag covers only the wait";

    // Once the first has gone through, a new mutation is accepted again.
    EXPECT_EQ(valueOf(run(coordinator.afterRead(action(trace, 3)))), true);
    EXPECT_EQ(trace.ran, (QList<int>{1, 3}));
}

TEST(DeliveryMutationCoordinator, NestedReadsAllEndBeforeTheActionRuns) {
    DeliveryMutationCoordinator coordinator;
    Trace trace{{}, {}, &coordinator};
    coordinator.beginRead();
    coordinator.beginRead();
    const auto waiting = start(coordinator.afterRead(action(trace, 1)));
    coordinator.endRead();
    // Gives the event loop time; the action must still wait because one read stays open.
    spinFor(30);
    EXPECT_TRUE(trace.ran.isEmpty());
    EXPECT_TRUE(coordinator.isReading());
    coordinator.endRead();
    EXPECT_FALSE(coordinator.isReading());
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    EXPECT_EQ(trace.ran, QList<int>{1});
}

TEST(DeliveryMutationCoordinator, AFailingActionPassesItsFailureOnAndFreesTheTurn) {
    DeliveryMutationCoordinator coordinator;
    Trace trace{{}, {}, &coordinator};
    coordinator.beginRead();
    const auto failing = start(coordinator.afterRead(action(trace, 1, true)));
    coordinator.endRead();
    ASSERT_TRUE(spinUntil([&] { return failing->done; }));
    // The action's runtime_error is what the awaiting task ends with.
    EXPECT_TRUE(errorAs<std::runtime_error>(*failing));
    EXPECT_FALSE(coordinator.isWaiting());
    EXPECT_EQ(valueOf(run(coordinator.afterRead(action(trace, 2)))), true);
}

TEST(DeliveryMutationCoordinator, DestroyingItReleasesAWaitingMutationWithoutRunningIt) {
    // No coordinator in the Trace, as the coordinator is destroyed before any action could run.
    Trace trace;
    auto coordinator = std::make_unique<DeliveryMutationCoordinator>();
    coordinator->beginRead();
    const auto waiting = start(coordinator->afterRead(action(trace, 1)));
    coordinator.reset();
    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    EXPECT_EQ(waiting->value, false);
    EXPECT_TRUE(trace.ran.isEmpty());
}

} // namespace
