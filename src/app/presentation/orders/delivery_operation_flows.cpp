/*
 * Turns an action request on an order row into a dialog, waits for the user's answer, then emits
 * submitRequested with the row, the kind to submit, the data and the reason. run() chooses the
 * dialog from the request's flow. It hands a delivered or partially delivered status to
 * runStatus(), which first awaits the handover check. Both show their dialog through ask(), which
 * finds the Navigator of the context widget. After every wait, QPointer checks stop anything from
 * being emitted on behalf of a destroyed flows object. A dismissed dialog yields no input, so
 * nothing is submitted.
 */
#include "presentation/orders/delivery_operation_flows.h"

#include "presentation/orders/delivery_operation_dialogs.h"
#include "presentation/shell/navigator.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The dialog on the context's window, or nothing when the context is gone or shown nowhere.
QCoro::Task<std::optional<DeliveryOperationInput>> ask(QPointer<QWidget> context,
                                                       DeliveryFormDialog* dialog) {
    // With no context or no navigator, nothing takes ownership of the dialog, so it is deleted
    // here.
    Navigator* navigator = context ? Navigator::rootOf(context) : nullptr;
    if (!navigator) {
        delete dialog;
        co_return std::nullopt;
    }
    // If the navigator is destroyed during the wait, any answer is dropped.
    QPointer<Navigator> guard(navigator);
    QCoro::Task<std::optional<DeliveryOperationInput>> shown =
        navigator->show<DeliveryOperationInput>(dialog);
    std::optional<DeliveryOperationInput> input = co_await shown;
    if (!guard)
        co_return std::nullopt;
    co_return input;
}

} // namespace

DeliveryOperationFlows::DeliveryOperationFlows(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

DeliveryOperationFlows::~DeliveryOperationFlows() = default;

QCoro::Task<> DeliveryOperationFlows::run(QWidget* contextWidget, Record row, std::optional<Record> scope,
                                          DeliveryActionRequest request) {
    // Both pointers are guarded because the flows object and the pressed widget can each disappear
    // across an await.
    const QPointer<DeliveryOperationFlows> self(this);
    const QPointer<QWidget> context(contextWidget);
    try {
        using Flow = DeliveryActionRequest::Flow;
        const DeliveryActorNames names = deliveryActorNames(scope);
        DeliveryFormDialog* dialog = nullptr;
        QString kind = request.kind;
        switch (request.flow) {
        case Flow::handover: {
            // The handover flow needs both the service and a scope. Its answer is ignored, and
            // nothing is submitted from here.
            if (!m_services.handoverDialog || !scope)
                co_return;
            QCoro::Task<bool> shown = m_services.handoverDialog(context, row, *scope);
            co_await shown; // what it answers changes nothing here
            co_return;
        }
        case Flow::status:
            if (kind == u"delivered" || kind == u"partially_delivered") {
                QCoro::Task<> flow = runStatus(context, row, scope, kind);
                co_await flow;
                co_return;
            }
            // Any other status goes through the generic dialog with kind "status", carrying the
            // wanted status as initial data. For example, "cancelled" is submitted as kind
            // "status" with {status: "cancelled"}.
            dialog = new DeliveryOperationDialog(u"status"_s, Record{{u"status"_s, kind}}, row, names);
            kind = u"status"_s;
            break;
        case Flow::operation:
            if (kind == u"reassign") {
                if (!scope || !m_services.roster)
                    co_return;
                // The lambda keeps its own copies of the roster function and the scope, so it does
                // not depend on this frame's locals. The row's current courier id is passed so
                // that courier cannot be chosen.
                auto loader = [roster = m_services.roster, scope = *scope] { return roster(scope); };
                dialog = new DeliveryReassignDialog(loader, jsonText(row.value(u"courier_member_id")));
            } else {
                dialog = new DeliveryOperationDialog(kind, request.data, row, names);
            }
            break;
        case Flow::confirm: {
            const QJsonValue id = request.event.value(u"id");
            // A status declaration is confirmed with quantities against the event, and is
            // submitted as "delivery_confirmed".
            if (kind == u"status") {
                dialog = new DeliveryConfirmationDialog(row, request.event, names);
                kind = u"delivery_confirmed"_s;
            } else {
                // Each declared kind maps to its confirming kind; for example, "cash_declared"
                // becomes "cash_received". Any other kind ends the flow without a dialog.
                kind = kind == u"defer"             ? u"defer_confirmed"_s
                       : kind == u"cash_declared"   ? u"cash_received"_s
                       : kind == u"return_declared" ? u"return_received"_s
                                                    : QString();
                if (kind.isEmpty())
                    co_return;
                dialog = new DeliveryOperationDialog(kind, Record{{u"declaration_id"_s, id}}, row, names);
            }
            break;
        }
        }
        // Every branch that reaches this point has set `dialog`. All the others have returned.
        QCoro::Task<std::optional<DeliveryOperationInput>> asked = ask(context, dialog);
        const std::optional<DeliveryOperationInput> input = co_await asked;
        if (!self || !input)
            co_return;
        emit submitRequested(row, kind, input->data, input->reason);
    } catch (...) {
        // A flow that fails ends quietly: nothing was submitted, the card shows the row as it is.
    }
}

QCoro::Task<> DeliveryOperationFlows::runStatus(QPointer<QWidget> context, Record row,
                                                std::optional<Record> scope, QString status) {
    const QPointer<DeliveryOperationFlows> self(this);
    // The handover check runs only when both the service and a scope exist. Otherwise the quantity
    // dialog opens directly.
    if (m_services.handoverReady && scope) {
        QCoro::Task<bool> check = m_services.handoverReady(context, *scope, row);
        const bool ready = co_await check;
        // The declaration goes on only from a card still on screen.
        if (!self || !ready || !context || !context->isVisible())
            co_return;
    }
    QCoro::Task<std::optional<DeliveryOperationInput>> asked =
        ask(context, new DeliveryQuantityDialog(row, status, deliveryActorNames(scope)));
    const std::optional<DeliveryOperationInput> input = co_await asked;
    if (!self || !input)
        co_return;
    // A quantity declaration is always submitted under kind "status".
    emit submitRequested(row, u"status"_s, input->data, input->reason);
}
