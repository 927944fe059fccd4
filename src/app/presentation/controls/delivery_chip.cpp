/*
 * Keeps a chip's icon in step with its kind and checked state: a checked choice chip shows a check
 * mark, otherwise the named icon or nothing.
 */
#include "presentation/controls/delivery_chip.h"

#include "presentation/controls/material_icon.h"

using namespace Qt::StringLiterals;

DeliveryChip::DeliveryChip(Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind) {
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    setMinimumHeight(32);
    // Only choice chips are checkable, so action chips never emit toggled and refresh their icon
    // only through the constructor and setIconName.
    setCheckable(kind == Kind::choice);
    connect(this, &QPushButton::toggled, this, &DeliveryChip::syncIcon);
    syncIcon();
}

DeliveryChip::~DeliveryChip() = default;

void DeliveryChip::setIconName(const QString& iconName) {
    m_iconName = iconName;
    syncIcon();
}

void DeliveryChip::syncIcon() {
    // While a choice chip is checked, the check mark replaces any named icon.
    if (m_kind == Kind::choice && isChecked())
        setIcon(MaterialIcon::icon(u"check"_s, DeliveryColorRole::onSurface));
    else if (!m_iconName.isEmpty())
        setIcon(MaterialIcon::icon(m_iconName, DeliveryColorRole::primary));
    else
        setIcon(QIcon());
}
