/*
 * Shows one transient message pinned near the bottom of a host widget. show() picks the host,
 * dismisses any snack already a direct child of it, then creates, shows and raises the new one.
 * Each snack starts a single-shot 4-second timer that calls dismiss(), which hides it and
 * schedules its deletion. It also watches the host's resizes and re-centres itself through
 * place().
 */
#include "presentation/controls/delivery_snack_message.h"

#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int widest = 560;
constexpr int margin = 16;

// The host is the context's root navigator, else the context itself when it is a navigator, else
// its window; a null context gives no host, and show() then returns null.
QWidget* hostOf(QWidget* context) {
    if (Navigator* navigator = Navigator::rootOf(context))
        return navigator;
    if (auto* navigator = qobject_cast<Navigator*>(context))
        return navigator;
    return context ? context->window() : nullptr;
}

} // namespace

DeliverySnackMessage* DeliverySnackMessage::show(QWidget* context, const QString& text,
                                                 const QString& actionText, std::function<void()> action) {
    QWidget* host = hostOf(context);
    if (!host)
        return nullptr;
    for (auto* shown : host->findChildren<DeliverySnackMessage*>(Qt::FindDirectChildrenOnly))
        shown->dismiss();
    auto* snack = new DeliverySnackMessage(host, text, actionText, std::move(action));
    // Qualified because the static show() hides QWidget::show() inside this class.
    snack->QWidget::show();
    snack->raise();
    return snack;
}

DeliverySnackMessage::DeliverySnackMessage(QWidget* host, const QString& text, const QString& actionText,
                                           std::function<void()> action)
    : QWidget(host)
    , m_label(new QLabel(text, this))
    , m_timer(new QTimer(this))
    , m_action(std::move(action)) {
    setObjectName(u"deliverySnackMessage"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    m_label->setWordWrap(true);
    m_label->setMinimumHeight(36);
    DeliveryTheme::styleText(m_label, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onInverseSurface);
    layout->addWidget(m_label, 1);
    if (!actionText.isEmpty()) {
        auto* button = new QToolButton(this);
        button->setText(actionText);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        DeliveryTheme::styleText(button, DeliveryTextStyle::labelLarge, DeliveryColorRole::inversePrimary);
        connect(button, &QToolButton::clicked, this, [this] {
            // The action is copied before dismiss() so that it runs from a local, independent of
            // this widget, which is now queued for deletion.
            auto action = m_action;
            dismiss();
            if (action)
                action();
        });
        layout->addWidget(button);
    }
    m_timer->setSingleShot(true);
    m_timer->setInterval(displayMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &DeliverySnackMessage::dismiss);
    m_timer->start();
    host->installEventFilter(this);
    place();
}

QString DeliverySnackMessage::text() const {
    return m_label->text();
}

void DeliverySnackMessage::dismiss() {
    m_timer->stop();
    hide();
    deleteLater();
}

void DeliverySnackMessage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, DeliveryTheme::current().color(DeliveryColorRole::inverseSurface));
}

bool DeliverySnackMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void DeliverySnackMessage::place() {
    const QWidget* host = parentWidget();
    // Example: a 400-wide host gives width 368 at x 16, and a 1000-wide host gives 560 at x 220.
    // The height is the wrapped layout's height for that width but at least 48, which also covers
    // a layout that reports no height-for-width. The bottom sits 16 above the host's.
    const int width = std::min(widest, host->width() - 2 * margin);
    const int height = std::max(48, layout()->heightForWidth(width));
    setGeometry((host->width() - width) / 2, host->height() - height - margin, width, height);
}
