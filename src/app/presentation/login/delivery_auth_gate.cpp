#include "presentation/login/delivery_auth_gate.h"

#include "backend/auth_client.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryAuthGate::DeliveryAuthGate(AuthClient* auth, DeliveryPendingLink pendingLink, Screens screens,
                                   QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_pendingLink(std::move(pendingLink))
    , m_screens(std::move(screens))
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(u"deliveryAuthGate"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The user of the session found at start: a restored session is no change of user.
    if (auth && auth->currentSession())
        m_currentUserId = auth->currentSession()->user.id;
    if (auth) {
        connect(auth, &AuthClient::stateChanged, this, &DeliveryAuthGate::onAuthState);
        onAuthState(auth->initialState());
    } else {
        rebuild();
    }
}

DeliveryAuthGate::~DeliveryAuthGate() = default;

void DeliveryAuthGate::onAuthState(const AuthState& state) {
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
        if (newId)
            restorePendingLink();
        // After this frame: the change may come from inside a page or dialog that is about to go.
        QMetaObject::invokeMethod(this, &DeliveryAuthGate::closeEverythingAbove, Qt::QueuedConnection);
    }
    rebuild();
}

void DeliveryAuthGate::restorePendingLink() {
    std::optional<DeliveryInvoiceLink> link = m_pendingLink.take();
    // The first link found stays for the gate's life; later ones are dropped.
    if (!link || m_heldLink)
        return;
    m_heldLink = std::move(link);
    rebuild();
}

void DeliveryAuthGate::closeEverythingAbove() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    QWidget* own = navigator->routeOf(this);
    if (!own || own == navigator->rootPage()) {
        navigator->popToRoot();
        return;
    }
    for (DeliveryDialog* dialog : navigator->dialogs())
        dialog->dismiss();
    QList<QWidget*> pages = navigator->pages();
    const qsizetype at = pages.indexOf(own);
    for (qsizetype i = pages.size() - 1; i > at; --i)
        navigator->remove(pages[i]);
}

void DeliveryAuthGate::rebuild() {
    const std::optional<AuthSession> session = m_auth ? m_auth->currentSession() : std::nullopt;
    Screen wanted = Screen::workspace;
    std::optional<DeliveryWorkspaceIdentity> identity;
    if (!session) {
        wanted = Screen::login;
    } else if (m_recovery) {
        wanted = Screen::recovery;
    } else {
        identity = DeliveryWorkspaceIdentity{session->user.id, std::nullopt, std::nullopt, std::nullopt};
        if (m_heldLink) {
            identity->workspaceId = m_heldLink->workspaceId();
            identity->storeId = m_heldLink->storeId();
            identity->invoiceNumber = m_heldLink->invoiceNumber();
        }
    }
    if (wanted == m_screen && identity == m_workspaceIdentity)
        return;

    QWidget* content = nullptr;
    QWidget* shown = nullptr;
    switch (wanted) {
    case Screen::login:
        content = m_screens.login ? m_screens.login() : new QWidget;
        shown = new DeliveryRouteMarker(DeliveryRoute::signIn, content);
        break;
    case Screen::recovery: {
        std::function<void()> onSaved = [gate = QPointer(this)] {
            if (gate)
                gate->leaveRecovery();
        };
        content = m_screens.recovery ? m_screens.recovery(std::move(onSaved)) : new QWidget;
        shown = new DeliveryRouteMarker(DeliveryRoute::passwordReset, content);
        break;
    }
    case Screen::workspace:
    case Screen::none:
        content = m_screens.workspace ? m_screens.workspace(*identity) : new QWidget;
        shown = content;
        break;
    }
    replaceScreen(wanted, content, shown);
    m_workspaceIdentity = identity;
}

void DeliveryAuthGate::replaceScreen(Screen screen, QWidget* content, QWidget* shown) {
    // The old screen goes on a later turn: the change may come from one of its own handlers.
    if (QWidget* old = std::exchange(m_shown, shown)) {
        m_layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_screen = screen;
    m_screenWidget = content;
    m_layout->addWidget(shown);
    shown->show();
}

void DeliveryAuthGate::leaveRecovery() {
    m_recovery = false;
    rebuild();
}
