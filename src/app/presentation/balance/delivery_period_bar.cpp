/*
 * Shows the balance's period as choice chips, a "Période…" button and a caption of the current
 * period. A chip click or a period from the dialog is emitted as periodChosen with the period's
 * encoded text. The bar does not store the choice itself: the owner answers with setState, which
 * stores the business day, selection and enabled flag and calls sync. sync checks each chip whose
 * shortcut equals the current period and refreshes the caption.
 */
#include "presentation/balance/delivery_period_bar.h"

#include "domain/balance/delivery_period_choice.h"
#include "presentation/balance/delivery_period_dialog.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_text_label.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryPeriodBar::DeliveryPeriodBar(QWidget* parent)
    : QWidget(parent)
    , m_businessDay(QDate::currentDate())
    , m_more(new DeliveryButton(DeliveryButton::Variant::outlined, u"date_range"_s, u"Période…"_s))
    , m_caption(deliveryTextLabel(u"periodCaption"_s, DeliveryTextStyle::bodyMedium,
                                  DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"deliveryPeriodBar"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QWidget(this);
    auto* flow = new DeliveryFlowLayout(row, 8);
    for (const DeliveryPeriodShortcut& shortcut : deliveryPeriodShortcuts(m_businessDay)) {
        // Only shortcuts flagged for the bar get a chip; the dialog offers them all.
        if (!shortcut.chip)
            continue;
        auto* chip = new DeliveryChip(DeliveryChip::Kind::choice, shortcut.label, row);
        chip->setObjectName(u"periodChip"_s);
        const qsizetype index = m_chips.size();
        connect(chip, &QPushButton::clicked, this, [this, index] {
            // The chip shows the state the owner sets, not its own toggle.
            sync();
            // While disabled, a click only restores the checked state set by sync.
            if (!m_enabled)
                return;
            // Shortcuts are recomputed from the latest business day, so the emitted period follows
            // setState rather than the day the chip was built on.
            QList<DeliveryPeriodShortcut> shortcuts = deliveryPeriodShortcuts(m_businessDay);
            Q_EMIT periodChosen(shortcuts.at(index).period.encoded());
        });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    m_more->setObjectName(u"periodMore"_s);
    flow->addWidget(m_more);
    column->addWidget(row);
    column->addWidget(m_caption);
    connect(m_more, &QPushButton::clicked, this, [this] { openDialog(); });
    sync();
}

DeliveryPeriodBar::~DeliveryPeriodBar() = default;

void DeliveryPeriodBar::setState(QDate businessDay, const std::optional<DeliveryPeriod>& selected,
                                 bool enabled) {
    m_businessDay = businessDay;
    m_selected = selected;
    m_enabled = enabled;
    sync();
}

void DeliveryPeriodBar::sync() {
    const DeliveryPeriod current = deliveryCurrentPeriod(m_selected, m_businessDay);
    const QList<DeliveryPeriodShortcut> shortcuts = deliveryPeriodShortcuts(m_businessDay);
    // The loop is bounded by both lists, so a shorter shortcut list leaves the remaining chips as
    // they are.
    for (qsizetype i = 0; i < m_chips.size() && i < shortcuts.size(); ++i)
        m_chips.at(i)->setChecked(shortcuts.at(i).period.same(current));
    const QString caption = deliveryPeriodCaption(current, m_businessDay);
    // The text is set only when it changes, which avoids a relayout on every setState.
    if (m_caption->text() != caption)
        m_caption->setText(caption);
}

QCoro::Task<> DeliveryPeriodBar::openDialog() {
    // m_open stays true across the await, so a second click while the dialog is up does nothing.
    if (!m_enabled || m_open)
        co_return;
    // The bar can be destroyed while the dialog is open. The guard is checked before any member is
    // touched after the await.
    QPointer<DeliveryPeriodBar> self(this);
    m_open = true;
    std::optional<DeliveryPeriod> chosen;
    // A failure while showing the dialog leaves chosen empty: nothing is emitted, but m_open is
    // still reset.
    try {
        const QDate day = m_businessDay;
        chosen = co_await showDeliveryPeriodDialog(this, day);
    } catch (...) {
    }
    if (!self)
        co_return;
    m_open = false;
    if (chosen)
        Q_EMIT periodChosen(chosen->encoded());
}
