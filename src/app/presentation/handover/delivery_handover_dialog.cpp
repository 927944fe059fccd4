/*
 * Gates a courier's delivery declaration on handover video proofs: handoverVideoReady reads the
 * workspace's requirements and the existing proofs, and opens the proof dialog through
 * showHandoverVideoDialog only when a required proof is missing. Both coroutines swallow
 * exceptions, the dialog answering false and the gate answering true, so a failure never reaches
 * the caller as an exception.
 */
#include "presentation/handover/delivery_handover_dialog.h"

#include "application/delivery_handover.h"
#include "application/delivery_workspace.h"
#include "presentation/handover/handover_proof_dialog.h"
#include "presentation/shell/navigator.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

QCoro::Task<bool> showHandoverVideoDialog(QWidget* context, DeliveryWorkspace* workspace, Record row,
                                          Record scope, std::optional<HandoverRequirements> requirements,
                                          std::shared_ptr<DeliveryHandover> handover) {
    try {
        Navigator* navigator = context ? Navigator::rootOf(context) : nullptr;
        if (!handover && workspace)
            handover = workspace->handover();
        if (!navigator || !handover)
            co_return false;
        auto* dialog =
            new HandoverProofDialog(std::move(row), std::move(scope),
                                    requirements.value_or(HandoverRequirements{}), std::move(handover));
        QCoro::Task<std::optional<bool>> showing = navigator->show(dialog);
        const std::optional<bool> closed = co_await std::move(showing);
        // A dismissed dialog gives nullopt, counted like closing without complete proofs.
        co_return closed.value_or(false);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> handoverVideoReady(QWidget* context, DeliveryWorkspace* workspace, Record scope, Record row,
                                     std::shared_ptr<DeliveryHandover> handover) {
    // The context may be destroyed during the awaits below; this guard tells whether a dialog can
    // still open over it.
    const QPointer<QWidget> guard(context);
    if (!handover && workspace)
        handover = workspace->handover();
    // Without a handover service nothing can be checked, so the declaration goes on.
    if (!handover)
        co_return true;
    const QString workspaceId = textOf(scope, u"workspace_id");
    HandoverRequirements requirements;
    try {
        QCoro::Task<HandoverRequirements> reading = handover->requirements(workspaceId);
        requirements = co_await std::move(reading);
        // When nothing is required the proof listing is never fetched.
        if (!requirements.any())
            co_return true;
        QCoro::Task<Record> listing = handover->list(workspaceId, textOf(row, u"delivery_id"));
        const Record list = co_await std::move(listing);
        if (handoverRequirementsMet(requirements, handoverProofFacts(listOf(list, u"videos"))))
            co_return true;
    } catch (...) {
        // The policy is the client's to enforce: an unreadable policy or list never blocks a delivery.
        co_return true;
    }
    // A context destroyed or hidden during the reads gives false rather than a dialog over
    // nothing.
    if (!guard || !guard->isVisible())
        co_return false;
    // The requirements already read are passed on, so the dialog enforces the policy this check
    // used; no workspace is needed since the handover is resolved.
    QCoro::Task<bool> showing = showHandoverVideoDialog(guard, nullptr, std::move(row), std::move(scope),
                                                        requirements, std::move(handover));
    co_return co_await std::move(showing);
}
