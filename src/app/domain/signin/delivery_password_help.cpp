/*
 * Turns the password guard's JSON answer into one of four offers and gives each offer its dialog
 * title and text. The decision first splits on is_member, then looks at password_status together
 * with the auth-user flags. The two create offers share one title and one text.
 */
#include "domain/signin/delivery_password_help.h"

#include "domain/records/record.h"

using namespace Qt::StringLiterals;

std::optional<DeliveryPasswordHelp> deliveryPasswordHelpFor(const QJsonValue& answer) {
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject record = answer.toObject();
    const QJsonValue status = record.value("password_status"_L1);
    const bool member = isTrue(record, u"is_member"_s);
    const bool hasUser = isTrue(record, u"has_existing_auth_user"_s);
    if (member) {
        // has_existing_auth_user must be the JSON value false itself; a missing or null key does
        // not qualify here.
        if (status == u"auth_user_missing"_s && isTrue(record, u"allow_create_password"_s) &&
            record.value("has_existing_auth_user"_L1) == QJsonValue(false))
            return DeliveryPasswordHelp::createAccount;
        // A member with an auth user but no password gets createVerified; the status string alone
        // is not enough.
        if (status == u"password_not_set"_s && hasUser)
            return DeliveryPasswordHelp::createVerified;
        if (status == u"password_exists"_s && hasUser)
            return DeliveryPasswordHelp::reset;
        // Any other status of a member offers nothing, including a status whose flags do not agree
        // with it.
        return std::nullopt;
    }
    // For a non-member, only member_not_found leads to an offer; the flags read above are not
    // consulted.
    if (status == u"member_not_found"_s)
        return DeliveryPasswordHelp::verify;
    return std::nullopt;
}

QString deliveryPasswordHelpTitle(DeliveryPasswordHelp help) {
    switch (help) {
    case DeliveryPasswordHelp::createAccount:
    case DeliveryPasswordHelp::createVerified:
        return u"Créez votre mot de passe"_s;
    case DeliveryPasswordHelp::verify:
        return u"Créer ou réinitialiser"_s;
    case DeliveryPasswordHelp::reset:
        return u"Mot de passe oublié ?"_s;
    }
    return {};
}

QString deliveryPasswordHelpText(DeliveryPasswordHelp help) {
    switch (help) {
    case DeliveryPasswordHelp::createAccount:
    case DeliveryPasswordHelp::createVerified:
        return u"Vous n’avez pas encore de mot de passe Zennara. Cliquez sur OK pour le créer."_s;
    case DeliveryPasswordHelp::verify:
        return u"Cliquez sur OK pour créer ou réinitialiser votre mot de passe après vérification de votre e-mail."_s;
    case DeliveryPasswordHelp::reset:
        return u"Le mot de passe saisi est incorrect. Cliquez sur OK pour ouvrir la réinitialisation."_s;
    }
    return {};
}
