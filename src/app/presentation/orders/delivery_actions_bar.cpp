#include "presentation/orders/delivery_actions_bar.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

DeliveryButton::Variant variantOf(DeliveryActionStyle style) {
    switch (style) {
    case DeliveryActionStyle::filled:
        return DeliveryButton::Variant::filled;
    case DeliveryActionStyle::tonal:
        return DeliveryButton::Variant::tonal;
    case DeliveryActionStyle::text:
        return DeliveryButton::Variant::text;
    case DeliveryActionStyle::outlined:
        break;
    }
    return DeliveryButton::Variant::outlined;
}

// One event of the history: its label over its time and reason, painted in one go (an order may carry
// hundreds of them), and the confirm button of a waiting declaration.
class HistoryEntry final : public QWidget {
public:
    HistoryEntry(const Record& event, QWidget* parent)
        : QWidget(parent)
        , m_title(deliveryEventLabel(textOf(event, u"kind")))
        , m_subtitle(deliveryEventSubtitle(event)) {
        setObjectName(u"deliveryHistoryEntry"_s);
        setAccessibleName(m_title + u" "_s + m_subtitle);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setButton(DeliveryButton* button) {
        m_button = button;
        button->setParent(this);
        updateGeometry();
    }

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int text = textHeight(textWidth(width));
        return std::max(text, m_button ? m_button->sizeHint().height() : 0) + 8;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_button) {
            const QSize hint = m_button->sizeHint();
            m_button->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(),
                                  hint.height());
        }
    }

    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        const int width = textWidth(this->width());
        const QFont titleFont = theme.font(DeliveryTextStyle::titleSmall);
        const QFont subtitleFont = theme.font(DeliveryTextStyle::bodySmall);
        const int titleHeight = QFontMetrics(titleFont).height();
        painter.setFont(titleFont);
        painter.setPen(theme.color(DeliveryColorRole::onSurface));
        painter.drawText(QRect(0, 4, width, titleHeight), Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, width));
        if (!m_subtitle.isEmpty()) {
            painter.setFont(subtitleFont);
            painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
            painter.drawText(QRect(0, 4 + titleHeight, width, height() - titleHeight - 4),
                             Qt::AlignLeft | Qt::TextWordWrap, m_subtitle);
        }
    }

private:
    int textWidth(int width) const {
        return std::max(40, width - (m_button ? m_button->sizeHint().width() + 12 : 0));
    }
    int textHeight(int width) const {
        const DeliveryTheme& theme = DeliveryTheme::current();
        int height = QFontMetrics(theme.font(DeliveryTextStyle::titleSmall)).height();
        if (!m_subtitle.isEmpty())
            height += QFontMetrics(theme.font(DeliveryTextStyle::bodySmall))
                          .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_subtitle)
                          .height();
        return height;
    }

    QString m_title;
    QString m_subtitle;
    DeliveryButton* m_button = nullptr;
};

DeliveryButton* confirmButton(const Record& declaration, QWidget* receiver,
                              const std::function<void(const Record&)>& onConfirm) {
    const QString kind = textOf(declaration, u"kind");
    auto* button = new DeliveryButton(DeliveryButton::Variant::tonal, deliveryConfirmIcon(kind),
                                      deliveryConfirmLabel(kind));
    button->setObjectName(u"confirm-declaration-"_s + jsonText(declaration.value(u"id")));
    QObject::connect(button, &QPushButton::clicked, receiver,
                     [declaration, onConfirm] { onConfirm(declaration); });
    return button;
}

} // namespace

DeliveryActions::DeliveryActions(QWidget* parent)
    : QWidget(parent)
    , m_lineRow(new QWidget)
    , m_lineIcon(MaterialIcon::label(u"info"_s, 18, DeliveryColorRole::onSurfaceVariant))
    , m_pauseIcon(MaterialIcon::label(u"pause_circle"_s, 18, DeliveryColorRole::onSurfaceVariant))
    , m_line(deliveryTextLabel(u"deliveryActionsLine"_s, DeliveryTextStyle::bodySmall,
                               DeliveryColorRole::onSurfaceVariant))
    , m_buttons(new QWidget) {
    setObjectName(u"deliveryActions"_s);
    m_lineIcon->setFixedSize(20, 20);
    m_pauseIcon->setFixedSize(20, 20);
    m_pauseIcon->hide();
    auto* lineLayout = new QHBoxLayout(m_lineRow);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(8);
    lineLayout->addWidget(m_lineIcon, 0, Qt::AlignTop);
    lineLayout->addWidget(m_pauseIcon, 0, Qt::AlignTop);
    lineLayout->addWidget(m_line, 1);
    new DeliveryFlowLayout(m_buttons, 8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_lineRow);
    layout->addWidget(m_buttons);
    m_lineRow->hide();
    m_buttons->hide();
    hide();
}

DeliveryActions::~DeliveryActions() = default;

DeliveryButton* DeliveryActions::button(const QString& key) const {
    for (DeliveryButton* button : m_buttonWidgets) {
        if (button->objectName() == key)
            return button;
    }
    return nullptr;
}

void DeliveryActions::setBar(const DeliveryActionBar& bar) {
    if (bar == m_bar && isVisible() == (!bar.line.isEmpty() || !bar.buttons.isEmpty()))
        return;
    m_bar = bar;
    if (m_line->text() != bar.line)
        m_line->setText(bar.line);
    m_lineIcon->setVisible(!bar.paused);
    m_pauseIcon->setVisible(bar.paused);
    m_lineRow->setVisible(!bar.line.isEmpty());

    // Same buttons in the same order: only their state changes.
    bool sameKeys = m_buttonWidgets.size() == bar.buttons.size();
    for (qsizetype i = 0; sameKeys && i < bar.buttons.size(); ++i)
        sameKeys = m_buttonWidgets.at(i)->objectName() == bar.buttons.at(i).key;
    if (!sameKeys) {
        qDeleteAll(m_buttonWidgets);
        m_buttonWidgets.clear();
        for (const DeliveryActionEntry& entry : bar.buttons) {
            auto* button = new DeliveryButton(variantOf(entry.style), entry.icon, entry.label, m_buttons);
            button->setObjectName(entry.key);
            const QString key = entry.key;
            connect(button, &QPushButton::clicked, this, [this, key] {
                for (const DeliveryActionEntry& current : m_bar.buttons) {
                    if (current.key == key && current.enabled)
                        emit actionRequested(current.request);
                }
            });
            m_buttons->layout()->addWidget(button);
            m_buttonWidgets.append(button);
        }
    }
    for (qsizetype i = 0; i < bar.buttons.size(); ++i) {
        DeliveryButton* button = m_buttonWidgets.at(i);
        const DeliveryActionEntry& entry = bar.buttons.at(i);
        if (button->text() != entry.label)
            button->setText(entry.label);
        button->setEnabled(entry.enabled);
    }
    m_buttons->setVisible(!bar.buttons.isEmpty());
    setVisible(!bar.line.isEmpty() || !bar.buttons.isEmpty());
}

DeliveryPendingConfirmations::DeliveryPendingConfirmations(QWidget* parent)
    : QWidget(parent)
    , m_icon(MaterialIcon::label(u"checklist"_s, 20, DeliveryColorRole::onSurface))
    , m_title(deliveryTextLabel(u"deliveryConfirmationsTitle"_s, DeliveryTextStyle::titleSmall,
                                DeliveryColorRole::onSurface))
    , m_buttons(new QWidget) {
    setObjectName(u"deliveryPendingConfirmations"_s);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    auto* explanation =
        deliveryTextLabel(u"deliveryConfirmationsText"_s, DeliveryTextStyle::bodySmall,
                          DeliveryColorRole::onSurfaceVariant, DeliveryConfirmationBox::explanation());
    new DeliveryFlowLayout(m_buttons, 8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addLayout(header);
    layout->addWidget(explanation);
    layout->addWidget(m_buttons);
    hide();
}

DeliveryPendingConfirmations::~DeliveryPendingConfirmations() = default;

void DeliveryPendingConfirmations::setBox(const DeliveryConfirmationBox& box, bool actionsEnabled) {
    setVisible(box.shown);
    if (!box.shown)
        return;
    if (m_title->text() != box.title())
        m_title->setText(box.title());
    if (box.confirmable != m_confirmable) {
        m_confirmable = box.confirmable;
        qDeleteAll(m_buttonWidgets);
        m_buttonWidgets.clear();
        for (const Record& declaration : m_confirmable) {
            DeliveryButton* button = confirmButton(
                declaration, this, [this](const Record& event) { emit confirmRequested(event); });
            button->setParent(m_buttons);
            m_buttons->layout()->addWidget(button);
            m_buttonWidgets.append(button);
        }
    }
    m_enabled = actionsEnabled;
    for (DeliveryButton* button : m_buttonWidgets)
        button->setEnabled(actionsEnabled);
    m_buttons->setVisible(!m_buttonWidgets.isEmpty());
}

void DeliveryPendingConfirmations::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = theme.color(DeliveryColorRole::tertiary);
    deliveryPaintTintedFrame(painter, QRectF(rect()), 12, theme.color(DeliveryColorRole::surface),
                             deliveryWithOpacity(tint, 0.45), deliveryWithOpacity(tint, 0.12));
}

DeliveryHistory::DeliveryHistory(QWidget* parent)
    : QWidget(parent)
    , m_header(new QToolButton)
    , m_body(new QWidget)
    , m_bodyLayout(new QVBoxLayout(m_body)) {
    setObjectName(u"deliveryHistory"_s);
    m_header->setObjectName(u"deliveryHistoryHeader"_s);
    m_header->setText(u"Historique et confirmations"_s);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setIcon(MaterialIcon::icon(u"expand_more"_s));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFont(DeliveryTheme::current().font(DeliveryTextStyle::labelLarge));
    connect(m_header, &QToolButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        emit expandedChanged(m_expanded);
    });
    m_bodyLayout->setContentsMargins(8, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    m_body->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    layout->addWidget(m_body);
}

DeliveryHistory::~DeliveryHistory() = default;

bool DeliveryHistory::isExpanded() const {
    return m_expanded;
}

void DeliveryHistory::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_header->setIcon(MaterialIcon::icon(expanded ? u"expand_less"_s : u"expand_more"_s));
    if (expanded && m_stale)
        rebuild();
    m_body->setVisible(expanded);
}

void DeliveryHistory::setState(State state) {
    const bool same = state.row == m_state.row && state.scope == m_state.scope &&
                      state.actionsEnabled == m_state.actionsEnabled;
    m_state = std::move(state);
    if (same && !m_stale)
        return;
    m_stale = true;
    // Folded, the entries wait until someone unfolds the section.
    if (isExpanded())
        rebuild();
}

void DeliveryHistory::rebuild() {
    m_stale = false;
    qDeleteAll(m_entries);
    m_entries.clear();
    const Record& row = m_state.row;
    // Anything but a list of events reads as an empty history.
    const QJsonArray events = row.value(u"events").toArray();
    QSet<qsizetype> waiting;
    if (m_state.pending) {
        for (const qsizetype position : m_state.pending->positions)
            waiting.insert(position);
    }
    const bool own = isTrue(row, u"is_mine");
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (!events.at(i).isObject())
            continue;
        const Record event = events.at(i).toObject();
        auto* entry = new HistoryEntry(event, m_body);
        if (waiting.contains(i) && isDeliveryDeclarationEligible(event, m_state.scope)) {
            DeliveryButton* button = confirmButton(
                event, this, [this](const Record& declaration) { emit confirmRequested(declaration); });
            button->setEnabled(m_state.actionsEnabled && !own);
            entry->setButton(button);
        }
        m_bodyLayout->addWidget(entry);
        m_entries.append(entry);
    }
}
