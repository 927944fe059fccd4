#include "presentation/login/offer_delivery_password_help.h"

#include "data/delivery_auth_port.h"
#include "presentation/login/delivery_password_help_dialog.h"
#include "presentation/shell/navigator.h"

#include <QPointer>

QCoro::Task<std::optional<DeliveryPasswordHelp>>
offerDeliveryPasswordHelp(QWidget* page, QString email, std::shared_ptr<DeliveryAuthPort> port) {
    QPointer<QWidget> guard(page);
    if (!page || !port)
        co_return std::nullopt;
    QJsonValue answer;
    try {
        answer = co_await port->passwordGuard(email);
    } catch (...) {
        // Silent: the user keeps the refusal already shown.
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    const std::optional<DeliveryPasswordHelp> help = deliveryPasswordHelpFor(answer);
    Navigator* navigator = Navigator::of(guard);
    if (!help || !navigator)
        co_return std::nullopt;
    auto* dialog = new DeliveryPasswordHelpDialog(*help);
    const std::optional<bool> accepted = co_await navigator->show(dialog);
    if (!guard || !accepted || !*accepted)
        co_return std::nullopt;
    co_return help;
}
