#pragma once

#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <optional>

/**
 * What the shop selector offers, from the user's scopes, the shop directory and the current scope.
 * With at least two scopes or a shop still to open it is a choice: the scopes ("store:" + store_id),
 * then the unopened shops ("shop:" + shop_id, marked " · Veltrano"). Otherwise it only names the
 * current shop.
 */
struct DeliveryScopeChoices {
    struct Entry {
        QString value;
        QString text;
        QString searchLabel;

        bool operator==(const Entry&) const = default;
    };

    static constexpr QStringView storePrefix = u"store:";
    static constexpr QStringView shopPrefix = u"shop:";

    bool choosable = false;
    QList<Entry> entries;
    std::optional<QString> selected; // "store:" + the current store_id
    QString currentText;             // the read-only field's text
    Records unopenedShops;

    // The shop directory rows no scope has opened yet: no scope of the row's workspace_id has the
    // row's ardisto_store_id as store_id.
    static Records unopened(const Records& scopes, const Records& shops);
    static DeliveryScopeChoices build(const Records& scopes, const Records& shops,
                                      const std::optional<Record>& scope);

    // What a picked value stands for: the scope to select or the shop to open (at most one).
    std::optional<Record> scopeFor(const QString& value, const Records& scopes) const;
    std::optional<Record> shopFor(const QString& value) const;
};
