/*
 * Builds and refreshes one order's card. The constructor stacks the header (only when not
 * embedded), pickup caption, amounts, recipient, stock note, product lines, action bar, pending
 * confirmations and history in one vertical layout. setInput compares each new Input with the
 * stored one and touches only the parts whose inputs differ; a changed row drives the texts and
 * the line views through setLines. Presses from the action bar, the confirmations and the history
 * come back out as actionRequested with the row stored at that moment. paintEvent draws the
 * status-tinted frame, except for embedded cards.
 */
#include "presentation/orders/delivery_card.h"

#include "domain/orders/delivery_card_captions.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/orders/delivery_actions_bar.h"
#include "presentation/orders/delivery_financial_amounts.h"
#include "presentation/orders/delivery_recipient.h"
#include "presentation/orders/delivery_status_badge.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Alpha applied to the status colour in paintEvent: the inner tint is faint, the border stronger.
constexpr qreal tintOpacity = 0.09;
constexpr qreal borderOpacity = 0.30;

// A chip that only displays: it takes no focus, lets mouse events pass through to the card, and
// starts hidden so that setInput alone decides when it appears.
DeliveryChip* staticChip(const QString& objectName, const QString& iconName) {
    auto* chip = new DeliveryChip(DeliveryChip::Kind::action, QString());
    chip->setObjectName(objectName);
    chip->setIconName(iconName);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->hide();
    return chip;
}

// One product: inventory icon, label, delivered / planned.
QWidget* lineView(const DeliveryLineEntry& entry) {
    // setLines finds the two labels again by their object names "deliveryLineLabel" and
    // "deliveryLineQuantities" when it reuses a view, so those names must stay as they are.
    auto* view = new QWidget;
    view->setObjectName(u"deliveryLine"_s);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(MaterialIcon::label(u"inventory"_s, 16, DeliveryColorRole::onSurfaceVariant), 0,
                      Qt::AlignTop);
    QLabel* label = deliveryTextLabel(u"deliveryLineLabel"_s, DeliveryTextStyle::bodyMedium,
                                      DeliveryColorRole::onSurface);
    label->setText(entry.label);
    layout->addWidget(label, 1);
    QLabel* quantities = deliveryTextLabel(u"deliveryLineQuantities"_s, DeliveryTextStyle::labelLarge,
                                           DeliveryColorRole::onSurface);
    // The quantities keep to one line, so the label with stretch 1 takes the remaining width and
    // is the one that wraps.
    quantities->setWordWrap(false);
    quantities->setText(entry.quantities);
    layout->addWidget(quantities, 0, Qt::AlignTop);
    view->setAccessibleName(entry.label + u" "_s + entry.quantities);
    return view;
}
} // namespace

DeliveryCard::DeliveryCard(bool embedded, QWidget* parent)
    : QFrame(parent)
    , m_embedded(embedded) {
    setObjectName(embedded ? u"deliveryEmbeddedCard"_s : u"deliveryCard"_s);
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    // An embedded card paints no frame (paintEvent returns at once), and it takes no inner margin
    // either.
    const int margin = embedded ? 0 : 16;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(8);

    // Only a standalone card has a header. For embedded cards m_header, m_headerIcon, m_title,
    // m_badge, m_mine and m_waiting stay null, which is why setInput tests m_waiting, m_badge and
    // m_title before using them.
    if (!embedded) {
        m_header = new QWidget;
        auto* headerLayout = new QVBoxLayout(m_header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        m_headerIcon = new DeliveryStatusGlyph(u"receipt_outlined"_s, 20, true);
        titleRow->addWidget(m_headerIcon, 0, Qt::AlignTop);
        m_title = deliveryTextLabel(u"deliveryCardTitle"_s, DeliveryTextStyle::titleMedium,
                                    DeliveryColorRole::onSurface);
        titleRow->addWidget(m_title, 1);
        headerLayout->addLayout(titleRow);
        auto* chips = new QWidget;
        // The badge and both chips wrap onto further rows when the header is narrow.
        auto* flow = new DeliveryFlowLayout(chips, 6);
        m_badge = new DeliveryStatusBadge;
        flow->addWidget(m_badge);
        m_mine = staticChip(u"deliveryMineChip"_s, u"person"_s);
        // The "mine" text never changes; setInput only shows or hides the chip from the row's
        // "is_mine" flag.
        m_mine->setText(DeliveryCardText::mine.toString());
        flow->addWidget(m_mine);
        m_waiting = staticChip(u"deliveryWaitingChip"_s, u"pause"_s);
        flow->addWidget(m_waiting);
        headerLayout->addWidget(chips);
        layout->addWidget(m_header);
    }

    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    m_captionIcon = new DeliveryStatusGlyph(u"badge"_s, 18);
    captionRow->addWidget(m_captionIcon, 0, Qt::AlignTop);
    m_caption = deliveryTextLabel(u"deliveryPickupCaption"_s, DeliveryTextStyle::bodyMedium,
                                  DeliveryColorRole::onSurface);
    captionRow->addWidget(m_caption, 1);
    layout->addLayout(captionRow);

    m_amounts = new DeliveryFinancialAmounts;
    layout->addWidget(m_amounts);
    m_recipient = new DeliveryRecipient;
    layout->addWidget(m_recipient);
    m_stockNote = deliveryTextLabel(u"deliveryStockNote"_s, DeliveryTextStyle::bodySmall,
                                    DeliveryColorRole::onSurfaceVariant);
    m_stockNote->setText(DeliveryCardText::stockBinding.toString());
    m_stockNote->hide();
    layout->addWidget(m_stockNote);

    m_lines = new QWidget;
    m_lines->setObjectName(u"deliveryLines"_s);
    auto* linesLayout = new QVBoxLayout(m_lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(4);
    // The button's checked state is what areOtherLinesShown reports.
    m_othersButton = new QToolButton;
    m_othersButton->setObjectName(u"deliveryOtherLines"_s);
    m_othersButton->setCheckable(true);
    m_othersButton->setAutoRaise(true);
    m_othersButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_othersButton->setIcon(MaterialIcon::icon(u"expand_more"_s));
    m_othersButton->hide();
    // Runs only on a toggle by the user: setOtherLinesShown blocks this signal and repeats the
    // same three steps without emitting.
    connect(m_othersButton, &QToolButton::toggled, this, [this](bool shown) {
        m_otherLines->setVisible(shown);
        m_othersButton->setIcon(MaterialIcon::icon(shown ? u"expand_less"_s : u"expand_more"_s));
        Q_EMIT otherLinesShownChanged(shown);
    });
    m_otherLines = new QWidget;
    auto* othersLayout = new QVBoxLayout(m_otherLines);
    othersLayout->setContentsMargins(0, 0, 0, 0);
    othersLayout->setSpacing(4);
    m_otherLines->hide();
    // The button and the hidden container stay last. setLines inserts the first products at
    // indexes 0, 1 and so on, which places them above the button.
    linesLayout->addWidget(m_othersButton, 0, Qt::AlignLeft);
    linesLayout->addWidget(m_otherLines);
    // Stays hidden until setLines receives at least one product.
    m_lines->hide();
    layout->addWidget(m_lines);

    m_actions = new DeliveryActions;
    layout->addWidget(m_actions);
    m_confirmations = new DeliveryPendingConfirmations;
    layout->addWidget(m_confirmations);
    m_history = new DeliveryHistory;
    layout->addWidget(m_history);
    // The row handed on is the one shown when the button was pressed.
    connect(m_actions, &DeliveryActions::actionRequested, this,
            [this](const DeliveryActionRequest& request) { emit actionRequested(m_input.row, request); });
    // Both the confirmations box and the history hand over a declaration. The request's kind is
    // read from that declaration's "kind" field, and the declaration itself travels as the event.
    const auto confirm = [this](const Record& declaration) {
        emit actionRequested(m_input.row, {.flow = DeliveryActionRequest::Flow::confirm,
                                           .kind = textOf(declaration, u"kind"),
                                           .event = declaration});
    };
    connect(m_confirmations, &DeliveryPendingConfirmations::confirmRequested, this, confirm);
    connect(m_history, &DeliveryHistory::confirmRequested, this, confirm);
    connect(m_history, &DeliveryHistory::expandedChanged, this, &DeliveryCard::historyShownChanged);
}

DeliveryCard::~DeliveryCard() = default;

void DeliveryCard::setInput(const Input& input) {
    // On the first call everything counts as changed, even if the input equals the
    // default-constructed m_input.
    const bool rowChanged = !m_initialised || input.row != m_input.row;
    const bool statusChanged = !m_initialised || input.status != m_input.status;
    // The action bar, the confirmations and the history are rebuilt only when the row, the scope
    // or actionsEnabled differ from the previous input.
    const bool actionsChanged =
        rowChanged || input.scope != m_input.scope || input.actionsEnabled != m_input.actionsEnabled;
    // Stored before anything else, so an actionRequested emitted from here on carries the new row.
    m_input = input;
    m_initialised = true;
    const Record& row = input.row;

    // The waiting time is read against `now` on every pass, even when the row is the same.
    const std::optional<QString> waiting = deliveryWaitingLabel(row, input.now);
    // A non-null m_waiting means the header exists, so m_badge is non-null as well.
    if (m_waiting) {
        m_badge->setShowsLabel(input.wide);
        // A nullopt label gives an empty text and a hidden chip. The text is set only when it
        // differs.
        if (m_waiting->text() != waiting.value_or(QString()))
            m_waiting->setText(waiting.value_or(QString()));
        m_waiting->setVisible(waiting.has_value());
    }
    // paintEvent reads m_input.status for the frame colour, so update() asks for a repaint with
    // the new tint.
    if (statusChanged) {
        if (m_badge) {
            m_headerIcon->setStatus(input.status);
            m_badge->setStatus(input.status);
        }
        m_captionIcon->setStatus(input.status);
        update();
    }
    if (actionsChanged) {
        m_actions->setBar(deliveryActionBar(row, input.scope, input.actionsEnabled));
        m_confirmations->setBox(deliveryConfirmationBox(row, input.scope, input.pending),
                                input.actionsEnabled);
        m_history->setState({row, input.scope, input.actionsEnabled, input.pending});
    }
    // With the same row, the texts and line views below are already current; only the waiting
    // label, the status and the actions could have changed above.
    if (!rowChanged)
        return;

    if (m_title) {
        m_title->setText(deliveryCardTitle(row));
        m_mine->setVisible(isTrue(row, u"is_mine"));
    }
    m_caption->setText(deliveryPickupCaption(row));
    m_amounts->setContent(deliveryAmountsContentForView(row));
    m_recipient->setLines(deliveryRecipientLines(row));
    m_stockNote->setVisible(isTrue(row, u"stock_binding_required"));
    setLines(deliveryLineEntries(row));
}

void DeliveryCard::setLines(const QList<DeliveryLineEntry>& lines) {
    // Both lists are empty before the first call, so an order without products returns here and
    // m_lines stays hidden.
    if (lines == m_lineEntries && m_lineViews.size() == lines.size())
        return;
    m_lineEntries = lines;
    // A card shown again for another order keeps the line views it has: only their texts change.
    auto* shownLayout = static_cast<QVBoxLayout*>(m_lines->layout());
    auto* othersLayout = static_cast<QVBoxLayout*>(m_otherLines->layout());
    // Surplus views are deleted from the end, and deleting a widget takes it out of its layout.
    // For example, 5 views and 3 new lines delete the last two.
    while (m_lineViews.size() > lines.size())
        delete m_lineViews.takeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const DeliveryLineEntry& entry = lines.at(i);
        // An existing view at this index keeps its place and only gets new texts.
        if (i < m_lineViews.size()) {
            QWidget* view = m_lineViews.at(i);
            view->findChild<QLabel*>(u"deliveryLineLabel"_s)->setText(entry.label);
            view->findChild<QLabel*>(u"deliveryLineQuantities"_s)->setText(entry.quantities);
            view->setAccessibleName(entry.label + u" "_s + entry.quantities);
            continue;
        }
        QWidget* view = lineView(entry);
        // New views below deliveryCardVisibleLines go at their own index in the shown layout,
        // ahead of the button. The rest are appended to the folded container.
        if (i < deliveryCardVisibleLines)
            shownLayout->insertWidget(int(i), view);
        else
            othersLayout->addWidget(view);
        m_lineViews.append(view);
    }
    // If deliveryCardVisibleLines were 2, 5 lines would give others = 3, and the button would show
    // and read deliveryOtherProductsTitle(3). A single line would give -1, and the button would be
    // hidden.
    const qsizetype others = lines.size() - deliveryCardVisibleLines;
    m_othersButton->setVisible(others > 0);
    if (others > 0)
        m_othersButton->setText(deliveryOtherProductsTitle(others));
    m_lines->setVisible(!lines.isEmpty());
}

bool DeliveryCard::areOtherLinesShown() const {
    return m_othersButton->isChecked();
}

void DeliveryCard::setOtherLinesShown(bool shown) {
    // QSignalBlocker suppresses toggled, so restoring a remembered state emits no
    // otherLinesShownChanged. The connected lambda's visibility and icon work is therefore done
    // here by hand.
    QSignalBlocker block(m_othersButton);
    m_othersButton->setChecked(shown);
    m_otherLines->setVisible(shown);
    m_othersButton->setIcon(MaterialIcon::icon(shown ? u"expand_less"_s : u"expand_more"_s));
}

bool DeliveryCard::isHistoryShown() const {
    return m_history->isExpanded();
}

void DeliveryCard::setHistoryShown(bool shown) {
    // setExpanded is called only when the state actually differs.
    if (m_history->isExpanded() != shown)
        m_history->setExpanded(shown);
}

void DeliveryCard::paintEvent(QPaintEvent*) {
    if (m_embedded)
        return;
    // The surface colour fills the frame, overlaid by the status colour at borderOpacity for the
    // border and tintOpacity for the tint.
    const QColor color = deliveryStatusQColor(m_input.status);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    deliveryPaintTintedFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                             DeliveryTheme::current().color(DeliveryColorRole::surface),
                             deliveryWithOpacity(color, borderOpacity),
                             deliveryWithOpacity(color, tintOpacity));
}
