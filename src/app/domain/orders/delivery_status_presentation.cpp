/*
 * Maps a status text, whether a workflow status or a raw status, to a label, a French description,
 * a palette hue and a Material icon through the single table in deliveryStatusPresentation. The
 * other helpers call that function and pick one field, so editing a row changes the badge,
 * tooltip, colour and icon together. deliveryPaletteColor picks the dark or light shade of a hue.
 * deliveryCommercialLabel first derives the workflow status from a row, then labels it.
 */
#include "domain/orders/delivery_status_presentation.h"

#include "domain/orders/delivery_rules.h"

namespace {

// Builds an outlined icon from a UTF-16 literal name.
DeliveryStatusIcon outlined(const char16_t* name) {
    return {QString::fromUtf16(name), DeliveryStatusIconStyle::outlined};
}

} // namespace

QString DeliveryStatusIcon::qualifiedName() const {
    switch (style) {
    case DeliveryStatusIconStyle::outlined:
        return name + u"_outlined";
    case DeliveryStatusIconStyle::rounded:
        return name + u"_rounded";
    case DeliveryStatusIconStyle::filled:
        break;
    }
    // Filled icons use the bare name, and a style outside the switch also ends up here.
    return name;
}

DeliveryStatusPresentation deliveryStatusPresentation(QStringView status) {
    using Hue = DeliveryStatusHue;
    if (status == u"planned")
        return {QStringLiteral("\u00c0 prendre"),
                QStringLiteral("Facture physique \u00e9tablie, commande pas encore prise par un livreur."),
                Hue::blue, outlined(u"move_to_inbox")};
    if (status == u"assigned")
        return {
            QStringLiteral("Attribu\u00e9"),
            QStringLiteral("Le livreur a pris la commande pour la livrer ; aucune \u00e9tape de d\u00e9part "
                           "suppl\u00e9mentaire."),
            Hue::purple, outlined(u"assignment_ind")};
    // in_transit and returned are raw statuses. They share the hue and icon of assigned and
    // cancelled but have no label or description, so deliveryStatusLabel shows the fallback text
    // for them.
    if (status == u"in_transit")
        return {QString(), QString(), Hue::purple, outlined(u"assignment_ind")};
    if (status == u"delivered")
        return {QStringLiteral("Livr\u00e9"),
                QStringLiteral(
                    "Colis livr\u00e9. La validation ind\u00e9pendante et le d\u00e9p\u00f4t d\u2019argent "
                    "restent des confirmations distinctes."),
                Hue::green, DeliveryStatusIcon{QStringLiteral("task_alt"), DeliveryStatusIconStyle::filled}};
    if (status == u"deposited")
        return {QStringLiteral("D\u00e9pos\u00e9"),
                QStringLiteral(
                    "D\u00e9p\u00f4t d\u2019argent confirm\u00e9 et soldes de livraison enti\u00e8rement "
                    "rapproch\u00e9s."),
                Hue::teal, outlined(u"account_balance")};
    if (status == u"recovery_pending")
        return {QStringLiteral("\u00c0 r\u00e9cup\u00e9rer"),
                QStringLiteral(
                    "Commande non livr\u00e9e : le colis doit \u00eatre r\u00e9cup\u00e9r\u00e9 et son "
                    "retour confirm\u00e9."),
                Hue::orange, outlined(u"assignment_return")};
    if (status == u"cancelled")
        return {QStringLiteral("Annul\u00e9"),
                QStringLiteral(
                    "Commande annul\u00e9e apr\u00e8s r\u00e9cup\u00e9ration confirm\u00e9e, ou avant sa "
                    "prise. Aucun remboursement ni d\u00e9p\u00f4t n\u2019est suppos\u00e9."),
                Hue::blueGrey, outlined(u"cancel")};
    if (status == u"returned")
        return {QString(), QString(), Hue::blueGrey, outlined(u"cancel")};
    if (status == u"partially_delivered")
        return {
            QStringLiteral("Partiel"),
            QStringLiteral("Une partie seulement des produits est livr\u00e9e ; les quantit\u00e9s restantes "
                           "sont conserv\u00e9es."),
            Hue::amber, outlined(u"inventory_2")};
    // Any text not matched above, including an empty one, gets the fallback label with no
    // description, a blue-grey hue and the local_shipping icon.
    return {QStringLiteral("\u00c0 v\u00e9rifier"), QString(), Hue::blueGrey, outlined(u"local_shipping")};
}

QString deliveryStatusLabel(QStringView status) {
    const QString label = deliveryStatusPresentation(status).label;
    // Covers in_transit and returned, whose rows in the table have empty labels.
    return label.isEmpty() ? QStringLiteral("\u00c0 v\u00e9rifier") : label;
}

QString deliveryStatusDescription(QStringView status) {
    return deliveryStatusPresentation(status).description;
}

QString deliveryStatusTooltip(QStringView status) {
    // With an empty description the tooltip ends in ". ": for in_transit it is the fallback label
    // followed by ". ".
    return deliveryStatusLabel(status) + u". " + deliveryStatusDescription(status);
}

quint32 deliveryPaletteColor(DeliveryStatusHue hue, DeliveryBrightness brightness) {
    const bool dark = brightness == DeliveryBrightness::dark;
    switch (hue) {
    case DeliveryStatusHue::blue:
        return dark ? 0xFF90CAF9u : 0xFF1565C0u;
    case DeliveryStatusHue::purple:
        return dark ? 0xFFCE93D8u : 0xFF6A1B9Au;
    case DeliveryStatusHue::green:
        return dark ? 0xFFA5D6A7u : 0xFF2E7D32u;
    case DeliveryStatusHue::teal:
        return dark ? 0xFF80CBC4u : 0xFF00695Cu;
    case DeliveryStatusHue::orange:
        return dark ? 0xFFFFCC80u : 0xFFEF6C00u;
    case DeliveryStatusHue::blueGrey:
        return dark ? 0xFFB0BEC5u : 0xFF37474Fu;
    case DeliveryStatusHue::amber:
        return dark ? 0xFFFFE082u : 0xFFFF8F00u;
    }
    // Reached only for a hue value outside the enum, and gives the blue-grey pair.
    return dark ? 0xFFB0BEC5u : 0xFF37474Fu;
}

quint32 deliveryStatusColor(DeliveryBrightness brightness, QStringView status) {
    return deliveryPaletteColor(deliveryStatusPresentation(status).hue, brightness);
}

DeliveryStatusIcon deliveryStatusIcon(QStringView status) {
    return deliveryStatusPresentation(status).icon;
}

QString deliveryCommercialLabel(const Record& row) {
    // Uses the string overload, so an unknown raw status reaches the table as its own text and
    // gets the fallback label.
    return deliveryStatusLabel(deliveryWorkflowStatus(row));
}
