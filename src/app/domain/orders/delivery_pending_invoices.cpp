/*
 * Builds the French texts of the section that lists invoices waiting to become orders. These are a
 * title with the count, a note that changes after a failed load, and a title and subtitle lines
 * for each invoice. The subtitle joins the intake step text with a place assembled from the
 * destination record.
 */
#include "domain/orders/delivery_pending_invoices.h"

using namespace Qt::StringLiterals;

QString deliveryPendingIntakeText(QStringView intakeStatus) {
    if (intakeStatus == u"waiting_address")
        return u"Adresse de livraison à compléter dans Ardisto"_s;
    if (intakeStatus == u"waiting_configuration")
        return u"Tarif de livraison à choisir dans Paramètres › Livraison"_s;
    if (intakeStatus == u"waiting_catalog")
        return u"Produits à relier au catalogue Ardisto"_s;
    // Any status other than the three above, including an empty one, gets this generic text.
    return u"En attente de préparation"_s;
}

QString deliveryPendingInvoiceTitle(const Record& invoice) {
    return u"Facture "_s + jsonText(invoice.value(u"invoice_number"));
}

QString deliveryPendingInvoicePlace(const Record& invoice) {
    const QJsonValue destination = invoice.value(u"destination");
    if (!destination.isObject())
        return {};
    const QJsonObject record = destination.toObject();
    QStringList parts;
    // Fields keep this order, and blank ones are skipped so that no doubled separator appears:
    // line1 "A", a blank district and city "C" give "A, C".
    for (const QStringView key : {u"line1", u"district", u"city"}) {
        const QString value = jsonText(record.value(key)).trimmed();
        if (!value.isEmpty())
            parts.append(value);
    }
    return parts.join(u", "_s);
}

QStringList deliveryPendingInvoiceLines(const Record& invoice) {
    // The intake text is always the first line, so the list holds one or two entries.
    QStringList lines{deliveryPendingIntakeText(textOf(invoice, u"intake_status"))};
    const QString place = deliveryPendingInvoicePlace(invoice);
    if (!place.isEmpty())
        lines.append(place);
    return lines;
}

QString deliveryPendingInvoicesTitle(qsizetype count) {
    return u"Factures à préparer · "_s + QString::number(count);
}

QString deliveryPendingInvoicesNote(bool failed) {
    return failed
               ? u"Factures Ardisto en attente non vérifiées : réactualisez la boutique."_s
               : u"Factures Ardisto émises qui deviendront des commandes dès que l’étape indiquée sera faite."_s;
}
