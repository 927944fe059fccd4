/*
 * A ThemeCard whose header is a transparent button and whose body sits in a frame that starts
 * hidden. Clicking the header flips setExpanded, which swaps the chevron glyph and emits
 * expandedChanged; that signal drives the body frame's setVisible, so it is the only path that
 * shows or hides the body. The icon and subtitle labels stay hidden until given non-empty text.
 */
#include "presentation/controls/delivery_expandable_card.h"

#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The clickable header: transparent, with a faint state layer on hover.
class Header : public QAbstractButton {
public:
    // WA_Hover makes entering and leaving the header repaint it, so the state layer appears and
    // disappears with the mouse.
    explicit Header(QWidget* parent)
        : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Once the constructor installs the row layout the hint follows it; 200 × 48 applies only
    // before that.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        // With neither hover nor focus nothing is painted and the card shows through.
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            deliveryWithOpacity(DeliveryTheme::current().color(DeliveryColorRole::onSurface), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

DeliveryExpandableCard::DeliveryExpandableCard(const QString& title, QWidget* body, QWidget* parent)
    : ThemeCard(parent)
    , m_header(new Header(this))
    , m_body(body ? body : new QWidget) {
    contentLayout()->setContentsMargins(8, 8, 8, 8);

    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    // The icon label starts without a glyph and hidden; setIconName fills and shows it.
    m_icon = MaterialIcon::label(QString(), 24, DeliveryColorRole::primary, m_header);
    m_icon->hide();
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, m_header);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::titleMedium);
    m_subtitle = new QLabel(m_header);
    DeliveryTheme::styleText(m_subtitle, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);
    m_subtitle->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = MaterialIcon::label(u"expand_more"_s, 24, DeliveryColorRole::onSurfaceVariant, m_header);
    row->addWidget(m_chevron);
    // The labels let mouse events pass, so a click anywhere on the header reaches the button
    // instead of stopping at a label.
    for (QLabel* label : {m_icon, m_title, m_subtitle, m_chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    contentLayout()->addWidget(m_header);
    auto* bodyFrame = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(bodyFrame);
    bodyLayout->setContentsMargins(8, 4, 8, 8);
    bodyLayout->addWidget(m_body);
    contentLayout()->addWidget(bodyFrame);
    // Hidden here to match m_expanded starting false; setExpanded ignores an unchanged value, so
    // the signal alone would never hide it at start.
    bodyFrame->hide();
    m_header->setAccessibleName(title);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(this, &DeliveryExpandableCard::expandedChanged, bodyFrame, &QWidget::setVisible);
}

DeliveryExpandableCard::~DeliveryExpandableCard() = default;

void DeliveryExpandableCard::setExpanded(bool expanded) {
    // An unchanged value emits nothing, so listeners only hear real transitions.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_chevron->setText(MaterialIcon::glyph(expanded ? u"expand_less" : u"expand_more"));
    Q_EMIT expandedChanged(expanded);
}

void DeliveryExpandableCard::setTitle(const QString& title) {
    m_title->setText(title);
    // The accessible name follows the visible title.
    m_header->setAccessibleName(title);
}

void DeliveryExpandableCard::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    // An empty subtitle hides the label so no blank line appears under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void DeliveryExpandableCard::setIconName(const QString& iconName) {
    m_icon->setText(MaterialIcon::glyph(iconName));
    m_icon->setVisible(!iconName.isEmpty());
}
