/*
 * A fixed 64-pixel row laid out horizontally. It holds a back button hidden until
 * setBackVisible(true), then a title label stretched over the free width, then any widgets added
 * by addAction, which therefore sit at the right end.
 */
#include "presentation/controls/delivery_top_bar.h"

#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

DeliveryTopBar::DeliveryTopBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this)) {
    setFixedHeight(64);
    m_layout->setContentsMargins(16, 8, 12, 8);
    m_layout->setSpacing(8);
    m_back->setIcon(MaterialIcon::icon(u"arrow_back"_s, DeliveryColorRole::onSurface));
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    m_back->setToolTip(u"Retour"_s);
    m_back->setAccessibleName(u"Retour"_s);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &DeliveryTopBar::backClicked);
    m_layout->addWidget(m_back);
    m_title->setObjectName(u"deliveryTopBarTitle"_s);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::topBarTitle);
    m_layout->addWidget(m_title, 1);
}

DeliveryTopBar::~DeliveryTopBar() = default;

void DeliveryTopBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString DeliveryTopBar::title() const {
    return m_title->text();
}

void DeliveryTopBar::setTitleWidget(QWidget* widget) {
    m_title->hide();
    // The hidden label loses its stretch. The new widget, inserted just after it with stretch 1,
    // takes the free width instead, keeping the back button before it and the actions after it.
    m_layout->setStretchFactor(m_title, 0);
    m_layout->insertWidget(m_layout->indexOf(m_title) + 1, widget, 1);
}

void DeliveryTopBar::setBackVisible(bool visible) {
    m_back->setVisible(visible);
}

void DeliveryTopBar::addAction(QWidget* action) {
    m_layout->addWidget(action);
}
