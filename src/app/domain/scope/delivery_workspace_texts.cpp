/*
 * Builds the workspace header texts, the refresh status line and its icon, and scope labels from a
 * scope record, counts and flags. Each function stands alone and keeps no state.
 */
#include "domain/scope/delivery_workspace_texts.h"

using namespace Qt::StringLiterals;

namespace DeliveryWorkspaceTexts {

QString headerName(const std::optional<Record>& scope) {
    const QString name = scope ? textOf(*scope, u"workspace_name") : QString();
    return name.isEmpty() ? u"Choisissez votre boutique"_s : name;
}

QString headerCountLine(qsizetype orderCount, bool accessVerified) {
    // One suffix serves both words: 0 gives "0 commandes accessibles" and 1 gives "1 commande
    // accessible".
    const QString plural = orderCount == 1 ? QString() : u"s"_s;
    return QString::number(orderCount) + u" commande"_s + plural + u" accessible"_s + plural + u" · "_s +
           (accessVerified ? u"Lecture vérifiée"_s : u"Connexion à vérifier"_s);
}

QString refreshStatus(const std::optional<QDateTime>& refreshedAt, bool busy, bool accessVerified) {
    // Unverified access while idle takes precedence over any refresh time, so no time is shown in
    // that case.
    if (!accessVerified && !busy)
        return u"Lecture non vérifiée · données masquées"_s;
    if (!refreshedAt || !refreshedAt->isValid())
        return u"Vérification des accès et des commandes…"_s;
    // The time is converted to local time and shown to the second.
    return u"Dernier contrôle : "_s + refreshedAt->toLocalTime().toString(u"HH:mm:ss"_s) + u" · "_s +
           (busy ? u"actualisation…"_s : u"contrôle automatique 15 s"_s);
}

QString refreshStatusIcon(bool busy, bool accessVerified) {
    if (busy)
        return u"sync"_s;
    return accessVerified ? u"verified"_s : u"cloud_off"_s;
}

QString scopeLabel(const Record& scope) {
    const QString workspace = textOf(scope, u"workspace_name");
    return textOf(scope, u"store_name") + u" · "_s + (workspace.isEmpty() ? u"Espace autorisé"_s : workspace);
}

} // namespace DeliveryWorkspaceTexts
