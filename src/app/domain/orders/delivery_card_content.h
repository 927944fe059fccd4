#pragma once

#include "domain/records/record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the order card and the compact list row show, as plain texts computed from one delivery row.
// The widgets only lay these out; every rule and every fallback lives here.

// Card title: the invoice number, or "Commande " + order id when the row has none.
QString deliveryCardTitle(const Record& row);
// List-row title: the invoice number, or "Commande".
QString deliveryListRowTitle(const Record& row);
// The list row's one subtitle: commercial label, waiting label (if any), "À moi" (if mine) and the
// pickup caption, joined with " · ".
QString deliveryListRowSubtitle(const Record& row, const QDateTime& now);

// The recipient block; `shown` is false when the row has neither a recipient nor an address.
struct DeliveryRecipientLines {
    bool shown = false;
    std::optional<QString> name;
    std::optional<QString> phone;
    std::optional<QString> address; // street, district, city, country: the non-empty texts joined with " · "
    std::optional<QString> instructions;

    friend bool operator==(const DeliveryRecipientLines&, const DeliveryRecipientLines&) = default;
};
DeliveryRecipientLines deliveryRecipientLines(const Record& row);

// One order line as the card lists it: its label and "delivered / planned" in articles.
struct DeliveryLineEntry {
    QString label;
    QString quantities;

    friend bool operator==(const DeliveryLineEntry&, const DeliveryLineEntry&) = default;
};
// Every line of the order, in order; empty when the row has no list of lines.
QList<DeliveryLineEntry> deliveryLineEntries(const Record& row);
// The card shows this many lines; the others unfold from one entry.
inline constexpr qsizetype deliveryCardVisibleLines = 2;
// Title of that entry: "<count> autres produits" (the plural stays, even for one).
QString deliveryOtherProductsTitle(qsizetype count);

// Colour of an amount tile, by theme role (tertiary falls back to secondary in themes without it).
enum class DeliveryAmountTone { primary, secondary, tertiary, error };

struct DeliveryAmountTile {
    QString caption;
    QString icon; // Material icon, qualified ("receipt_outlined")
    DeliveryAmountTone tone = DeliveryAmountTone::primary;
    QString amount; // formatted money text

    friend bool operator==(const DeliveryAmountTile&, const DeliveryAmountTile&) = default;
};

// The amounts block of a row:
// - nothing: no financial record and no readable remaining amount;
// - remaining: no financial record; "À encaisser : " + the remaining amount;
// - unreadable: the financial record does not parse ("Montants à vérifier");
// - amounts: the planned amount (compact form) and the tiles of the full form, in display order.
struct DeliveryAmountsContent {
    enum class Kind { nothing, remaining, unreadable, amounts };
    Kind kind = Kind::nothing;
    QString
        text; // remaining: "À encaisser : …"; unreadable: "Montants à vérifier"; amounts: the planned amount
    QList<DeliveryAmountTile> tiles;

    friend bool operator==(const DeliveryAmountsContent&, const DeliveryAmountsContent&) = default;
};
// Never throws on malformed amounts or currency codes: those give `unreadable` or `nothing`.
DeliveryAmountsContent deliveryAmountsContent(const Record& row);

// The fixed texts of the card.
namespace DeliveryCardText {
inline constexpr QStringView mine = u"À moi";
inline constexpr QStringView unreadableAmounts = u"Montants à vérifier";
inline constexpr QStringView stockBinding =
    u"Liaison des produits à vérifier par le gestionnaire avant la sortie du stock.";
} // namespace DeliveryCardText
