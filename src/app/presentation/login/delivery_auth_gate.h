#pragma once

#include "application/delivery_session.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

/**
 * The application frame's first page. It shows the session's screen (DeliverySession) in its own
 * place (screens are not pushed): login, new password, or the workspace of the signed-in user and
 * the held invoice link. When the signed-in user changes it closes, after the current frame, every
 * page and dialog opened above it.
 */
class DeliveryAuthGate : public QWidget {
    Q_OBJECT

public:
    enum class Screen { none, login, recovery, workspace };

    // Builders of the three screens; the gate owns what they return.
    struct Screens {
        std::function<QWidget*()> login;
        // `onSaved` is the callback to run once the new password is saved.
        std::function<QWidget*(std::function<void()> onSaved)> recovery;
        std::function<QWidget*(const DeliveryWorkspaceIdentity& identity)> workspace;
    };

    // Takes the session.
    DeliveryAuthGate(DeliverySession* session, Screens screens, QWidget* parent = nullptr);
    ~DeliveryAuthGate() override;

    Screen screen() const { return m_screen; }
    // The screen's widget as the builder made it (inside its route marker for login and recovery).
    QWidget* screenWidget() const { return m_screenWidget; }
    const std::optional<QString>& currentUserId() const { return m_session->currentUserId(); }
    bool isRecovering() const { return m_session->isRecovering(); }
    const std::optional<DeliveryInvoiceLink>& heldLink() const { return m_session->heldLink(); }
    const std::optional<DeliveryWorkspaceIdentity>& workspaceIdentity() const { return m_workspaceIdentity; }

private:
    void closeEverythingAbove();
    void rebuild();
    void replaceScreen(Screen screen, QWidget* content, QWidget* shown);

    DeliverySession* m_session;
    Screens m_screens;
    QVBoxLayout* m_layout;
    Screen m_screen = Screen::none;
    QWidget* m_shown = nullptr;        // the child in the layout (a route marker or the workspace)
    QWidget* m_screenWidget = nullptr; // what the builder returned
    std::optional<DeliveryWorkspaceIdentity> m_workspaceIdentity;
};
