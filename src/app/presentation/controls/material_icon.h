#pragma once

#include "presentation/theme/delivery_theme.h"

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringView>

class QLabel;
class QWidget;

/** Material Icons glyphs from the embedded icon font, by ligature name ("search", "close").
 *  Names in the table map to their code points; any other name is drawn through the font's
 *  ligatures. Icons made with a colour role repaint in the theme in effect. */
class MaterialIcon {
public:
    // The text to draw with `font()`: the code point of a known name, else the name itself.
    static QString glyph(QStringView name);
    // The code point of a known name, or 0.
    static char32_t codePoint(QStringView name);
    static QFont font(int pixelSize);
    static QIcon icon(const QString& name, DeliveryColorRole role = DeliveryColorRole::onSurfaceVariant);
    static QIcon icon(const QString& name, const QColor& color);
    // A label showing the glyph in a colour role (follows theme switches).
    static QLabel* label(const QString& name, int pixelSize, DeliveryColorRole role,
                         QWidget* parent = nullptr);
};
