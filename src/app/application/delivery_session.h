#pragma once

#include "data/delivery_pending_link.h"
#include "domain/links/delivery_invoice_link.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class AuthClient;
struct AuthState;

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
 * What the session gate shows, from the backend session: the login screen when nobody is signed in,
 * the new-password screen after a recovery code was verified, otherwise the workspace of the signed-in
 * user and the held invoice link. When the signed-in user changes it reads the pending invoice link
 * (held for its whole life once found) and says so (userChanged), before changed().
 */
class DeliverySession : public QObject {
    Q_OBJECT
public:
    enum class Screen { login, recovery, workspace };

    DeliverySession(AuthClient* auth, DeliveryPendingLink pendingLink, QObject* parent = nullptr);

    // Reads the session's first state; the gate calls it once it listens.
    void start();

    Screen screen() const;
    // The workspace to show; none unless the screen is the workspace.
    std::optional<DeliveryWorkspaceIdentity> workspaceIdentity() const;
    const std::optional<QString>& currentUserId() const { return m_currentUserId; }
    bool isRecovering() const { return m_recovery; }
    const std::optional<DeliveryInvoiceLink>& heldLink() const { return m_heldLink; }

    // The new password is saved: the workspace follows.
    void leaveRecovery();

Q_SIGNALS:
    void userChanged();
    void changed();

private:
    void onAuthState(const AuthState& state);

    QPointer<AuthClient> m_auth;
    DeliveryPendingLink m_pendingLink;
    std::optional<QString> m_currentUserId;
    std::optional<DeliveryInvoiceLink> m_heldLink;
    bool m_recovery = false;
};
