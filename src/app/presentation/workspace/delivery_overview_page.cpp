/*
 * Builds the supervision tab as a vertically scrolling page with no horizontal scroll bar. Its
 * column holds the header, an error-styled message, a slot for the dashboard and a balance button,
 * all driven by setState. A click on the button is passed on as balanceRequested.
 */
#include "presentation/workspace/delivery_overview_page.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/theme/delivery_theme.h"
#include "presentation/workspace/delivery_workspace_header.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Width cap in pixels, applied only to the header and the message; the dashboard slot and the
// button are not capped.
constexpr int contentMaximumWidth = 1100;
}

DeliveryOverviewPage::DeliveryOverviewPage(QWidget* parent)
    : QScrollArea(parent)
    , m_header(new DeliveryWorkspaceHeader)
    , m_message(new QLabel)
    , m_balance(new DeliveryButton(DeliveryButton::Variant::tonal, u"account_balance_wallet"_s,
                                   u"Voir le bilan des ventes & dépôts"_s)) {
    setObjectName(u"deliveryOverviewPage"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    centre->addStretch();
    centre->addLayout(column, 100);
    centre->addStretch();
    content->setMaximumWidth(QWIDGETSIZE_MAX);

    column->addWidget(m_header);
    m_message->setObjectName(u"overviewMessage"_s);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    DeliveryTheme::styleText(m_message, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    m_message->hide();
    column->addWidget(m_message);
    m_dashboardPlace = new QVBoxLayout;
    m_dashboardPlace->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_dashboardPlace);
    m_balance->setObjectName(u"overviewBalance"_s);
    m_balance->hide();
    column->addWidget(m_balance, 0, Qt::AlignLeft);
    // The trailing stretch keeps the items packed at the top when the page is taller than its
    // content.
    column->addStretch();
    connect(m_balance, &QPushButton::clicked, this, &DeliveryOverviewPage::balanceRequested);
    // Braced list of two QWidget pointers; the casts give both elements one type so the
    // initializer list can deduce it.
    for (QWidget* child : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_message)})
        child->setMaximumWidth(contentMaximumWidth);
    setWidget(content);
}

DeliveryOverviewPage::~DeliveryOverviewPage() = default;

void DeliveryOverviewPage::setState(const std::optional<Record>& scope, bool accessVerified,
                                    qsizetype orderCount, const std::optional<QString>& message) {
    m_header->setState(scope, accessVerified, orderCount);
    m_message->setText(message.value_or(QString()));
    // A message that is present but empty still shows the label, with no text.
    m_message->setVisible(message.has_value());
    // The balance button appears only when there is a scope whose can_view_financial field is
    // true. With no scope it stays hidden.
    m_balance->setVisible(scope && isTrue(*scope, u"can_view_financial"));
}
