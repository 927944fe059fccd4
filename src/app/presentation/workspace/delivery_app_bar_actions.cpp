/*
 * Builds the top bar's row of the theme switch and three icon buttons, and turns each button's
 * click into the matching request signal. The enabled state of each button comes only from three
 * flags. Each setter stores its flag and then calls sync, which recomputes every button from all
 * the current flags. Setters can therefore come in any order and be repeated.
 */
#include "presentation/workspace/delivery_app_bar_actions.h"

#include "presentation/controls/delivery_theme_switch.h"
#include "presentation/controls/material_icon.h"

#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Shared look for the three buttons: a 40×40 auto-raised button with a 24px icon in the
// onSurfaceVariant role. The tooltip also serves as the accessible name, since the button shows no
// text.
QToolButton* actionButton(const QString& objectName, const QString& icon, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MaterialIcon::icon(icon, DeliveryColorRole::onSurfaceVariant));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

DeliveryAppBarActions::DeliveryAppBarActions(QWidget* parent)
    : QWidget(parent)
    , m_updates(actionButton(u"updatesButton"_s, u"system_update"_s, u"Mises à jour Windows"_s))
    , m_refresh(actionButton(u"refreshButton"_s, u"refresh"_s, u"Actualiser"_s))
    , m_signOut(actionButton(u"signOutButton"_s, u"logout"_s, u"Déconnexion"_s)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new DeliveryThemeSwitch);
    row->addWidget(m_updates);
    row->addWidget(m_refresh);
    row->addWidget(m_signOut);
    connect(m_updates, &QToolButton::clicked, this, &DeliveryAppBarActions::updatesRequested);
    connect(m_refresh, &QToolButton::clicked, this, &DeliveryAppBarActions::refreshRequested);
    connect(m_signOut, &QToolButton::clicked, this, &DeliveryAppBarActions::signOutRequested);
    // Applies the initial flags (not busy, nothing pending, updates available), so all three
    // buttons start enabled.
    sync();
}

DeliveryAppBarActions::~DeliveryAppBarActions() = default;

void DeliveryAppBarActions::setBusy(bool busy) {
    m_busy = busy;
    sync();
}

void DeliveryAppBarActions::setPendingMutation(bool pending) {
    m_pendingMutation = pending;
    sync();
}

void DeliveryAppBarActions::setUpdatesAvailable(bool available) {
    m_updatesAvailable = available;
    sync();
}

// A pending mutation disables all three buttons, busy disables only refresh, and updates also
// needs availability. For example, busy with nothing pending leaves updates and sign-out enabled
// and refresh disabled.
void DeliveryAppBarActions::sync() {
    m_updates->setEnabled(m_updatesAvailable && !m_pendingMutation);
    m_refresh->setEnabled(!m_busy && !m_pendingMutation);
    m_signOut->setEnabled(!m_pendingMutation);
}
