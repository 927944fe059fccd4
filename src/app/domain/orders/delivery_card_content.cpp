/*
 * Turns one delivery row into the plain texts of the order card and the list row: titles,
 * subtitle, recipient block, line quantities and the amounts block. Each function reads the row on
 * its own and shares nothing with the others. The amounts block hands parsing to
 * DeliveryFinancialAmountsModel or deliveryMinorAmount and formatting to formatDeliveryMoney. It
 * catches their format and type errors, so a bad row yields a fallback kind instead of an
 * exception.
 */
#include "domain/orders/delivery_card_content.h"

#include "domain/money/delivery_financial_amounts_model.h"
#include "domain/money/delivery_money.h"
#include "domain/orders/article_quantity.h"
#include "domain/orders/delivery_card_captions.h"
#include "domain/orders/delivery_status_presentation.h"
#include "domain/records/format_error.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Only a JSON string counts; a number or null invoice number falls back to the order-id title.
std::optional<QString> invoiceNumber(const Record& row) {
    const QJsonValue value = row.value(u"invoice_number");
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// A present text value (an empty text counts as present, as the backend sent it).
std::optional<QString> textIfPresent(const Record& record, QStringView key) {
    const QJsonValue value = record.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// A non-numeric value gives 0, and so does a number with a fraction, because toInteger returns its
// default for it.
qint64 milliunits(const Record& line, QStringView key) {
    const QJsonValue value = line.value(key);
    return value.isDouble() ? value.toInteger() : 0;
}

} // namespace

QString deliveryCardTitle(const Record& row) {
    if (std::optional<QString> number = invoiceNumber(row))
        return *number;
    return u"Commande "_s + jsonText(row.value(u"order_id"));
}

QString deliveryListRowTitle(const Record& row) {
    return invoiceNumber(row).value_or(u"Commande"_s);
}

QString deliveryListRowSubtitle(const Record& row, const QDateTime& now) {
    // The commercial label always comes first and the pickup caption always last; the waiting
    // label and "À moi" appear between them only when they apply.
    QStringList parts{deliveryCommercialLabel(row)};
    if (std::optional<QString> waiting = deliveryWaitingLabel(row, now))
        parts.append(*waiting);
    if (isTrue(row, u"is_mine"))
        parts.append(DeliveryCardText::mine.toString());
    parts.append(deliveryPickupCaption(row));
    return parts.join(u" · "_s);
}

DeliveryRecipientLines deliveryRecipientLines(const Record& row) {
    DeliveryRecipientLines lines;
    const QJsonValue recipientValue = row.value(u"recipient");
    const QJsonValue addressValue = row.value(u"address");
    const bool hasRecipient = recipientValue.isObject();
    const bool hasAddress = addressValue.isObject();
    // The block is shown when either object is present; its name, phone, address or instructions
    // may still each be absent.
    if (!hasRecipient && !hasAddress)
        return lines;
    lines.shown = true;
    if (hasRecipient) {
        const Record recipient = recipientValue.toObject();
        lines.name = textIfPresent(recipient, u"name");
        lines.phone = textIfPresent(recipient, u"phone");
    }
    if (hasAddress) {
        const Record address = addressValue.toObject();
        QStringList parts;
        // The keys are taken in fixed order, and empty or non-string values are skipped. A street
        // of "" with city C and country K gives "C · K".
        for (QStringView key : {u"street_line", u"district", u"city", u"country_code"}) {
            const QJsonValue value = address.value(key);
            if (value.isString() && !value.toString().isEmpty())
                parts.append(value.toString());
        }
        // With no usable part the address stays absent rather than becoming an empty text.
        if (!parts.isEmpty())
            lines.address = parts.join(u" · "_s);
        lines.instructions = textIfPresent(address, u"instructions");
    }
    return lines;
}

QList<DeliveryLineEntry> deliveryLineEntries(const Record& row) {
    QList<DeliveryLineEntry> entries;
    const QJsonValue value = row.value(u"lines");
    if (!value.isArray())
        return entries;
    // Non-object items are skipped silently; a non-string label becomes an empty text.
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            continue;
        const Record line = item.toObject();
        // Delivered comes before planned: 2500 and 3000 give "2,5 / 3".
        entries.append({line.value(u"label").toString(),
                        ArticleQuantity::format(milliunits(line, u"delivered_quantity_milliunits")) +
                            u" / "_s +
                            ArticleQuantity::format(milliunits(line, u"planned_quantity_milliunits"))});
    }
    return entries;
}

QString deliveryOtherProductsTitle(qsizetype count) {
    return QString::number(count) + u" autres produits"_s;
}

DeliveryAmountsContent deliveryAmountsContent(const Record& row) {
    DeliveryAmountsContent content;
    const QJsonValue financial = row.value(u"financial");
    // Without a financial record, the card falls back to the remaining amount, and this path needs
    // a string currency code.
    if (!financial.isObject()) {
        const QJsonValue currency = row.value(u"currency_code");
        if (!currency.isString())
            return content;
        try {
            // A FormatError here is caught before kind is set, so the content stays `nothing`.
            const MinorAmount remaining = deliveryMinorAmount(jsonText(row.value(u"remaining_minor")));
            content.kind = DeliveryAmountsContent::Kind::remaining;
            content.text = u"À encaisser : "_s + formatDeliveryMoney(remaining, currency.toString());
        } catch (const FormatError&) {
        }
        return content;
    }

    // Either kind of parse error marks the amounts unreadable; the kind field doubles as the error
    // flag checked just below.
    DeliveryFinancialAmountsModel model;
    try {
        model = DeliveryFinancialAmountsModel::parse(financial.toObject());
    } catch (const FormatError&) {
        content.kind = DeliveryAmountsContent::Kind::unreadable;
    } catch (const TypeError&) {
        content.kind = DeliveryAmountsContent::Kind::unreadable;
    }
    if (content.kind == DeliveryAmountsContent::Kind::unreadable) {
        content.text = DeliveryCardText::unreadableAmounts.toString();
        return content;
    }

    // Every tile is formatted in the model's currency code.
    const auto money = [&model](const MinorAmount& amount) {
        return formatDeliveryMoney(amount, model.currencyCode);
    };
    // The compact form shows only the planned amount. The invoice total tile is added only when
    // the model has one, and the cancelled tile only when cancelled is above zero.
    content.kind = DeliveryAmountsContent::Kind::amounts;
    content.text = money(model.planned);
    if (model.invoiceTotal)
        content.tiles.append({u"Total facture"_s, u"receipt_outlined"_s, DeliveryAmountTone::primary,
                              money(*model.invoiceTotal)});
    content.tiles.append({u"Valeur à livrer"_s, u"receipt_long_outlined"_s, DeliveryAmountTone::primary,
                          money(model.planned)});
    content.tiles.append({u"Vendu confirmé"_s, u"task_alt_rounded"_s, DeliveryAmountTone::tertiary,
                          money(model.confirmedSales)});
    content.tiles.append({u"Dépôt confirmé"_s, u"account_balance_outlined"_s, DeliveryAmountTone::secondary,
                          money(model.deposited)});
    content.tiles.append({u"Espèces à remettre"_s, u"hourglass_bottom_rounded"_s, DeliveryAmountTone::primary,
                          money(model.cashToDeposit)});
    content.tiles.append(
        {u"Non vendu"_s, u"inventory_2_outlined"_s, DeliveryAmountTone::secondary, money(model.unsold)});
    if (model.cancelled > 0)
        content.tiles.append(
            {u"Annulé"_s, u"cancel_outlined"_s, DeliveryAmountTone::error, money(model.cancelled)});
    return content;
}
