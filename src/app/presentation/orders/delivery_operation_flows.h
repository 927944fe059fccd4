#pragma once

#include "domain/orders/delivery_actions.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

/**
 * What follows a press on an order's action: the dialog of the operation (or the reassignment dialog,
 * the handover check and the quantity dialog of a declared delivery, the confirmation of a declaration),
 * then the request to submit. The flows belong to the workspace, not to the card: a card replaced or
 * scrolled away while its dialog is open does not end the flow, and the row submitted is the one the
 * user acted on. Dismissed dialogs (Escape, a change of user) submit nothing.
 */
class DeliveryOperationFlows : public QObject {
    Q_OBJECT

public:
    struct Services {
        // The couriers of the scope's shop.
        std::function<QCoro::Task<Records>(Record scope)> roster;
        // The handover check run before a delivery is declared: false stops the declaration.
        std::function<QCoro::Task<bool>(QWidget* context, Record scope, Record row)> handoverReady;
        // The handover proof dialog of an order.
        std::function<QCoro::Task<bool>(QWidget* context, Record row, Record scope)> handoverDialog;
    };

    explicit DeliveryOperationFlows(Services services, QObject* parent = nullptr);
    ~DeliveryOperationFlows() override;

    // Runs the flow of `request` pressed on `row`; `context` is the widget it was pressed on (its window
    // shows the dialogs).
    QCoro::Task<> run(QWidget* context, Record row, std::optional<Record> scope,
                      DeliveryActionRequest request);

Q_SIGNALS:
    void submitRequested(const Record& row, const QString& kind, const Record& data, const QString& reason);

private:
    QCoro::Task<> runStatus(QPointer<QWidget> context, Record row, std::optional<Record> scope,
                            QString status);

    Services m_services;
};
