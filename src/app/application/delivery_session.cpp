#include "application/delivery_session.h"

#include "backend/auth_client.h"

DeliverySession::DeliverySession(AuthClient* auth, DeliveryPendingLink pendingLink, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_pendingLink(std::move(pendingLink)) {
    // The user of the session found at start: a restored session is no change of user.
    if (auth && auth->currentSession())
        m_currentUserId = auth->currentSession()->user.id;
}

void DeliverySession::start() {
    if (!m_auth) {
        Q_EMIT changed();
        return;
    }
    connect(m_auth, &AuthClient::stateChanged, this, &DeliverySession::onAuthState);
    onAuthState(m_auth->initialState());
}

void DeliverySession::onAuthState(const AuthState& state) {
    std::optional<QString> newId;
    if (state.session)
        newId = state.session->user.id;
    // The recovery flag first: a page built for a recovery sign-in would start reading the workspace.
    if (state.event == AuthEvent::passwordRecovery)
        m_recovery = true;
    if (!state.session)
        m_recovery = false;
    if (newId != m_currentUserId) {
        m_currentUserId = newId;
        if (newId) {
            // The first link found stays for the session's life; later ones are dropped.
            std::optional<DeliveryInvoiceLink> link = m_pendingLink.take();
            if (link && !m_heldLink)
                m_heldLink = std::move(link);
        }
        Q_EMIT userChanged();
    }
    Q_EMIT changed();
}

DeliverySession::Screen DeliverySession::screen() const {
    if (!m_auth || !m_auth->currentSession())
        return Screen::login;
    return m_recovery ? Screen::recovery : Screen::workspace;
}

std::optional<DeliveryWorkspaceIdentity> DeliverySession::workspaceIdentity() const {
    const std::optional<AuthSession> session = m_auth ? m_auth->currentSession() : std::nullopt;
    if (!session || m_recovery)
        return std::nullopt;
    DeliveryWorkspaceIdentity identity{session->user.id, std::nullopt, std::nullopt, std::nullopt};
    if (m_heldLink) {
        identity.workspaceId = m_heldLink->workspaceId();
        identity.storeId = m_heldLink->storeId();
        identity.invoiceNumber = m_heldLink->invoiceNumber();
    }
    return identity;
}

void DeliverySession::leaveRecovery() {
    m_recovery = false;
    Q_EMIT changed();
}
