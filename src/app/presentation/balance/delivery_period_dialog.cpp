/*
 * Shows every period shortcut as an action chip, plus a button for custom dates, in a glass
 * dialog. A chip ends the dialog with its period through done. The custom button runs
 * chooseCustomRange, which awaits the range picker on the same navigator and ends with a custom
 * period built from the range. showDeliveryPeriodDialog places a new dialog on the window's
 * navigator and returns its result, or nullopt.
 */
#include "presentation/balance/delivery_period_dialog.h"

#include "domain/balance/delivery_period_choice.h"
#include "presentation/balance/delivery_date_range_picker.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/material_icon.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryPeriodDialog::DeliveryPeriodDialog(QDate businessDay, QWidget* parent)
    : DeliveryDialogOf<DeliveryPeriod>(parent)
    , m_businessDay(businessDay)
    , m_custom(
          new DeliveryButton(DeliveryButton::Variant::tonal, u"edit_calendar"_s, u"Dates personnalisées"_s)) {
    setObjectName(u"delivery-period-dialog"_s);
    setSurface(Surface::glass);
    setMaximumSize(maximumDialogWidth, maximumDialogHeight);
    auto* column = new QVBoxLayout(this);
    // The right margin is 8 so the close button sits near the edge. The chip box adds 12 on its
    // right, so the chips keep 20 px like the left side.
    column->setContentsMargins(20, 12, 8, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"Choisir une période"_s, this);
    title->setObjectName(u"periodDialogTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::topBarTitle);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    m_close = close;
    close->setObjectName(u"periodDialogClose"_s);
    close->setIcon(MaterialIcon::icon(u"close"_s));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(u"Fermer"_s);
    close->setAccessibleName(u"Fermer"_s);
    connect(close, &QToolButton::clicked, this, &DeliveryDialog::dismiss);
    header->addWidget(close);
    column->addLayout(header);

    auto* chipBox = new QWidget(this);
    auto* flow = new DeliveryFlowLayout(chipBox, 8);
    chipBox->setContentsMargins(0, 0, 12, 0);
    for (const DeliveryPeriodShortcut& shortcut : deliveryPeriodShortcuts(businessDay)) {
        auto* chip = new DeliveryChip(DeliveryChip::Kind::action, shortcut.label, chipBox);
        chip->setObjectName(u"periodShortcut"_s);
        flow->addWidget(chip);
        m_chips.append(chip);
        // The period is captured when the dialog is built, from the business day it was given.
        connect(chip, &QPushButton::clicked, this, [this, period = shortcut.period] { done(period); });
    }
    column->addWidget(chipBox);
    m_custom->setObjectName(u"periodCustom"_s);
    column->addWidget(m_custom, 0, Qt::AlignLeft);
    column->addStretch(1);
    connect(m_custom, &QPushButton::clicked, this, [this] { chooseCustomRange(); });
}

DeliveryPeriodDialog::~DeliveryPeriodDialog() = default;

QSize DeliveryPeriodDialog::sizeHint() const {
    // The height is measured at the largest width and capped. If the layout reports 420 the hint
    // is 440 × 420, and if it reports 700 it is 440 × 560. Without height-for-width it falls back
    // to 360.
    const int height = layout()->heightForWidth(maximumDialogWidth);
    return {maximumDialogWidth, std::min(maximumDialogHeight, height > 0 ? height : 360)};
}

QCoro::Task<> DeliveryPeriodDialog::chooseCustomRange() {
    // This does nothing while a picker is already open, or once the dialog has ended.
    if (m_picking || isFinished())
        co_return;
    QPointer<DeliveryPeriodDialog> self(this);
    m_picking = true;
    std::optional<DeliveryDateRange> range;
    try {
        // The calendar's bounds come from the business day, so the picker offers only days in that
        // window.
        const auto [first, last] = deliveryPickerBounds(m_businessDay);
        range = co_await showDeliveryDateRangePicker(this, first, last);
    } catch (...) {
    }
    // The dialog may be destroyed while the picker is open, so nothing is touched after the await
    // unless the guard still holds.
    if (!self)
        co_return;
    m_picking = false;
    // The dialog may have been dismissed while the picker was up. A range then changes nothing,
    // and done runs only on a dialog that is still open.
    if (range && !isFinished())
        done(deliveryCustomPeriod(range->first, range->second));
}

QCoro::Task<std::optional<DeliveryPeriod>> showDeliveryPeriodDialog(QWidget* context, QDate businessDay) {
    // Without a context widget or a navigator above it, no dialog is created and the result is
    // nullopt.
    Navigator* navigator = context ? Navigator::rootOf(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new DeliveryPeriodDialog(businessDay);
    co_return co_await navigator->show(dialog);
}
