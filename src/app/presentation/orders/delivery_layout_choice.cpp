/*
 * Shows a caption and two checkable tool buttons for the compact list and the detailed cards, with
 * `m_compact` as the one value both buttons reflect. A press goes through `choose`, which stores
 * the value, re-syncs both buttons, then emits `compactChosen`; `setCompact` stores and re-syncs
 * without emitting. `syncButtons` checks exactly one button and tints its icon primary, the other
 * onSurfaceVariant.
 */
#include "presentation/orders/delivery_layout_choice.h"

#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The buttons show only an icon, so the tooltip text doubles as the accessible name.
QToolButton* toggleButton(const QString& objectName, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

DeliveryLayoutChoice::DeliveryLayoutChoice(QWidget* parent)
    : QWidget(parent)
    , m_list(toggleButton(u"delivery-layout-list"_s, u"Liste compacte"_s, this))
    , m_cards(toggleButton(u"delivery-layout-cards"_s, u"Cartes détaillées"_s, this)) {
    setObjectName(u"delivery-layout-choice"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(u"Affichage des commandes"_s, this);
    caption->setObjectName(u"deliveryLayoutCaption"_s);
    DeliveryTheme::styleText(caption, DeliveryTextStyle::labelLarge, DeliveryColorRole::onSurfaceVariant);
    // Stretch 1 on the caption pushes both buttons to the right edge.
    layout->addWidget(caption, 1);
    layout->addWidget(m_list);
    layout->addWidget(m_cards);

    // The list button means compact (`true`), the cards button detailed (`false`).
    connect(m_list, &QToolButton::clicked, this, [this] { choose(true); });
    connect(m_cards, &QToolButton::clicked, this, [this] { choose(false); });
    // With `m_compact` starting false, the cards button starts checked.
    syncButtons();
}

DeliveryLayoutChoice::~DeliveryLayoutChoice() = default;

void DeliveryLayoutChoice::setCompact(bool compact) {
    m_compact = compact;
    syncButtons();
}

void DeliveryLayoutChoice::choose(bool compact) {
    m_compact = compact;
    // A press on the checked button would uncheck it: the check always shows the value in use.
    syncButtons();
    // Emitted after the sync, and even when the pressed button was already in use, so receivers
    // always see the buttons match the value.
    Q_EMIT compactChosen(compact);
}

void DeliveryLayoutChoice::syncButtons() {
    m_list->setChecked(m_compact);
    m_cards->setChecked(!m_compact);
    const auto roleOf = [](bool checked) {
        return checked ? DeliveryColorRole::primary : DeliveryColorRole::onSurfaceVariant;
    };
    m_list->setIcon(MaterialIcon::icon(u"view_list"_s, roleOf(m_compact)));
    m_cards->setIcon(MaterialIcon::icon(u"view_agenda"_s, roleOf(!m_compact)));
}
