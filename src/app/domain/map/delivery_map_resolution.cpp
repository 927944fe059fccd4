/*
 * Gives the French sentence the map shows for each resolution kind.
 */
#include "domain/map/delivery_map_resolution.h"

QStringView deliveryMapResolutionText(DeliveryMapResolutionKind kind) {
    switch (kind) {
    case DeliveryMapResolutionKind::supplied:
        return u"Coordonnées transmises par Ardisto";
    case DeliveryMapResolutionKind::geocoded:
        return u"Position estimée depuis l’adresse";
    case DeliveryMapResolutionKind::ambiguous:
        return u"Adresse ambiguë : position à préciser";
    case DeliveryMapResolutionKind::unavailable:
        return u"Localisation indisponible";
    case DeliveryMapResolutionKind::missing:
        // The missing kind breaks out to the final return, and that return also answers any value
        // outside the enumerators.
        break;
    }
    return u"Adresse à compléter";
}
