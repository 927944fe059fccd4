/*
 * Shows one icon and one wrapped plain-text line, both taken from DeliveryWorkspaceTexts for the
 * refresh time, the busy flag and verified access. setState changes the icon only when its name
 * changes and the text only when it differs. Each text change also sets the widget's accessible
 * name and posts a NameChanged event, so assistive technology announces the new text.
 */
#include "presentation/workspace/delivery_refresh_status.h"

#include "domain/scope/delivery_workspace_texts.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {
constexpr int iconSize = 18;
}

DeliveryRefreshStatus::DeliveryRefreshStatus(QWidget* parent)
    : QWidget(parent)
    , m_icon(MaterialIcon::label(u"cloud_off"_s, iconSize, DeliveryColorRole::onSurfaceVariant))
    , m_text(new QLabel) {
    setObjectName(u"deliveryRefreshStatus"_s);
    m_icon->setObjectName(u"refreshStatusIcon"_s);
    m_text->setObjectName(u"refreshStatusText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    DeliveryTheme::styleText(m_text, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1);
    // Starts with no refresh time, idle and unverified, so the line has text before any state
    // arrives.
    setState(std::nullopt, false, false);
}

DeliveryRefreshStatus::~DeliveryRefreshStatus() = default;

QString DeliveryRefreshStatus::text() const {
    return m_text->text();
}

void DeliveryRefreshStatus::setState(const std::optional<QDateTime>& refreshedAt, bool busy,
                                     bool accessVerified) {
    const QString text = DeliveryWorkspaceTexts::refreshStatus(refreshedAt, busy, accessVerified);
    const QString icon = DeliveryWorkspaceTexts::refreshStatusIcon(busy, accessVerified);
    if (icon != m_iconName) {
        m_iconName = icon;
        m_icon->setText(MaterialIcon::glyph(icon));
        m_icon->setAccessibleName(icon);
    }
    // An unchanged text returns early, so repeated calls announce nothing.
    if (text == m_text->text())
        return;
    m_text->setText(text);
    // A live region: the line's new text is announced, not only shown.
    setAccessibleName(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
