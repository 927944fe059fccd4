/*
 * Switches the application's first page between the login, password-recovery and workspace screens
 * as DeliverySession reports its state, building each screen with the given builders. It owns the
 * session and runs rebuild() on every changed signal. The screen is replaced only when the screen
 * kind or the workspace identity differs, and the old screen is deleted on a later turn. On
 * userChanged it queues closeEverythingAbove(), which removes the navigator's dialogs and pages
 * above the gate.
 */
#include "presentation/login/delivery_auth_gate.h"

#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryAuthGate::DeliveryAuthGate(DeliverySession* session, Screens screens, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_screens(std::move(screens))
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(u"deliveryAuthGate"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_session->setParent(this);
    // After this frame: the change may come from inside a page or dialog that is about to go.
    connect(m_session, &DeliverySession::userChanged, this, [this] {
        QMetaObject::invokeMethod(this, &DeliveryAuthGate::closeEverythingAbove, Qt::QueuedConnection);
    });
    connect(m_session, &DeliverySession::changed, this, &DeliveryAuthGate::rebuild);
    // start() comes after both connections, so the session's first changes reach rebuild().
    m_session->start();
}

DeliveryAuthGate::~DeliveryAuthGate() = default;

void DeliveryAuthGate::closeEverythingAbove() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    QWidget* own = navigator->routeOf(this);
    // When the gate is the root page, or is not a route of its own, popping to root clears
    // everything above it. Otherwise the dialogs are dismissed first, then the pages above the
    // gate are removed from the top down. For example, with pages [A, gate, B, C] the index is 1,
    // so C and then B are removed.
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
    Screen wanted = Screen::workspace;
    switch (m_session->screen()) {
    case DeliverySession::Screen::login:
        wanted = Screen::login;
        break;
    case DeliverySession::Screen::recovery:
        wanted = Screen::recovery;
        break;
    case DeliverySession::Screen::workspace:
        break;
    }
    // The same screen with an equal identity keeps the current widget. A new identity rebuilds the
    // workspace even when the screen kind stays the same.
    const std::optional<DeliveryWorkspaceIdentity> identity = m_session->workspaceIdentity();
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
        // The callback holds the session through a QPointer, so running it after the session is
        // gone does nothing.
        std::function<void()> onSaved = [session = QPointer(m_session)] {
            if (session)
                session->leaveRecovery();
        };
        content = m_screens.recovery ? m_screens.recovery(std::move(onSaved)) : new QWidget;
        shown = new DeliveryRouteMarker(DeliveryRoute::passwordReset, content);
        break;
    }
    case Screen::workspace:
    case Screen::none:
        // The workspace is shown without a route marker. As with the other screens, a missing
        // builder yields an empty placeholder widget.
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
