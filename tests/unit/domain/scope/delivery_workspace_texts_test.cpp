/*
 * Tests the workspace header texts and the scope choice list. headerCountLine, headerName and
 * refreshStatus turn counts, the current scope and the refresh state into French lines.
 * DeliveryScopeChoices::build merges the authorised scopes with directory shops not yet opened
 * into entries keyed "store:" or "shop:". It then maps a chosen key back to its scope or shop.
 */
#include "domain/scope/delivery_scope_choices.h"
#include "domain/scope/delivery_workspace_texts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Entry = DeliveryScopeChoices::Entry;

namespace {

// workspace_name is inserted only when a value is given. The undefined default leaves the key out,
// while an explicit null QJsonValue stores null.
Record scope(const QString& workspace, const QString& store, const QString& storeName,
             const QJsonValue& workspaceName = QJsonValue::Undefined) {
    Record out{{u"workspace_id"_s, workspace}, {u"store_id"_s, store}, {u"store_name"_s, storeName}};
    if (!workspaceName.isUndefined())
        out.insert(u"workspace_name"_s, workspaceName);
    return out;
}

// A directory shop row. ardisto_store_id may be null for a shop not yet bound to a store.
Record shop(const QString& id, const QString& workspace, const QJsonValue& store, const QString& name) {
    return Record{{u"shop_id"_s, id},
                  {u"workspace_id"_s, workspace},
                  {u"ardisto_store_id"_s, store},
                  {u"name"_s, name}};
}

} // namespace

// The singular is used only for a count of 1, so zero takes the plural. verified chooses between
// the two suffixes.
TEST(DeliveryWorkspaceTexts, HeaderCountLine) {
    struct Case {
        qsizetype count;
        bool verified;
        QString line;
    };
    const QList<Case> cases{
        {0, true, u"0 commandes accessibles · Lecture vérifiée"_s},
        {1, true, u"1 commande accessible · Lecture vérifiée"_s},
        {2, false, u"2 commandes accessibles · Connexion à vérifier"_s},
        {1, false, u"1 commande accessible · Connexion à vérifier"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeliveryWorkspaceTexts::headerCountLine(c.count, c.verified), c.line) << c.count;
}

// The workspace name is shown only when workspace_name is a string. No scope, a missing name or a
// null name falls back to the prompt.
TEST(DeliveryWorkspaceTexts, HeaderName) {
    EXPECT_EQ(DeliveryWorkspaceTexts::headerName(std::nullopt), u"Choisissez votre boutique"_s);
    EXPECT_EQ(DeliveryWorkspaceTexts::headerName(scope(u"w"_s, u"s"_s, u"Dépôt"_s)),
              u"Choisissez votre boutique"_s);
    EXPECT_EQ(DeliveryWorkspaceTexts::headerName(scope(u"w"_s, u"s"_s, u"Dépôt"_s, QJsonValue())),
              u"Choisissez votre boutique"_s);
    EXPECT_EQ(DeliveryWorkspaceTexts::headerName(scope(u"w"_s, u"s"_s, u"Dépôt"_s, u"Maison Lemaire"_s)),
              u"Maison Lemaire"_s);
}

// The icon depends only on busy and verified: busy gives sync, else verified gives verified, else
// cloud_off. Unverified and idle shows the masked-data text even when a time is known. Without a
// time, busy or verified shows the checking text. With a time and verified, the time prints as
// hh:mm:ss followed by either the refreshing note or the automatic check interval.
TEST(DeliveryWorkspaceTexts, RefreshStatus) {
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::LocalTime);
    struct Case {
        std::optional<QDateTime> at;
        bool busy;
        bool verified;
        QString text;
        QString icon;
    };
    const QList<Case> cases{
        {std::nullopt, false, false, u"Lecture non vérifiée · données masquées"_s, u"cloud_off"_s},
        {at, false, false, u"Lecture non vérifiée · données masquées"_s, u"cloud_off"_s},
        {std::nullopt, true, false, u"Vérification des accès et des commandes…"_s, u"sync"_s},
        {std::nullopt, false, true, u"Vérification des accès et des commandes…"_s, u"verified"_s},
        {at, true, true, u"Dernier contrôle : 09:05:07 · actualisation…"_s, u"sync"_s},
        {at, false, true, u"Dernier contrôle : 09:05:07 · contrôle automatique 15 s"_s, u"verified"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeliveryWorkspaceTexts::refreshStatus(c.at, c.busy, c.verified), c.text)
            << c.text.toStdString();
        EXPECT_EQ(DeliveryWorkspaceTexts::refreshStatusIcon(c.busy, c.verified), c.icon)
            << c.text.toStdString();
    }
}

// A single scope whose only directory shop is itself gives no entries and a read-only field.
// currentText joins the store name and the workspace name.
TEST(DeliveryScopeChoices, OneScopeAndNoShopToOpenIsReadOnly) {
    const Records scopes{scope(u"w1"_s, u"s1"_s, u"Dépôt Nord"_s, u"Maison Lemaire"_s)};
    // The directory's row of the open shop itself is no choice.
    const Records shops{shop(u"p1"_s, u"w1"_s, u"s1"_s, u"Dépôt Nord"_s)};
    const DeliveryScopeChoices choices = DeliveryScopeChoices::build(scopes, shops, scopes[0]);
    EXPECT_FALSE(choices.choosable);
    EXPECT_TRUE(choices.entries.isEmpty());
    EXPECT_EQ(choices.currentText, u"Dépôt Nord · Maison Lemaire"_s);

    // With no current scope, currentText is a fixed text. When the current scope lacks
    // workspace_name, a placeholder replaces the name.
    EXPECT_EQ(DeliveryScopeChoices::build({}, {}, std::nullopt).currentText, u"Aucune boutique"_s);
    EXPECT_EQ(DeliveryScopeChoices::build(scopes, {}, scope(u"w1"_s, u"s1"_s, u"Dépôt Nord"_s)).currentText,
              u"Dépôt Nord · Espace autorisé"_s);
}

// A shop counts as opened only when both its workspace and its store id match a scope. p3 shares
// s1 but belongs to w2, so it is offered, and p2 is offered because it has no store. Shop entries
// add a fixed suffix to the shop name in two slightly different forms, while the scope entry
// repeats the same text.
TEST(DeliveryScopeChoices, ScopesThenUnopenedShops) {
    const Records scopes{scope(u"w1"_s, u"s1"_s, u"Dépôt Nord"_s, u"Maison Lemaire"_s)};
    const Records shops{
        shop(u"p1"_s, u"w1"_s, u"s1"_s, u"Dépôt Nord"_s),   // opened
        shop(u"p2"_s, u"w1"_s, QJsonValue(), u"Atelier"_s), // not bound to a store yet
        shop(u"p3"_s, u"w2"_s, u"s1"_s, u"Comptoir"_s),     // same store id, other workspace
    };
    const DeliveryScopeChoices choices = DeliveryScopeChoices::build(scopes, shops, scopes[0]);
    ASSERT_TRUE(choices.choosable) << "one unopened shop turns the field into a drop-down";
    EXPECT_EQ(choices.entries,
              (QList<Entry>{
                  {u"store:s1"_s, u"Dépôt Nord · Maison Lemaire"_s, u"Dépôt Nord · Maison Lemaire"_s},
                  {u"shop:p2"_s, u"Atelier · Veltrano"_s, u"Atelier Veltrano"_s},
                  {u"shop:p3"_s, u"Comptoir · Veltrano"_s, u"Comptoir Veltrano"_s},
              }));
    EXPECT_EQ(choices.selected, u"store:s1"_s);
    // shopFor finds only offered shops. scopeFor resolves only "store:" keys present in the given
    // scopes; a shop key or an unknown store yields nothing.
    EXPECT_EQ(choices.shopFor(u"shop:p3"_s), shops[2]);
    EXPECT_FALSE(choices.shopFor(u"shop:p1"_s)) << "an opened shop is not offered";
    EXPECT_EQ(choices.scopeFor(u"store:s1"_s, scopes), scopes[0]);
    EXPECT_FALSE(choices.scopeFor(u"store:zz"_s, scopes));
    EXPECT_FALSE(choices.scopeFor(u"shop:p2"_s, scopes));
}

// Two scopes make the field choosable even without shops. With no current scope, nothing is
// selected.
TEST(DeliveryScopeChoices, TwoScopesWithoutCurrentScope) {
    const Records scopes{scope(u"w1"_s, u"s1"_s, u"Nord"_s), scope(u"w2"_s, u"s2"_s, u"Sud"_s, u"Bazar"_s)};
    const DeliveryScopeChoices choices = DeliveryScopeChoices::build(scopes, {}, std::nullopt);
    EXPECT_TRUE(choices.choosable);
    EXPECT_EQ(choices.entries.size(), 2);
    EXPECT_EQ(choices.entries[0].text, u"Nord · Espace autorisé"_s);
    EXPECT_EQ(choices.entries[1].text, u"Sud · Bazar"_s);
    EXPECT_FALSE(choices.selected);
}
