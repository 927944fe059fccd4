/*
 * Validates the inputs of the order-operation dialogs and turns them into the data and reason of
 * an operation, or into the French message the dialog keeps showing. Cash amounts are parsed by
 * ExactInput with the currency's decimal places. Article quantities are parsed with
 * articleQuantityDecimalPlaces and written to the *_milliunits fields. Each confirm function
 * checks in a fixed order and returns at the first failure, so only one message is shown at a
 * time. The remaining-quantity and declared-line helpers read the same line fields that the
 * quantity and confirmation dialogs check against.
 */
#include "domain/orders/delivery_operation_forms.h"

#include "domain/money/delivery_money.h"
#include "domain/money/exact_input.h"
#include "domain/orders/article_quantity.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Shared by the generic operation dialog and the confirmation dialog.
const QString justificationRequired = u"Une justification est requise."_s;

DeliveryFormOutcome failed(QString error) {
    return {std::nullopt, std::move(error)};
}

qint64 milliunitsOf(const Record& record, QStringView key) {
    // Reads the field as a double and truncates it toward zero; a missing or non-numeric field
    // gives 0. For example, 2500.0 gives 2500.
    return qint64(record.value(key).toDouble());
}

} // namespace

QString deliveryOperationTitle(QStringView kind) {
    if (kind == u"claim")
        return u"Confirmer la prise physique"_s;
    if (kind == u"release")
        return u"Lever l’attribution"_s;
    if (kind == u"cash_received")
        return u"Confirmer le dépôt reçu"_s;
    if (kind == u"cash_declared")
        return u"Déclarer les espèces encaissées"_s;
    // Kinds without their own title share the generic one.
    return u"Confirmer l’opération"_s;
}

QString deliveryOperationExplanation(QStringView kind) {
    if (kind == u"claim")
        return u"Cette commande vous sera attribuée. Confirmez uniquement si vous l’avez reçue."_s;
    if (kind == u"release")
        return u"La commande redevient « À prendre » pour tous les livreurs. Si les produits ont déjà quitté "
               u"le "
               u"dépôt, rapportez-les avant qu’un autre livreur la prenne."_s;
    if (kind == u"cancel_at_depot")
        return u"Confirmez que les produits sont encore au dépôt. La réservation sera libérée ; la facture "
               u"conserve son état financier."_s;
    if (kind == u"defer_confirmed")
        return u"La livraison sera suspendue jusqu’à une reprise autorisée. Les espèces et les produits "
               u"restent à "
               u"rapprocher ; la facture conserve son état."_s;
    if (kind == u"resume")
        return u"Autorisez la reprise opérationnelle. Cette action ne confirme aucune livraison ni aucun "
               u"paiement."_s;
    if (kind == u"cash_received")
        return u"Confirmez les espèces réellement reçues. Le montant dû est imputé à la facture ; tout "
               u"excédent "
               u"reste à rapprocher."_s;
    if (kind == u"cash_declared")
        return u"Indiquez les espèces réellement encaissées auprès du client pour cette facture, même si "
               u"vous les "
               u"gardez encore. Elles restent à déposer tant qu’une personne autorisée n’a pas confirmé leur "
               u"réception. Cette déclaration ne confirme aucun dépôt."_s;
    if (kind == u"return_received")
        return u"Confirmez les produits physiquement reçus. Seuls les produits déclarés vendables reviennent "
               u"dans "
               u"le stock disponible."_s;
    // The declaration text for every kind not listed above.
    return u"Votre déclaration sera horodatée. La réception par l’entreprise sera confirmée séparément."_s;
}

bool isDeliveryCashKind(QStringView kind) {
    // A prefix test, so both cash_declared and cash_received count as cash.
    return kind.startsWith(u"cash_");
}
bool isDeliveryReturnKind(QStringView kind) {
    return kind.startsWith(u"return_");
}

std::optional<int> deliveryCashPlaces(QStringView currencyCode) {
    if (const std::optional<int> places = deliveryCashDecimalPlaces(currencyCode))
        return places;
    // Only codes written as the operation table writes them (upper case) fall back.
    if (currencyCode.isEmpty() || currencyCode.toString().toUpper() != currencyCode)
        return std::nullopt;
    return deliveryCurrencyExponent(currencyCode);
}

DeliveryFormOutcome confirmDeliveryOperation(const DeliveryOperationDraft& draft, const Record& row) {
    Record data = draft.initialData;
    // The reason is checked first, so a missing justification is reported even when the amount is
    // also wrong.
    const QString reason = draft.reason.trimmed();
    if (reason.isEmpty())
        return failed(justificationRequired);
    const bool cash = isDeliveryCashKind(draft.kind);
    if (cash || isDeliveryReturnKind(draft.kind)) {
        const QString currency = textOf(row, u"currency_code");
        // Returns use the article-quantity places whatever the row's currency is.
        const std::optional<int> places = cash ? deliveryCashPlaces(currency) : articleQuantityDecimalPlaces;
        const std::optional<qint64> value = places ? ExactInput::parse(draft.amount, *places) : std::nullopt;
        // Refuses unparseable text, an unknown currency (no places), and any value below one
        // smallest unit, which covers zero and negatives.
        if (!value || *value < 1)
            return failed(u"Vérifiez le montant ou la quantité et sa précision."_s);
        if (cash) {
            data.insert(u"amount_minor"_s, *value);
            // The currency is stored as read from the row, next to the amount it was parsed for.
            data.insert(u"currency_code"_s, currency);
        } else {
            data.insert(u"quantity_milliunits"_s, *value);
        }
        // Only a declared return names a product. A received return carries a condition instead,
        // which is "quarantine" unless the draft changed it.
        if (draft.kind == u"return_declared") {
            if (draft.orderLineId.isEmpty())
                return failed(u"Choisissez le produit."_s);
            data.insert(u"order_line_id"_s, draft.orderLineId);
        }
        if (draft.kind == u"return_received")
            data.insert(u"condition"_s, draft.condition);
    }
    // On success the error is empty.
    return {DeliveryOperationInput{std::move(data), reason}, {}};
}

QList<std::pair<QString, QString>> deliveryReturnConditions() {
    // The first entry matches the draft's default condition.
    return {{u"quarantine"_s, u"Quarantaine"_s}, {u"damaged"_s, u"Abîmé"_s}, {u"sellable"_s, u"Vendable"_s}};
}

QStringList deliveryRemainingQuantityTexts(const Record& row) {
    QStringList texts;
    for (const Record& line : listOf(row, u"lines"))
        texts << ArticleQuantity::format(milliunitsOf(line, u"planned_quantity_milliunits") -
                                         milliunitsOf(line, u"delivered_quantity_milliunits"));
    return texts;
}

QString deliveryRemainingQuantityHelp(const Record& line) {
    return u"Reste à livrer : "_s +
           ArticleQuantity::format(milliunitsOf(line, u"planned_quantity_milliunits") -
                                   milliunitsOf(line, u"delivered_quantity_milliunits")) +
           u" article(s)"_s;
}

DeliveryFormOutcome confirmDeliveryQuantities(const Record& row, QStringView status,
                                              const DeliveryQuantityDraft& draft) {
    // Matches texts made only of zeros, such as "0", "00" or "0.000". These are taken as 0 without
    // parsing, and anything else goes to ExactInput.
    static const QRegularExpression zero(u"^0+(\\.0+)?$"_s);
    const Records lines = listOf(row, u"lines");
    QJsonArray recorded;
    qint64 entered = 0;
    qint64 remaining = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Record& line = lines.at(i);
        const qint64 delivered = milliunitsOf(line, u"delivered_quantity_milliunits");
        const qint64 left = milliunitsOf(line, u"planned_quantity_milliunits") - delivered;
        // A missing entry reads as an empty string. A comma is accepted as the decimal separator,
        // so "1,5" becomes "1.5".
        const QString text = draft.quantities.value(i).trimmed().replace(u',', u'.');
        std::optional<qint64> value = zero.match(text).hasMatch()
                                          ? std::optional<qint64>(0)
                                          : ExactInput::parse(text, articleQuantityDecimalPlaces);
        // Each entry must lie between 0 and the line's remainder. The message names the line and
        // its remainder.
        if (!value || *value > left)
            return failed(textOf(line, u"label") + u" : saisissez entre 0 et "_s +
                          ArticleQuantity::format(left) + u" article(s)."_s);
        recorded.append(QJsonObject{{u"order_line_id"_s, line.value(u"order_line_id")},
                                    {u"quantity_milliunits"_s, delivered + *value}});
        entered += *value;
        remaining += left;
    }
    // Since each line is already capped at its remainder, a complete delivery needs every line
    // entered in full. For example, remainders of 3000 and 2000 need 3000 and 2000.
    if (status == u"delivered" && entered != remaining)
        return failed(u"Pour une livraison complète, saisissez tout le reste à livrer."_s);
    // A partial delivery must be strictly between nothing and everything. With 5000 remaining, 0
    // and 5000 are both refused.
    if (status == u"partially_delivered" && !(entered > 0 && entered < remaining))
        return failed(u"Pour une livraison partielle, saisissez moins que le reste à livrer."_s);
    const QString reason = draft.reason.trimmed();
    const QString proof = draft.proof.trimmed();
    // Proof and reason are checked last, after the quantities and the complete-or-partial rule.
    if (reason.isEmpty() || proof.isEmpty())
        return failed(u"La référence de preuve et la justification sont requises."_s);
    Record data{{u"status"_s, status.toString()}, {u"lines"_s, recorded}, {u"proof"_s, proof}};
    return {DeliveryOperationInput{std::move(data), reason}, {}};
}

QList<DeliveryDeclaredLine> deliveryDeclaredLines(const Record& row, const Record& declaration) {
    QHash<QString, QString> labels;
    for (const Record& line : listOf(row, u"lines"))
        labels.insert(jsonText(line.value(u"order_line_id")), textOf(line, u"label"));
    QList<DeliveryDeclaredLine> declared;
    for (const Record& line : listOf(recordOf(declaration, u"payload"), u"lines")) {
        const QString id = jsonText(line.value(u"order_line_id"));
        // A line the row no longer carries is still confirmable: it is named by its id.
        declared.append({id, labels.value(id, id), milliunitsOf(line, u"quantity_milliunits")});
    }
    return declared;
}

DeliveryFormOutcome confirmDeliveryConfirmation(const Record& row, const Record& declaration,
                                                const QStringList& quantities, const QString& reason) {
    const QList<DeliveryDeclaredLine> declared = deliveryDeclaredLines(row, declaration);
    QJsonArray recorded;
    for (qsizetype i = 0; i < declared.size(); ++i) {
        const QString text = quantities.value(i).trimmed();
        // Only the exact text "0" bypasses parsing, and commas are not replaced, unlike the
        // quantity dialog.
        const std::optional<qint64> value =
            text == u"0" ? std::optional<qint64>(0) : ExactInput::parse(text, articleQuantityDecimalPlaces);
        // The actual quantity may be anything from 0 up to the declared quantity, never more.
        if (!value || *value > declared.at(i).declared)
            return failed(u"Vérifiez chaque quantité réelle."_s);
        // Unlike the quantity dialog, the actual quantity itself is sent, not a cumulative total.
        recorded.append(QJsonObject{{u"order_line_id"_s, declared.at(i).orderLineId},
                                    {u"quantity_milliunits"_s, *value}});
    }
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        return failed(justificationRequired);
    // The declaration's id is forwarded as its JSON value, with no check.
    Record data{{u"declaration_id"_s, declaration.value(u"id")}, {u"lines"_s, recorded}};
    return {DeliveryOperationInput{std::move(data), trimmed}, {}};
}

QList<DeliveryRosterEntry> deliveryRosterEntries(const Records& roster) {
    QList<DeliveryRosterEntry> entries;
    for (const Record& courier : roster) {
        const QJsonValue id = courier.value(u"membership_id");
        const QJsonValue label = courier.value(u"label");
        // Entries with a non-text or empty id, or a non-text label, are dropped silently.
        if (id.isString() && !id.toString().isEmpty() && label.isString())
            entries.append({id.toString(), label.toString()});
    }
    return entries;
}

DeliveryFormOutcome confirmDeliveryReassignment(const QString& membershipId, const QString& justification) {
    const QString reason = justification.trimmed();
    // The courier and the justification are both required, and either one missing gives the same
    // message.
    if (membershipId.isEmpty() || reason.isEmpty())
        return failed(u"Choisissez un livreur et justifiez le transfert."_s);
    return {DeliveryOperationInput{Record{{u"membership_id"_s, membershipId}}, reason}, {}};
}
