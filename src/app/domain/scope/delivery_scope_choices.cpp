/*
 * Builds the shop selector's model from the user's scopes and the shop directory, then maps a
 * picked value back to a record. build first computes the unopened shops, decides whether there is
 * a choice at all, and only then fills entries: scope entries first, unopened shop entries after.
 * scopeFor and shopFor read a picked value's prefix to tell which list it came from. shopFor
 * searches the unopenedShops that build stored, so it only answers for values that build produced.
 */
#include "domain/scope/delivery_scope_choices.h"

#include "domain/scope/delivery_workspace_texts.h"

using namespace Qt::StringLiterals;

Records DeliveryScopeChoices::unopened(const Records& scopes, const Records& shops) {
    Records out;
    // Each shop is checked against every scope, and the result keeps the shops' directory order.
    for (const Record& shop : shops) {
        const QString workspace = textOf(shop, u"workspace_id");
        const QString store = textOf(shop, u"ardisto_store_id");
        bool opened = false;
        for (const Record& scope : scopes) {
            // A shop not yet bound to a store (no ardisto_store_id) matches no scope.
            if (!store.isEmpty() && textOf(scope, u"workspace_id") == workspace &&
                textOf(scope, u"store_id") == store) {
                opened = true;
                break;
            }
        }
        // A shop with an empty ardisto_store_id is always kept, since the test above never sets
        // opened for it.
        if (!opened)
            out.append(shop);
    }
    return out;
}

DeliveryScopeChoices DeliveryScopeChoices::build(const Records& scopes, const Records& shops,
                                                 const std::optional<Record>& scope) {
    DeliveryScopeChoices choices;
    choices.unopenedShops = unopened(scopes, shops);
    // One scope with nothing to open gives no choice. For example, 1 scope and 0 unopened shops
    // gives false, 1 scope and 1 unopened shop gives true, and 2 scopes give true.
    choices.choosable = scopes.size() >= 2 || !choices.unopenedShops.isEmpty();
    choices.currentText = scope ? DeliveryWorkspaceTexts::scopeLabel(*scope) : u"Aucune boutique"_s;
    if (scope)
        choices.selected = storePrefix + textOf(*scope, u"store_id");
    // Without a choice, entries stay empty.
    if (!choices.choosable)
        return choices;
    for (const Record& listed : scopes) {
        const QString text = DeliveryWorkspaceTexts::scopeLabel(listed);
        // Both the text and the search label are the scope label.
        choices.entries.append({storePrefix + textOf(listed, u"store_id"), text, text});
    }
    for (const Record& shop : choices.unopenedShops) {
        const QString name = textOf(shop, u"name");
        choices.entries.append(
            {shopPrefix + textOf(shop, u"shop_id"), name + u" · Veltrano"_s, name + u" Veltrano"_s});
    }
    return choices;
}

std::optional<Record> DeliveryScopeChoices::scopeFor(const QString& value, const Records& scopes) const {
    if (!value.startsWith(storePrefix))
        return std::nullopt;
    // mid strips the prefix, so "store:42" gives "42".
    const QString store = value.mid(storePrefix.size());
    for (const Record& listed : scopes) {
        if (textOf(listed, u"store_id") == store)
            return listed;
    }
    return std::nullopt;
}

std::optional<Record> DeliveryScopeChoices::shopFor(const QString& value) const {
    if (!value.startsWith(shopPrefix))
        return std::nullopt;
    const QString shop = value.mid(shopPrefix.size());
    // Only the shops kept by build are searched, not the whole directory.
    for (const Record& row : unopenedShops) {
        if (textOf(row, u"shop_id") == shop)
            return row;
    }
    return std::nullopt;
}
