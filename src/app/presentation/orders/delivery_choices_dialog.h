#pragma once

#include "domain/orders/delivery_workflow_choice.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QAbstractButton;
class QLayout;

/** "État de livraison": the translucent dialog listing the workflow choices, each with its status
 *  icon in its status colour, its label, and a check mark on the current value. Ends with the
 *  tapped line's value, or with nothing (close button, Escape, a tap outside).
 *  At most 400 × 460; object name "delivery-choices-dialog". */
class DeliveryChoicesDialog : public DeliveryDialogOf<DeliverySupervisionState> {
    Q_OBJECT

public:
    static constexpr int maximumDialogWidth = 400;
    static constexpr int maximumDialogHeight = 460;

    DeliveryChoicesDialog(QList<DeliveryWorkflowChoice> choices, DeliverySupervisionState current,
                          QWidget* parent = nullptr);
    ~DeliveryChoicesDialog() override;

    // One checkable line per choice ("deliveryChoiceLine"), in order; the current one is checked.
    QList<QAbstractButton*> lines() const { return m_lines; }
    QAbstractButton* closeButton() const { return m_close; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    // Line heights depend on the window's width: measure them again once placed in a window.
    void remeasureLines();

    QList<QAbstractButton*> m_lines;
    QAbstractButton* m_close;
    QLayout* m_header;
    int m_measuredForWide = -1;
};

// Shows the choices on the window's navigator above everything and answers the picked value, or
// nullopt when dismissed or when `context` lies in no navigator.
QCoro::Task<std::optional<DeliverySupervisionState>>
showDeliveryChoices(QWidget* context, QList<DeliveryWorkflowChoice> choices,
                    DeliverySupervisionState current);
