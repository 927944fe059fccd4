/*
 * Draws the folded face of a compact order row by hand and manages the row's embedded card.
 * `DeliveryListRowHeader` keeps its `Texts` and paints the status icon, elided title, up to two
 * subtitle lines, the optional amount and a chevron in one `paintEvent`; its height follows its
 * width, and the subtitle's line breaks are cached for the last width asked. `DeliveryListRow`
 * feeds the header from `DeliveryCard::Input`, builds the card when unfolded and deletes it when
 * folded, keeping the other-lines and history flags so each new card starts with them. The row
 * paints its own frame, bordered in the status colour.
 */
#include "presentation/orders/delivery_list_row.h"

#include "domain/orders/delivery_status_presentation.h"
#include "presentation/controls/material_icon.h"
#include "presentation/orders/delivery_financial_amounts.h"
#include "presentation/orders/delivery_status_badge.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int padding = 12;
constexpr int glyphSize = 24;
constexpr int gap = 12;
constexpr int lineGap = 2;
constexpr int chevronSize = 20;
// The row border is the status colour at 30 % opacity.
constexpr qreal borderOpacity = 0.30;

QFont titleFont() {
    QFont font = DeliveryTheme::current().font(DeliveryTextStyle::titleSmall);
    font.setBold(true);
    return font;
}
QFont subtitleFont() {
    return DeliveryTheme::current().font(DeliveryTextStyle::bodySmall);
}
// An unreadable amount is set in the smaller regular body font; a readable one in bold labelLarge.
QFont amountFont(bool unreadable) {
    if (unreadable)
        return DeliveryTheme::current().font(DeliveryTextStyle::bodySmall);
    QFont font = DeliveryTheme::current().font(DeliveryTextStyle::labelLarge);
    font.setBold(true);
    return font;
}

// Lays `text` out in at most two lines of `width`, the second ellipsised.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    // No text or no room gives no lines; callers still reserve one subtitle line.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return lines;
    }
    // The first line breaks at the width; `cut` is the index just past its text.
    first.setLineWidth(width);
    const int cut = first.textStart() + first.textLength();
    layout.endLayout();
    lines.append(text.left(cut).trimmed());
    // Whatever follows the first line is trimmed and elided into the second, so a subtitle needing
    // three lines ends in "…" there.
    if (cut < text.size())
        lines.append(QFontMetrics(font).elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width));
    return lines;
}

int textWidth(int width) {
    // Room for text: the width minus both paddings, the icon, the chevron and two gaps; at 360
    // that is 360 − 24 − 24 − 12 − 20 − 12 = 268, and never below 0.
    return std::max(0, width - 2 * padding - glyphSize - gap - chevronSize - gap);
}
} // namespace

DeliveryListRowHeader::DeliveryListRowHeader(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(u"deliveryListRowHeader"_s);
    // Checked means unfolded; the chevron reads this state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Its height follows its width: the layout asks heightForWidth rather than taking the size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DeliveryListRowHeader::~DeliveryListRowHeader() = default;

void DeliveryListRowHeader::setTexts(const Texts& texts) {
    // Identical texts skip both relayout and repaint.
    if (texts == m_texts)
        return;
    // Only the subtitle's line count and the presence of an amount line can change the height; the
    // title is elided to one line and the status only recolours.
    const bool heightMayChange =
        texts.subtitle != m_texts.subtitle || texts.amount.isEmpty() != m_texts.amount.isEmpty();
    if (texts.subtitle != m_texts.subtitle)
        m_linesWidth = -1;
    m_texts = texts;
    setAccessibleName(texts.title);
    setAccessibleDescription(texts.subtitle);
    if (heightMayChange)
        updateGeometry();
    update();
}

const QStringList& DeliveryListRowHeader::subtitleLines(int width) const {
    // The cache is keyed by the widget width, not the text width derived from it.
    if (width != m_linesWidth) {
        m_lines = twoLines(m_texts.subtitle, subtitleFont(), textWidth(width));
        m_linesWidth = width;
    }
    return m_lines;
}

int DeliveryListRowHeader::heightForWidth(int width) const {
    int height = padding * 2 + QFontMetrics(titleFont()).height();
    // At least one subtitle line is reserved even when it is empty, matching `paintEvent`, which
    // then advances by one line spacing.
    height += lineGap + std::max<qsizetype>(1, subtitleLines(width).size()) *
                            QFontMetrics(subtitleFont()).lineSpacing();
    if (!m_texts.amount.isEmpty())
        height += lineGap + QFontMetrics(amountFont(m_texts.amountUnreadable)).height();
    // Never shorter than the icon plus top and bottom padding: 24 + 2 × 12 = 48.
    return std::max(height, padding * 2 + glyphSize);
}

QSize DeliveryListRowHeader::sizeHint() const {
    // 360 is only a nominal width for the hint; layouts take the height from `heightForWidth`.
    const int width = 360;
    return {width, heightForWidth(width)};
}

void DeliveryListRowHeader::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    const QColor statusColor = deliveryStatusQColor(m_texts.status);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hover or focus tints the whole rounded row with the status colour at 5 %.
    if (underMouse() || hasFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), DeliveryTheme::cardRadius, DeliveryTheme::cardRadius);
        painter.fillPath(shape, deliveryWithOpacity(statusColor, 0.05));
    }

    painter.setPen(statusColor);
    painter.setFont(MaterialIcon::font(glyphSize));
    painter.drawText(QRect(padding, padding, glyphSize, glyphSize), Qt::AlignCenter,
                     MaterialIcon::glyph(deliveryStatusIcon(m_texts.status).qualifiedName()));

    const int x = padding + glyphSize + gap;
    const int width = textWidth(this->width());
    int y = padding;
    const QFontMetrics title(titleFont());
    painter.setFont(titleFont());
    painter.setPen(theme.color(DeliveryColorRole::onSurface));
    painter.drawText(QRect(x, y, width, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(m_texts.title, Qt::ElideRight, width));
    y += title.height() + lineGap;

    painter.setFont(subtitleFont());
    painter.setPen(statusColor);
    const QFontMetrics subtitle(subtitleFont());
    // Passes the widget width, the same key `heightForWidth` uses, so painting reuses the cached
    // lines.
    const QStringList& lines = subtitleLines(this->width());
    for (const QString& line : lines) {
        painter.drawText(QRect(x, y, width, subtitle.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitle.lineSpacing();
    }
    if (lines.isEmpty())
        y += subtitle.lineSpacing();

    if (!m_texts.amount.isEmpty()) {
        y += lineGap;
        const QFont font = amountFont(m_texts.amountUnreadable);
        const QFontMetrics amount(font);
        painter.setFont(font);
        painter.setPen(
            theme.color(m_texts.amountUnreadable ? DeliveryColorRole::error : DeliveryColorRole::onSurface));
        painter.drawText(QRect(x, y, width, amount.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         amount.elidedText(m_texts.amount, Qt::ElideRight, width));
    }

    painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
    painter.setFont(MaterialIcon::font(chevronSize));
    // The chevron is centred on the full height, so it stays in the middle when the amount line
    // adds height.
    const QRect chevron(this->width() - padding - chevronSize, (height() - chevronSize) / 2, chevronSize,
                        chevronSize);
    painter.drawText(chevron, Qt::AlignCenter,
                     MaterialIcon::glyph(isChecked() ? u"expand_less" : u"expand_more"));
}

DeliveryListRow::DeliveryListRow(QWidget* parent)
    : QFrame(parent)
    , m_header(new DeliveryListRowHeader) {
    setObjectName(u"deliveryListRow"_s);
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    // The 1-pixel margins leave room for the frame `paintEvent` draws; `heightForWidth` adds those
    // 2 pixels back.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this](bool checked) {
        setUnfolded(checked);
        Q_EMIT unfoldedChanged(checked);
    });
}

DeliveryListRow::~DeliveryListRow() = default;

void DeliveryListRow::setInput(const DeliveryCard::Input& input) {
    // An empty title means the header was never filled, so the first input counts as a row change
    // even if it equals the default row.
    const bool rowChanged = input.row != m_input.row || m_header->texts().title.isEmpty();
    const bool statusChanged = input.status != m_input.status;
    m_input = input;
    DeliveryListRowHeader::Texts texts = m_header->texts();
    texts.status = input.status;
    // The subtitle holds the waiting time, read against `now` on every pass.
    texts.subtitle = deliveryListRowSubtitle(input.row, input.now);
    if (rowChanged) {
        texts.title = deliveryListRowTitle(input.row);
        // Title and amount are recomputed only when the row changes; the `nothing` kind leaves the
        // amount empty, so no amount line is drawn or reserved.
        const DeliveryAmountsContent amounts = deliveryAmountsContentForView(input.row);
        texts.amountUnreadable = amounts.kind == DeliveryAmountsContent::Kind::unreadable;
        texts.amount = amounts.kind == DeliveryAmountsContent::Kind::nothing ? QString() : amounts.text;
    }
    m_header->setTexts(texts);
    // An unfolded card receives every input, including those that only move `now`.
    if (m_card)
        m_card->setInput(input);
    // The header repaints itself through `setTexts`; the row repaints only so its border takes the
    // new status colour.
    if (statusChanged)
        update();
}

void DeliveryListRow::setUnfolded(bool unfolded) {
    // Guards against building a second card or deleting a missing one.
    if (unfolded == isUnfolded())
        return;
    // Keeps the header's check and chevron in step when folding is driven from outside rather than
    // by a press.
    m_header->setChecked(unfolded);
    if (unfolded) {
        m_card = new DeliveryCard(true);
        m_card->setContentsMargins(12, 0, 12, 12);
        m_card->setInput(m_input);
        // Stored flags are applied before their signals are connected, so this initial set is not
        // relayed back out.
        m_card->setOtherLinesShown(m_otherLinesShown);
        connect(m_card, &DeliveryCard::otherLinesShownChanged, this, [this](bool shown) {
            m_otherLinesShown = shown;
            Q_EMIT otherLinesShownChanged(shown);
        });
        m_card->setHistoryShown(m_historyShown);
        connect(m_card, &DeliveryCard::historyShownChanged, this, [this](bool shown) {
            m_historyShown = shown;
            emit historyShownChanged(shown);
        });
        connect(m_card, &DeliveryCard::actionRequested, this, &DeliveryListRow::actionRequested);
        layout()->addWidget(m_card);
    } else {
        // Hidden at once but deleted later through the event loop; `m_card` is cleared now, so
        // `isUnfolded` is false immediately.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    // The row's height changes with the card, so the layout is asked to query `heightForWidth`
    // again.
    updateGeometry();
}

void DeliveryListRow::setHistoryShown(bool shown) {
    // The flag is kept even while folded, so the next card built in `setUnfolded` starts with it.
    m_historyShown = shown;
    if (m_card)
        m_card->setHistoryShown(shown);
}

void DeliveryListRow::setOtherLinesShown(bool shown) {
    m_otherLinesShown = shown;
    if (m_card)
        m_card->setOtherLinesShown(shown);
}

int DeliveryListRow::heightForWidth(int width) const {
    // The 2 covers the 1-pixel margin on each side; header and card are measured at the width
    // inside those margins.
    int height = 2 + m_header->heightForWidth(width - 2);
    if (m_card)
        height += m_card->heightForWidth(width - 2);
    return height;
}

void DeliveryListRow::paintEvent(QPaintEvent*) {
    const QColor color = deliveryStatusQColor(m_input.status);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills with the surface colour and borders with the status colour, so a status change needs
    // only a repaint.
    deliveryPaintFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                       DeliveryTheme::current().color(DeliveryColorRole::surface),
                       deliveryWithOpacity(color, borderOpacity));
}
