/*
 * Implements the staff access rules: the role wire keys and labels, the access dialog's form, and
 * the lines shown on member and invitation cards. The form is a plain value.
 * deliveryStaffAccessInitial builds it from a member row, deliveryStaffAccessWithRole returns an
 * edited copy, and deliveryStaffAccessChange turns it into the dialog's answer. The switch and
 * confirm guards read the same member row. Each step that produces receive cash recomputes it so
 * that only an active Manager keeps it.
 */
#include "domain/people/delivery_staff_access.h"

using namespace Qt::StringLiterals;

// Every role other than manager maps to "supervisor".
QString deliveryStaffRoleKey(DeliveryStaffRole role) {
    return role == DeliveryStaffRole::manager ? u"manager"_s : u"supervisor"_s;
}

QString deliveryStaffRoleLabel(DeliveryStaffRole role) {
    return role == DeliveryStaffRole::manager ? u"Manager"_s : u"Superviseur"_s;
}

// The comparison is against JSON strings, so null, a number or "Manager" with a capital gives
// none.
std::optional<DeliveryStaffRole> deliveryStaffRoleOf(const QJsonValue& key) {
    if (key == QJsonValue(u"manager"_s))
        return DeliveryStaffRole::manager;
    if (key == QJsonValue(u"supervisor"_s))
        return DeliveryStaffRole::supervisor;
    return std::nullopt;
}

bool deliveryStaffReceivesCash(const DeliveryStaffAccessChange& change) {
    // All three must hold: a Supervisor with receiveCash true, or a disabled Manager, gives false.
    return change.enabled && change.role == DeliveryStaffRole::manager && change.receiveCash;
}

DeliveryStaffAccessForm deliveryStaffAccessInitial(const Record& member) {
    DeliveryStaffAccessForm form;
    form.access = isTrue(member, u"active");
    const std::optional<DeliveryStaffRole> access = deliveryStaffRoleOf(member.value(u"role_key"));
    const std::optional<DeliveryStaffRole> team = deliveryStaffRoleOf(member.value(u"team_role_key"));
    // Example: an inactive row with role_key "manager" and team_role_key "supervisor" starts as
    // Supervisor. If only role_key is known, it is used whatever the active flag.
    const std::optional<DeliveryStaffRole> first = form.access ? access : team;
    const std::optional<DeliveryStaffRole> second = form.access ? team : access;
    form.role = first.value_or(second.value_or(DeliveryStaffRole::supervisor));
    // An inactive row with can_receive_cash true still starts with receive cash off.
    form.receiveCash =
        form.access && form.role == DeliveryStaffRole::manager && isTrue(member, u"can_receive_cash");
    return form;
}

// The form is taken by value and a changed copy is returned. Switching back to Manager does not
// bring receive cash back on.
DeliveryStaffAccessForm deliveryStaffAccessWithRole(DeliveryStaffAccessForm form, DeliveryStaffRole role) {
    form.role = role;
    if (role != DeliveryStaffRole::manager)
        form.receiveCash = false;
    return form;
}

bool deliveryStaffAccessSwitchable(const Record& member, const DeliveryStaffAccessForm& form) {
    // An ineligible member whose access is on may still switch it off. Once it is off, the switch
    // cannot turn it back on.
    return isTrue(member, u"eligible") || form.access;
}

bool deliveryStaffAccessConfirmable(const Record& member, const DeliveryStaffAccessForm& form) {
    // A withdrawal can always be confirmed.
    if (!form.access)
        return true;
    const std::optional<DeliveryStaffRole> team = deliveryStaffRoleOf(member.value(u"team_role_key"));
    // A missing or unknown team_role_key gives none, which never equals a role, so such a member
    // can never be given access.
    return isTrue(member, u"eligible") && team == form.role;
}

DeliveryStaffAccessChange deliveryStaffAccessChange(const DeliveryStaffAccessForm& form) {
    // Receive cash is recomputed rather than copied, so a leftover true on a disabled or
    // Supervisor form is not sent.
    return DeliveryStaffAccessChange{.role = form.role,
                                     .receiveCash = form.access && form.role == DeliveryStaffRole::manager &&
                                                    form.receiveCash,
                                     .enabled = form.access};
}

DeliveryStaffMemberLines deliveryStaffMemberLines(const Record& member) {
    DeliveryStaffMemberLines lines;
    const QJsonValue label = member.value(u"label");
    // A label that is null, missing or not a string is shown as "Membre actif".
    lines.label = label.isString() ? label.toString() : u"Membre actif"_s;
    lines.active = isTrue(member, u"active");
    // role_key comes first and team_role_key is the fallback. When neither is known, the line says
    // "Équipe à vérifier".
    std::optional<DeliveryStaffRole> role = deliveryStaffRoleOf(member.value(u"role_key"));
    if (!role)
        role = deliveryStaffRoleOf(member.value(u"team_role_key"));
    lines.roleLine = (role ? deliveryStaffRoleLabel(*role) : u"Équipe à vérifier"_s) + u" · "_s +
                     (lines.active ? u"Accès actif ici"_s : u"Boutique non attribuée"_s);
    if (lines.active) {
        const QJsonValue key = member.value(u"role_key");
        // Only the raw role_key is read here, not the fallback role. An active member with only
        // team_role_key "supervisor" is therefore shown with no deposit permission. deposits stays
        // empty for inactive members.
        const bool receives = key == QJsonValue(u"supervisor"_s) ||
                              (key == QJsonValue(u"manager"_s) && isTrue(member, u"can_receive_cash"));
        lines.deposits =
            receives ? u"Réception des dépôts autorisée"_s : u"Aucune réception de dépôt autorisée"_s;
    }
    lines.action = lines.active ? u"Configurer cet accès"_s : u"Attribuer cette boutique"_s;
    lines.configurable = lines.active || isTrue(member, u"eligible");
    return lines;
}

QString deliveryStaffInvitationStatusLabel(const QJsonValue& status) {
    // A status that is not a string becomes empty text and ends at "À vérifier". The matches are
    // case-sensitive.
    const QString text = status.isString() ? status.toString() : QString();
    if (text == u"active")
        return u"En attente"_s;
    if (text == u"accepted")
        return u"Acceptée"_s;
    if (text == u"revoked")
        return u"Révoquée"_s;
    if (text == u"expired")
        return u"Expirée"_s;
    return u"À vérifier"_s;
}

QString deliveryStaffInvitationLine(const Record& invitation) {
    const std::optional<DeliveryStaffRole> role = deliveryStaffRoleOf(invitation.value(u"role_key"));
    return (role ? deliveryStaffRoleLabel(*role) : u"Rôle à vérifier"_s) + u" · "_s +
           deliveryStaffInvitationStatusLabel(invitation.value(u"status"));
}

bool deliveryStaffInvitationRevocable(const Record& invitation) {
    // Only a status of exactly "active", shown as "En attente", can be revoked.
    return invitation.value(u"status") == QJsonValue(u"active"_s);
}
