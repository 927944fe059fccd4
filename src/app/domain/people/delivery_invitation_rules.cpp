/*
 * Implements the invitation dialog's rules: the role order and texts, how a created invitation is
 * recognised, and the form that runs one creation at a time. startCreation records the form's
 * generation and scope key in a Creation. applyScope bumps the generation when the shop or the
 * user's rights change, so finishCreation can tell a current answer from a stale one.
 * deliveryInvitationEmailOutcome turns the e-mail call's status and body into one of three lines.
 */
#include "domain/people/delivery_invitation_rules.h"

#include "domain/signin/email_address.h"

using namespace Qt::StringLiterals;

// A function-local static built on the first call; every caller gets a reference to the same list.
const QList<DeliveryInvitationRole>& deliveryInvitationRoles() {
    static const QList<DeliveryInvitationRole> roles{
        DeliveryInvitationRole::courier, DeliveryInvitationRole::manager, DeliveryInvitationRole::supervisor};
    return roles;
}

DeliveryInvitationRoleText deliveryInvitationRoleText(DeliveryInvitationRole role) {
    switch (role) {
    case DeliveryInvitationRole::courier:
        return {
            u"Livreur"_s, u"Livreurs"_s,
            u"Prend les commandes de cette boutique, déclare les livraisons et les espèces encaissées."_s};
    case DeliveryInvitationRole::manager:
        return {u"Manager"_s, u"Managers livraison"_s,
                u"Suit toutes les commandes et leurs montants, organise les livraisons et traite les "
                u"incidents. Ne prend aucune commande."_s};
    // Supervisor leaves the switch and shares the final return, so any value not matched above
    // also gets the supervisor texts.
    case DeliveryInvitationRole::supervisor:
        break;
    }
    return {u"Superviseur"_s, u"Superviseurs livraison"_s,
            u"Consulte toutes les commandes et leurs montants, par livreur et par état. Ne prend aucune "
            u"commande et ne valide ni livraison ni dépôt."_s};
}

bool deliveryInvitationAnswerRecognised(const Record& answer, DeliveryInvitationRole role) {
    // A key counts only when it holds a non-empty string; a missing key, a number or "" all fail.
    const auto filled = [&](QStringView key) {
        const QJsonValue value = answer.value(key);
        return value.isString() && !value.toString().isEmpty();
    };
    if (!filled(u"link") || !filled(u"invite_id"))
        return false;
    // A courier answer needs only link and invite_id. Manager and supervisor answers must also
    // have "source" equal to exactly that string.
    return role == DeliveryInvitationRole::courier ||
           answer.value(u"source") == QJsonValue(u"pendrix_shared"_s);
}

DeliveryInvitationScopeKey deliveryInvitationScopeKey(const Record& scope) {
    // Ids go through jsonText, so a numeric id 42 becomes "42" and a missing one becomes "".
    // allowed is set only when can_assign is the JSON value true.
    return {jsonText(scope.value(u"workspace_id")), jsonText(scope.value(u"store_id")),
            isTrue(scope, u"can_assign")};
}

DeliveryInvitationForm DeliveryInvitationForm::forScope(const Record& scope) {
    DeliveryInvitationForm form;
    form.key = deliveryInvitationScopeKey(scope);
    return form;
}

void DeliveryInvitationForm::chooseRole(DeliveryInvitationRole chosen) {
    role = chosen;
    receiveCash = false;
}

bool DeliveryInvitationForm::applyScope(const Record& scope) {
    DeliveryInvitationScopeKey next = deliveryInvitationScopeKey(scope);
    // With the same workspace, store and allowed flag, nothing changes, not even a typed address.
    if (next == key)
        return false;
    key = std::move(next);
    // After the bump, a running Creation holds an old generation, so finishCreation will neither
    // set its result nor report its failure.
    ++generation;
    result.reset();
    receiveCash = false;
    role = DeliveryInvitationRole::supervisor;
    email.clear();
    // busy stays true until the old creation finishes. The error is set here because
    // finishCreation stays silent for the old generation.
    if (busy)
        error = QString::fromUtf16(DeliveryInvitationTexts::shopChanged);
    else
        error.reset();
    return true;
}

std::optional<DeliveryInvitationForm::Creation> DeliveryInvitationForm::startCreation(const Record& scope) {
    if (!canCreate())
        return std::nullopt;
    // The trimmed form is both what is checked and what the Creation carries.
    const QString address = email.trimmed();
    if (!isDeliveryEmailAddress(address)) {
        error = QString::fromUtf16(DeliveryInvitationTexts::badAddress);
        return std::nullopt;
    }
    // Setting busy makes canCreate refuse a second start until finishCreation clears it.
    busy = true;
    error.reset();
    return Creation{.scope = scope,
                    .email = address,
                    .role = role,
                    .receiveCash = role == DeliveryInvitationRole::manager && receiveCash,
                    .generation = generation,
                    .key = key};
}

void DeliveryInvitationForm::finishCreation(const Creation& creation, const std::optional<Record>& answer) {
    // A recognised answer is kept only if the generation, the key and allowed still match;
    // otherwise it is dropped without an error. A missing or unrecognised answer reports
    // notConfirmed only for the current generation.
    if (answer && deliveryInvitationAnswerRecognised(*answer, creation.role)) {
        if (creation.generation == generation && creation.key == key && key.allowed)
            result = *answer;
    } else if (creation.generation == generation) {
        error = QString::fromUtf16(DeliveryInvitationTexts::notConfirmed);
    }
    // busy is cleared even for a stale creation, so the form can start again.
    busy = false;
}

QString deliveryInvitationEmailOutcome(const std::optional<DeliveryInvitationEmailAnswer>& answer) {
    // A missing answer or a status outside 200…299, such as 404, gives the unknown line.
    if (!answer || answer->status < 200 || answer->status > 299)
        return u"Statut inconnu. Aucun renvoi automatique."_s;
    // Confirmation needs exactly 200, an object body and "accepted" equal to JSON true. A 201, or
    // "accepted" given as the string "true", gives the not-confirmed line.
    if (answer->status == 200 && answer->body.isObject() &&
        answer->body.toObject().value(u"accepted") == QJsonValue(true))
        return u"Invitation confiée au service e-mail."_s;
    return u"Envoi non confirmé. Vérifiez son statut avant un nouvel envoi."_s;
}
