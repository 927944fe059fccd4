/*
 * Shows the supervision-state filter as one of two buttons, chosen by the width of the window it
 * lies in, and turns a pick from the choices dialog into the stateChosen signal. setState only
 * stores the state and refreshes icon, colour, label and tooltip through syncContent; the filter
 * does not change its own state after a pick. updateForm runs on construction, show, reparenting
 * and each resize of the watched window, and follows the window again first, since reparenting can
 * move the filter to another top-level widget.
 */
#include "presentation/orders/delivery_workflow_filter.h"

#include "domain/orders/delivery_status_presentation.h"
#include "domain/orders/delivery_workflow_choice.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/material_icon.h"
#include "presentation/orders/delivery_choices_dialog.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

DeliveryWorkflowFilter::DeliveryWorkflowFilter(QWidget* parent)
    : QWidget(parent)
    , m_wideButton(new DeliveryButton(DeliveryButton::Variant::outlined, QString(), this))
    , m_iconButton(new QToolButton(this)) {
    setObjectName(u"delivery-workflow-filter"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_wideButton->setObjectName(u"delivery-workflow-filter-button"_s);
    m_iconButton->setObjectName(u"delivery-workflow-filter-icon"_s);
    m_iconButton->setAutoRaise(true);
    m_iconButton->setIconSize(QSize(24, 24));
    m_iconButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_wideButton);
    layout->addWidget(m_iconButton);

    // Both forms open the same dialog; openChoices ignores a press while a dialog is already open.
    const auto open = [this] { openChoices(); };
    connect(m_wideButton, &QAbstractButton::clicked, this, open);
    connect(m_iconButton, &QAbstractButton::clicked, this, open);

    syncContent();
    updateForm();
}

DeliveryWorkflowFilter::~DeliveryWorkflowFilter() = default;

DeliverySupervisionState DeliveryWorkflowFilter::shownState() const {
    return deliveryShownSupervisionState(m_state);
}

void DeliveryWorkflowFilter::setState(DeliverySupervisionState state) {
    if (state == m_state)
        return;
    m_state = state;
    syncContent();
}

void DeliveryWorkflowFilter::syncContent() {
    const DeliverySupervisionState shown = shownState();
    const QString key = deliveryWorkflowFilterKey(shown);
    const QString label = deliverySupervisionStateLabel(shown);
    // The status colour depends on the theme in effect; called again on every theme switch.
    const QColor color = QColor::fromRgba(deliveryStatusColor(DeliveryTheme::current().brightness(), key));
    const QIcon icon = MaterialIcon::icon(deliveryStatusIcon(key).name, color);
    const QString tip = deliveryWorkflowFilterTooltip(shown).toHtmlEscaped();

    m_wideButton->setText(label);
    m_wideButton->setIcon(icon);
    m_wideButton->setToolTip(tip);
    m_wideButton->setAccessibleName(label);
    m_iconButton->setIcon(icon);
    m_iconButton->setToolTip(tip);
    m_iconButton->setAccessibleName(label);
}

void DeliveryWorkflowFilter::watchWindow() {
    QWidget* top = window();
    // A filter with no parent is its own window; it then watches nothing and updateForm treats it
    // as wide.
    QWidget* watched = top == this ? nullptr : top;
    if (watched == m_window)
        return;
    // Leaving the old window's event filter stops resizes of a window the filter no longer lies in
    // from reaching it.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = watched;
    if (m_window)
        m_window->installEventFilter(this);
}

void DeliveryWorkflowFilter::updateForm() {
    watchWindow();
    // e.g. a 599 px window shows only the icon button, a 600 px one only the labelled button.
    const bool wide = !m_window || m_window->width() >= wideWindowWidth;
    m_wide = wide;
    m_wideButton->setVisible(wide);
    m_iconButton->setVisible(!wide);
}

bool DeliveryWorkflowFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        updateForm();
    return QWidget::eventFilter(watched, event);
}

bool DeliveryWorkflowFilter::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        updateForm();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void DeliveryWorkflowFilter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette and style changes come with theme switches, and the status colour is baked into the
    // icon when it is built, so icon and texts are rebuilt here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        syncContent();
}

QCoro::Task<> DeliveryWorkflowFilter::openChoices() {
    if (m_open)
        co_return;
    // The filter may be destroyed while the dialog is open; this guard is checked before any
    // member is touched after the await.
    QPointer<DeliveryWorkflowFilter> self(this);
    m_open = true;
    std::optional<DeliverySupervisionState> picked;
    try {
        // Arguments built before the co_await: temporaries inside its expression are destroyed twice by
        // GCC 12.
        QList<DeliveryWorkflowChoice> choices = deliveryWorkflowChoices();
        const DeliverySupervisionState current = shownState();
        picked = co_await showDeliveryChoices(this, std::move(choices), current);
    } catch (...) {
        // Nothing may leave a coroutine started from a click; a failed dialog picks nothing.
        picked.reset();
    }
    // When the filter is gone, m_open is left alone, since its object no longer exists.
    if (!self)
        co_return;
    m_open = false;
    // A pick made after the filter was hidden, or a cancelled or failed dialog, emits nothing.
    if (picked && isVisible())
        Q_EMIT self->stateChosen(*picked);
}
