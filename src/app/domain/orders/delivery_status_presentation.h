#pragma once

#include "domain/records/record.h"
#include "navigation/delivery_brightness.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

// The status vocabulary of order cards: one table drives the badge, the list row, the map and the
// workflow filter. Colours are plain ARGB values (0xAARRGGBB) so that the rules need no QtGui.

// Material Design palette colours, each as shade 800 (light theme) and shade 200 (dark theme).
enum class DeliveryStatusHue { blue, purple, green, teal, orange, blueGrey, amber };

enum class DeliveryStatusIconStyle { filled, outlined, rounded };

// A Material icon by its ligature name ("move_to_inbox") and style.
struct DeliveryStatusIcon {
    QString name;
    DeliveryStatusIconStyle style = DeliveryStatusIconStyle::filled;

    // The name with the style suffix ("move_to_inbox_outlined"; filled icons have none).
    QString qualifiedName() const;
    friend bool operator==(const DeliveryStatusIcon&, const DeliveryStatusIcon&) = default;
};

// One row of the vocabulary. `label` and `description` are empty for the statuses that have none
// (in_transit, returned, and anything outside the table).
struct DeliveryStatusPresentation {
    QString label;
    QString description;
    DeliveryStatusHue hue = DeliveryStatusHue::blueGrey;
    DeliveryStatusIcon icon;
};

// The vocabulary row of a status (workflow status or raw status); the "anything else" row for
// unknown texts.
DeliveryStatusPresentation deliveryStatusPresentation(QStringView status);

// The label of a status, "À vérifier" when the status has none.
QString deliveryStatusLabel(QStringView status);

// The description of a status, empty when it has none.
QString deliveryStatusDescription(QStringView status);

// The badge tooltip: the label, ". ", then the description (possibly empty).
QString deliveryStatusTooltip(QStringView status);

// ARGB of a palette hue: shade 200 when the theme is dark, shade 800 when it is light.
quint32 deliveryPaletteColor(DeliveryStatusHue hue, DeliveryBrightness brightness);

// ARGB of a status's colour for the theme brightness.
quint32 deliveryStatusColor(DeliveryBrightness brightness, QStringView status);

// The Material icon of a status.
DeliveryStatusIcon deliveryStatusIcon(QStringView status);

// The label of the row's workflow status (deliveryWorkflowStatus), "À vérifier" when it has none.
QString deliveryCommercialLabel(const Record& row);
