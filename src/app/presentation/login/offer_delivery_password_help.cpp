/*
 * Runs the password-help offer as a coroutine: it asks the password guard about the e-mail, shows
 * the help dialog through the page's Navigator, and yields the help only when the dialog answers
 * true.
 */
#include "presentation/login/offer_delivery_password_help.h"

#include "application/delivery_new_password_controller.h"
#include "presentation/login/delivery_password_help_dialog.h"
#include "presentation/shell/navigator.h"

#include <QPointer>

QCoro::Task<std::optional<DeliveryPasswordHelp>>
offerDeliveryPasswordHelp(QWidget* page, QString email, std::shared_ptr<DeliveryAuthPort> port) {
    QPointer<QWidget> guard(page);
    if (!page)
        co_return std::nullopt;
    const std::optional<DeliveryPasswordHelp> help =
        co_await askDeliveryPasswordGuard(std::move(port), email);
    // The page may be destroyed during either await; the QPointer is null then and the page is
    // never touched again.
    if (!guard)
        co_return std::nullopt;
    Navigator* navigator = Navigator::of(guard);
    if (!help || !navigator)
        co_return std::nullopt;
    auto* dialog = new DeliveryPasswordHelpDialog(*help);
    const std::optional<bool> accepted = co_await navigator->show(dialog);
    if (!guard || !accepted || !*accepted)
        co_return std::nullopt;
    co_return help;
}
