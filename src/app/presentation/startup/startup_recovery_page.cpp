/*
 * Lays out one message line, a filled retry button and a text button for updates. Stretches above
 * and below keep the group vertically centred. Retry calls the function given at construction; the
 * updates button is forwarded as the updatesRequested signal. Object names let other code find
 * each child with findChild.
 */
#include "presentation/startup/startup_recovery_page.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/theme/delivery_theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StartupRecoveryPage::StartupRecoveryPage(std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
    , m_retry(std::move(retry)) {
    auto* message = new QLabel(u"Connexion au service indisponible."_s);
    message->setObjectName(u"messageLabel"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    DeliveryTheme::styleText(message, DeliveryTextStyle::bodyLarge);

    auto* retryButton = new DeliveryButton(DeliveryButton::Variant::filled, u"Réessayer"_s);
    retryButton->setObjectName(u"retryButton"_s);
    // With an empty retry function, the button does nothing.
    connect(retryButton, &QPushButton::clicked, this, [this] {
        if (m_retry)
            m_retry();
    });

    auto* updatesButton =
        new DeliveryButton(DeliveryButton::Variant::text, u"system_update"_s, u"Mises à jour"_s);
    updatesButton->setObjectName(u"updatesButton"_s);
    // Signal-to-signal: the page does not open anything itself.
    connect(updatesButton, &QPushButton::clicked, this, &StartupRecoveryPage::updatesRequested);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the one at the end split the free height, centring the group.
    column->addStretch();
    column->addWidget(message);
    column->addSpacing(16);
    column->addWidget(retryButton, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(updatesButton, 0, Qt::AlignHCenter);
    column->addStretch();
}
