#pragma once

#include "domain/signin/delivery_password_help.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class DeliveryAuthPort;
class QWidget;

// After a refused password: asks the password guard about `email` (trimmed, lower case; 5 s at
// most) and, when its answer fits a known case, asks the user in a modal dialog over `page`.
// Returns the help the user accepted with "OK"; none when the guard failed, timed out or gave
// an unknown answer (then no dialog is shown), when the user cancelled, or when `page` went away.
QCoro::Task<std::optional<DeliveryPasswordHelp>>
offerDeliveryPasswordHelp(QWidget* page, QString email, std::shared_ptr<DeliveryAuthPort> port);
