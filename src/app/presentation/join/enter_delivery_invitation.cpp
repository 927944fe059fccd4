/*
 * Runs the join-a-team flow as one coroutine. It shows InvitationEntryDialog through the window's
 * navigator, then pushes a JoinCourierPage wrapped in a DeliveryRouteMarker and suspends until
 * that marker is destroyed. PageClosed and PageClosedAwaiter are a minimal awaitable: the
 * destroyed signal sets the shared state and resumes the waiter later. QPointers guard the caller,
 * the workspace and the navigator, since any of them may disappear across an await.
 */
#include "presentation/join/enter_delivery_invitation.h"

#include "application/delivery_invitation_join.h"
#include "application/delivery_workspace.h"
#include "presentation/join/invitation_entry_dialog.h"
#include "presentation/join/join_courier_page.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Resumes its waiter on the event loop's next turn once the watched page is gone.
struct PageClosed {
    bool closed = false;
    std::coroutine_handle<> waiter;
};

struct PageClosedAwaiter {
    std::shared_ptr<PageClosed> state;
    // If the page is already gone the coroutine does not suspend at all.
    bool await_ready() const noexcept { return state->closed; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

std::shared_ptr<PageClosed> watchClosing(QObject* page) {
    auto state = std::make_shared<PageClosed>();
    QObject::connect(page, &QObject::destroyed, [state] {
        state->closed = true;
        // The exchange empties the handle so the waiter is resumed once; resuming on a zero timer
        // avoids running it inside the destroyed handler.
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    });
    return state;
}

} // namespace

QCoro::Task<> enterDeliveryInvitation(QWidget* caller, DeliveryWorkspace* workspace) {
    const QPointer<QWidget> place(caller);
    const QPointer<DeliveryWorkspace> owner(workspace);
    QPointer<Navigator> navigator(caller ? Navigator::rootOf(caller) : nullptr);
    if (!navigator || !owner)
        co_return;

    std::optional<QString> token;
    try {
        auto asking = navigator->show(new InvitationEntryDialog);
        // Any exception from the dialog ends the flow silently.
        token = co_await std::move(asking);
    } catch (...) {
        co_return;
    }
    if (!token || !place || !owner || !navigator)
        co_return;

    // Shared so the close callback, created before the marker exists, can reach the marker later.
    auto marker = std::make_shared<QPointer<DeliveryRouteMarker>>();
    auto* page = new JoinCourierPage(
        owner->joinInvitation(*token),
        [owner] {
            if (owner)
                owner->signOut();
        },
        [navigator, marker] {
            if (navigator && *marker)
                navigator->remove(*marker);
        });
    *marker = new DeliveryRouteMarker(DeliveryRoute::joinTeam, page);
    // Watched before the push, so a page closed at once is still noticed.
    const std::shared_ptr<PageClosed> closed = watchClosing(marker->data());
    navigator->push(marker->data());
    PageClosedAwaiter waiting{closed};
    co_await waiting;
}
