#pragma once

#include "domain/orders/delivery_filters.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class DeliveryButton;
class QToolButton;

/** The workflow-state filter of the supervision toolbar. In a window at least 600 px wide (or with
 *  no window) an outlined button with the state's status icon in its status colour and its label;
 *  narrower, an icon button with the same icon. Both carry the tooltip "Livraison : …". Pressing
 *  opens the "État de livraison" choices; a pick made while the filter is still shown is emitted
 *  as `stateChosen`. The owner holds the state and answers with `setState`. */
class DeliveryWorkflowFilter : public QWidget {
    Q_OBJECT

public:
    static constexpr int wideWindowWidth = 600;

    explicit DeliveryWorkflowFilter(QWidget* parent = nullptr);
    ~DeliveryWorkflowFilter() override;

    void setState(DeliverySupervisionState state);
    // The state as set, and the one shown for it (`returned` shows as `cancelled`).
    DeliverySupervisionState state() const { return m_state; }
    DeliverySupervisionState shownState() const;

    // Whether the labelled form is in use; exactly one of the two buttons is visible.
    bool isWide() const { return m_wide; }
    DeliveryButton* wideButton() const { return m_wideButton; }
    QToolButton* iconButton() const { return m_iconButton; }

    // Opens the choices on the window's navigator and waits for them; does nothing while open.
    QCoro::Task<> openChoices();
    bool isOpen() const { return m_open; }

Q_SIGNALS:
    void stateChosen(DeliverySupervisionState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Follows the window this filter lies in, whose width picks the form.
    void watchWindow();
    void updateForm();
    void syncContent();

    DeliveryButton* m_wideButton;
    QToolButton* m_iconButton;
    QPointer<QWidget> m_window;
    DeliverySupervisionState m_state = DeliverySupervisionState::all;
    bool m_wide = true;
    bool m_open = false;
};
