#pragma once

#include "domain/records/record.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Whom an invitation brings into a shop, in the order the role field lists them.
enum class DeliveryInvitationRole { courier, manager, supervisor };

struct DeliveryInvitationRoleText {
    QString label;       // "Livreur"
    QString team;        // "Livreurs"
    QString description; // what the role does in the shop
};

const QList<DeliveryInvitationRole>& deliveryInvitationRoles();
DeliveryInvitationRoleText deliveryInvitationRoleText(DeliveryInvitationRole role);

// A created invitation is recognised when "link" and "invite_id" are non-empty strings and, for the
// staff roles, "source" is "pendrix_shared".
bool deliveryInvitationAnswerRecognised(const Record& answer, DeliveryInvitationRole role);

// The shop an invitation dialog works for and whether the user may assign people there.
struct DeliveryInvitationScopeKey {
    QString workspaceId;
    QString storeId;
    bool allowed = false;

    bool operator==(const DeliveryInvitationScopeKey&) const = default;
};
DeliveryInvitationScopeKey deliveryInvitationScopeKey(const Record& scope);

/**
 * The invitation dialog's state and its rules, free of widgets. A creation is started with
 * startCreation (which checks the address and remembers the generation and key), and ends with
 * finishCreation; applyScope is the shop-change rule, run on every scope the dialog is given.
 */
struct DeliveryInvitationForm {
    QString email;
    DeliveryInvitationRole role = DeliveryInvitationRole::supervisor;
    bool receiveCash = false;
    bool busy = false;
    int generation = 0;
    DeliveryInvitationScopeKey key;
    std::optional<Record> result;
    std::optional<QString> error;

    // What one creation works on, taken when it starts.
    struct Creation {
        Record scope;
        QString email; // trimmed
        DeliveryInvitationRole role = DeliveryInvitationRole::supervisor;
        bool receiveCash = false; // only ever true for a Manager
        int generation = 0;
        DeliveryInvitationScopeKey key;
    };

    static DeliveryInvitationForm forScope(const Record& scope);
    // Picking a role resets receive cash.
    void chooseRole(DeliveryInvitationRole chosen);
    // The shop-change rule: with another key, take it, bump the generation, forget the result, the
    // address, the role and receive cash, and tell a running creation that it no longer counts.
    // Returns whether the key changed.
    bool applyScope(const Record& scope);
    // Whether "Créer l’invitation" may start now.
    bool canCreate() const { return !busy && key.allowed; }
    // Starts a creation for `scope` (the dialog's current one): none when it may not start, or when
    // the address is refused (the error is then set).
    std::optional<Creation> startCreation(const Record& scope);
    // Ends a creation: an answer (none for a failure). A recognised answer becomes the result only for
    // the same generation and key and while allowed; a failure says so for the same generation.
    void finishCreation(const Creation& creation, const std::optional<Record>& answer);
};

// Texts of the dialog the rules set.
namespace DeliveryInvitationTexts {
inline constexpr char16_t badAddress[] = u"Saisissez l’adresse e-mail exacte de la personne.";
inline constexpr char16_t notConfirmed[] = u"Création non confirmée. Actualisez les invitations avant de "
                                           u"réessayer. Aucun e-mail n’a été envoyé automatiquement.";
inline constexpr char16_t shopChanged[] =
    u"La boutique ou vos droits ont changé pendant la création. Actualisez les invitations de la boutique "
    u"précédente avant de réessayer.";
} // namespace DeliveryInvitationTexts

// What the e-mail edge function answered: its status and its decoded body.
struct DeliveryInvitationEmailAnswer {
    int status = 0;
    QJsonValue body = QJsonValue::Undefined;
};

// The e-mail button's outcome line: confirmed (200 and "accepted" true), answered but not confirmed
// (any other 2xx), or unknown (another status, or no answer at all).
QString deliveryInvitationEmailOutcome(const std::optional<DeliveryInvitationEmailAnswer>& answer);
