#pragma once

#include "domain/records/record.h"

#include <QJsonValue>
#include <QString>
#include <optional>

// The role of a staff access in a shop; the value's name is its key on the wire.
enum class DeliveryStaffRole { manager, supervisor };
QString deliveryStaffRoleKey(DeliveryStaffRole role);
// "Manager" or "Superviseur".
QString deliveryStaffRoleLabel(DeliveryStaffRole role);
// The role a wire value names; none for anything but "manager" and "supervisor".
std::optional<DeliveryStaffRole> deliveryStaffRoleOf(const QJsonValue& key);

// The answer of the access dialog.
struct DeliveryStaffAccessChange {
    DeliveryStaffRole role = DeliveryStaffRole::supervisor;
    bool receiveCash = false;
    bool enabled = false;

    bool operator==(const DeliveryStaffAccessChange&) const = default;
};

// What a save sends as receive_cash: only an enabled Manager may receive deposits.
bool deliveryStaffReceivesCash(const DeliveryStaffAccessChange& change);

// What the access dialog shows and edits for one member row.
struct DeliveryStaffAccessForm {
    bool access = false;
    DeliveryStaffRole role = DeliveryStaffRole::supervisor;
    bool receiveCash = false;

    bool operator==(const DeliveryStaffAccessForm&) const = default;
};

// The dialog's first values: access = active; the role of role_key then team_role_key for an active
// member, the other way round for an inactive one, supervisor when neither is known; receive cash as
// the row says only for an active Manager.
DeliveryStaffAccessForm deliveryStaffAccessInitial(const Record& member);
// Choosing a role: anything but Manager turns receive cash off.
DeliveryStaffAccessForm deliveryStaffAccessWithRole(DeliveryStaffAccessForm form, DeliveryStaffRole role);
// Whether the access switch may be turned: an eligible member, or an access that is on (to withdraw it).
bool deliveryStaffAccessSwitchable(const Record& member, const DeliveryStaffAccessForm& form);
// "Confirmer pour cette boutique": a withdrawal, or an eligible member given his team's role.
bool deliveryStaffAccessConfirmable(const Record& member, const DeliveryStaffAccessForm& form);
// What confirming answers: receive cash only when the access is on and the role is Manager.
DeliveryStaffAccessChange deliveryStaffAccessChange(const DeliveryStaffAccessForm& form);

// The lines of a member's card in the staff panel.
struct DeliveryStaffMemberLines {
    QString label;                   // the label, "Membre actif" when null
    QString roleLine;                // role · "Accès actif ici" / "Boutique non attribuée"
    std::optional<QString> deposits; // active members only
    QString action;                  // "Configurer cet accès" / "Attribuer cette boutique"
    bool active = false;
    bool configurable = false; // eligible or active

    bool operator==(const DeliveryStaffMemberLines&) const = default;
};
DeliveryStaffMemberLines deliveryStaffMemberLines(const Record& member);

// "En attente", "Acceptée", "Révoquée", "Expirée"; "À vérifier" for anything else.
QString deliveryStaffInvitationStatusLabel(const QJsonValue& status);
// The invitation card's line: the role label ("Rôle à vérifier") · the status label.
QString deliveryStaffInvitationLine(const Record& invitation);
// Only an invitation still waiting can be revoked.
bool deliveryStaffInvitationRevocable(const Record& invitation);
