#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// What the login screen offers after a refused password, decided from the password guard's
// answer: create a first password (the account does not exist yet, or exists without password),
// reset the existing one, or verify the address first (not a known member).
enum class DeliveryPasswordHelp { createAccount, createVerified, reset, verify };

// The help for the password guard's answer, or none when the answer fits no known case (which
// includes anything that is not an object).
std::optional<DeliveryPasswordHelp> deliveryPasswordHelpFor(const QJsonValue& answer);

// The title and text of the dialog that offers the help.
QString deliveryPasswordHelpTitle(DeliveryPasswordHelp help);
QString deliveryPasswordHelpText(DeliveryPasswordHelp help);
