#pragma once

#include "application/delivery_invoice_link.h"
#include "data/delivery_pending_link.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AuthClient;
struct AuthState;
class QVBoxLayout;

// Who the workspace page is for: another user or another invoice link makes a new page, so
// nothing of one survives into the other.
struct DeliveryWorkspaceIdentity {
    QString userId;
    std::optional<QString> workspaceId;
    std::optional<QString> storeId;
    std::optional<QString> invoiceNumber;

    bool operator==(const DeliveryWorkspaceIdentity&) const = default;
};

/**
 * The application frame's first page. It follows the backend session and shows exactly one of
 * three screens in its own place (they are not pushed): the login screen when nobody is signed
 * in, the new-password screen after a recovery code was verified, otherwise the workspace for
 * the signed-in user and the held invoice link. When the signed-in user changes it reads the
 * pending invoice link (held for its whole life once found) and, after the current frame, closes
 * every page and dialog opened above it.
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

    DeliveryAuthGate(AuthClient* auth, DeliveryPendingLink pendingLink, Screens screens,
                     QWidget* parent = nullptr);
    ~DeliveryAuthGate() override;

    Screen screen() const { return m_screen; }
    // The screen's widget as the builder made it (inside its route marker for login and recovery).
    QWidget* screenWidget() const { return m_screenWidget; }
    const std::optional<QString>& currentUserId() const { return m_currentUserId; }
    bool isRecovering() const { return m_recovery; }
    const std::optional<DeliveryInvoiceLink>& heldLink() const { return m_heldLink; }
    const std::optional<DeliveryWorkspaceIdentity>& workspaceIdentity() const { return m_workspaceIdentity; }

private:
    void onAuthState(const AuthState& state);
    void restorePendingLink();
    void closeEverythingAbove();
    void rebuild();
    void replaceScreen(Screen screen, QWidget* content, QWidget* shown);
    void leaveRecovery();

    QPointer<AuthClient> m_auth;
    DeliveryPendingLink m_pendingLink;
    Screens m_screens;
    QVBoxLayout* m_layout;
    std::optional<QString> m_currentUserId;
    std::optional<DeliveryInvoiceLink> m_heldLink;
    bool m_recovery = false;
    Screen m_screen = Screen::none;
    QWidget* m_shown = nullptr;        // the child in the layout (a route marker or the workspace)
    QWidget* m_screenWidget = nullptr; // what the builder returned
    std::optional<DeliveryWorkspaceIdentity> m_workspaceIdentity;
};
