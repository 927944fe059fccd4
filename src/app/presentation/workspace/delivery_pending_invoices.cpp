/*
 * Shows managers the invoices that wait to become orders, and draws each invoice as one card.
 * setState decides whether a read is owed, and request and loadIfStale hold that read back until
 * the section's parent is on screen; the parent is watched through an event filter that is moved
 * on each ParentChange. load runs the loader as a coroutine, and render then updates the title,
 * the note and the cards. m_loads works as a ticket: a key change raises it and each load takes a
 * new one, so only the latest read writes its result. Each card works out its height from its
 * width, keeps a small cache of answers and paints everything in one pass.
 */
#include "presentation/workspace/delivery_pending_invoices.h"

#include "domain/orders/delivery_pending_invoices.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

DeliveryPendingInvoices::DeliveryPendingInvoices(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"deliveryPendingInvoices"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title = deliveryTextLabel(u"pendingInvoicesTitle"_s, DeliveryTextStyle::titleSmall,
                                DeliveryColorRole::onSurface);
    column->addWidget(m_title);
    m_note = deliveryTextLabel(u"pendingInvoicesNote"_s, DeliveryTextStyle::bodySmall,
                               DeliveryColorRole::onSurfaceVariant);
    column->addWidget(m_note);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setContentsMargins(0, 4, 0, 0);
    m_cardColumn->setSpacing(8);
    column->addLayout(m_cardColumn);
    // Nothing to show until a manager's read brings invoices.
    hide();
    // A parent given here sends no ParentChange.
    if (parent) {
        // Watched so that its Show event runs a read that was owed while hidden; event() moves
        // this filter if the parent changes later.
        m_watched = parent;
        parent->installEventFilter(this);
    }
}

DeliveryPendingInvoices::~DeliveryPendingInvoices() = default;

// A read is owed when the loader appears or disappears, or when the stamp differs. For example, a
// new refresh time reloads and the same stamp does not. Swapping one loader for another non-empty
// one does not reload by itself.
void DeliveryPendingInvoices::setState(const QString& key, Loader loader, const QString& refreshStamp) {
    const bool hadLoader = bool(m_loader);
    m_loader = std::move(loader);
    bool reload = bool(m_loader) != hadLoader || refreshStamp != m_stamp;
    m_stamp = refreshStamp;
    if (!m_started || key != m_key) {
        // Another shop: what was known belongs to the previous one, and so does any read in flight.
        m_started = true;
        m_key = key;
        // Raising the counter leaves any read still running for the previous key holding an old
        // ticket, so its result is dropped.
        ++m_loads;
        m_invoices.clear();
        m_failed = false;
        // Rendering with the list emptied drops the cards and hides the section at once, before
        // the new read returns.
        render();
        reload = true;
    }
    if (reload)
        request();
}

void DeliveryPendingInvoices::request() {
    // Without a loader nothing is read: load runs at once to empty and hide the section, even
    // while off screen.
    if (!m_loader) {
        m_stale = false;
        load();
        return;
    }
    // With a loader the read is only marked as owed; loadIfStale does it now if on screen,
    // otherwise a later Show does it.
    m_stale = true;
    loadIfStale();
}

bool DeliveryPendingInvoices::onScreen() const {
    // The section hides itself while empty, so the place it sits in tells whether its tab is on screen.
    const QWidget* host = parentWidget();
    return host ? host->isVisible() : isVisible();
}

void DeliveryPendingInvoices::loadIfStale() {
    // Before the first setState nothing is read, whatever events arrive.
    if (!m_stale || !m_started || !onScreen())
        return;
    m_stale = false;
    load();
}

bool DeliveryPendingInvoices::event(QEvent* event) {
    // On a new parent the filter moves from the old parent to the new one, and an owed read runs
    // if the new place is already visible.
    if (event->type() == QEvent::ParentChange) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = parentWidget();
        if (m_watched)
            m_watched->installEventFilter(this);
        loadIfStale();
    }
    return QWidget::event(event);
}

bool DeliveryPendingInvoices::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched && event->type() == QEvent::Show)
        loadIfStale();
    return QWidget::eventFilter(watched, event);
}

void DeliveryPendingInvoices::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadIfStale();
}

QCoro::Task<> DeliveryPendingInvoices::load() {
    // The ticket is taken before the loader check, so even an emptying pass cancels a read still
    // in flight.
    const quint64 ticket = ++m_loads;
    if (!m_loader) {
        if (!m_invoices.isEmpty() || m_failed) {
            m_invoices.clear();
            m_failed = false;
        }
        render();
        co_return;
    }
    // The widget may be destroyed during the await, and the QPointer shows it. The loader is
    // copied so that a setState replacing m_loader cannot destroy the function this read runs.
    const QPointer<DeliveryPendingInvoices> self(this);
    const Loader loader = m_loader;
    bool failed = false;
    Records rows;
    try {
        QCoro::Task<Records> read = loader();
        rows = co_await read;
    } catch (...) {
        // Any failure of the read: the last invoices stay, with the request to refresh.
        failed = true;
    }
    // The result is dropped if the widget is gone or a later ticket exists; for example, ticket 3
    // returning after ticket 4 started.
    if (!self || self->m_loads != ticket)
        co_return;
    if (failed) {
        // m_invoices is left as it was, so the cards keep the last good list beside the failure
        // note.
        m_failed = true;
    } else {
        m_invoices = std::move(rows);
        m_failed = false;
    }
    render();
}

void DeliveryPendingInvoices::render() {
    // Without a loader the count is zero, so every card goes and the section hides, whatever
    // m_invoices holds.
    const qsizetype count = m_loader ? m_invoices.size() : 0;
    // A failed read with no invoices still shows, with the title for zero and the failure note.
    const bool shown = m_loader && (count > 0 || m_failed);
    // Cards beyond the list go: a list that shrank for good should not keep its widgets.
    while (m_cards.size() > count) {
        delete m_cards.takeLast();
    }
    if (!shown) {
        hide();
        return;
    }
    m_title->setText(deliveryPendingInvoicesTitle(count));
    m_note->setText(deliveryPendingInvoicesNote(m_failed));
    // Existing cards take the new texts (QLabel ignores an unchanged text); only missing ones are made.
    for (qsizetype i = 0; i < count; ++i) {
        // Cards are only ever appended, so index i equals the card count exactly when card i is
        // missing. For example, 3 cards and 5 invoices create cards 3 and 4.
        if (i == m_cards.size()) {
            m_cards.append(new DeliveryPendingInvoiceCard);
            m_cardColumn->addWidget(m_cards.last());
        }
        const Record& invoice = m_invoices[i];
        m_cards[i]->setTexts(deliveryPendingInvoiceTitle(invoice), deliveryPendingInvoiceLines(invoice));
    }
    show();
}

namespace {
// Card geometry in pixels: the icon sits at (16,16) at size 22, and the text column starts
// 16+22+12 = 50 from the left.
constexpr int cardPadding = 16;
constexpr int cardIcon = 22;
constexpr int cardGap = 12;

QFont cardTitleFont() {
    return DeliveryTheme::current().font(DeliveryTextStyle::titleSmall);
}
QFont cardLinesFont() {
    return DeliveryTheme::current().font(DeliveryTextStyle::bodySmall);
}
} // namespace

DeliveryPendingInvoiceCard::DeliveryPendingInvoiceCard(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"pendingInvoiceCard"_s);
    // Its height follows its width: the layout asks heightForWidth rather than taking the size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DeliveryPendingInvoiceCard::~DeliveryPendingInvoiceCard() = default;

void DeliveryPendingInvoiceCard::setTexts(const QString& title, const QStringList& lines) {
    // Unchanged texts return early, which keeps both caches and skips a relayout; render calls
    // this for every card on every pass.
    if (title == m_title && lines == m_lines)
        return;
    m_title = title;
    m_lines = lines;
    m_linesText = lines.join(u'\n');
    // Both caches depend on the texts, so they are cleared here; linesRect and heightForWidth fill
    // them again.
    m_heights.clear();
    m_lineWidths.clear();
    setAccessibleName(title);
    setAccessibleDescription(m_linesText);
    updateGeometry();
    update();
}

QRect DeliveryPendingInvoiceCard::linesRect(int width) const {
    const int left = cardPadding + cardIcon + cardGap;
    // The text width is clamped to at least 1 for very narrow cards. For example, a width of 360
    // gives 360 − 50 − 16 = 294.
    const int textWidth = std::max(1, width - left - cardPadding);
    const QFontMetrics metrics(cardLinesFont());
    // Most lines fit on one line: their natural widths, measured once, spare a layout of the text at each
    // width.
    if (m_lineWidths.size() != m_lines.size()) {
        m_lineWidths.clear();
        for (const QString& line : m_lines)
            m_lineWidths.append(metrics.horizontalAdvance(line));
    }
    int height = 0;
    // If every line fits, the height is the number of lines times the line spacing. Otherwise the
    // joined text is measured with wrapping, in a box 100000 tall so the measurement is never
    // clipped.
    if (std::ranges::all_of(m_lineWidths, [textWidth](int natural) { return natural <= textWidth; }))
        height = int(m_lines.size()) * metrics.lineSpacing();
    else if (!m_linesText.isEmpty())
        height = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_linesText).height();
    // The lines start under the title: top padding, then the title font's height, then a 2-pixel
    // gap.
    return QRect(left, cardPadding + QFontMetrics(cardTitleFont()).height() + 2, textWidth, height);
}

int DeliveryPendingInvoiceCard::heightForWidth(int width) const {
    // A linear lookup over at most four stored widths.
    for (const auto& [known, height] : std::as_const(m_heights))
        if (known == width)
            return height;
    // The card is at least as tall as padding plus icon (38), plus the bottom padding. For
    // example, lines ending at pixel 80 give 81 + 16 = 97.
    const int height = std::max(linesRect(width).bottom() + 1, cardPadding + cardIcon) + cardPadding;
    // Once four widths are stored, the oldest leaves first.
    if (m_heights.size() >= 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

QSize DeliveryPendingInvoiceCard::sizeHint() const {
    // The hint assumes a width of 360, and its height comes through the same cache.
    return {360, heightForWidth(360)};
}

void DeliveryPendingInvoiceCard::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    deliveryPaintFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                       theme.color(DeliveryColorRole::surface), theme.color(DeliveryColorRole::cardOutline));
    painter.setPen(theme.color(DeliveryColorRole::tertiary));
    painter.setFont(MaterialIcon::font(cardIcon));
    painter.drawText(QRect(cardPadding, cardPadding, cardIcon, cardIcon), Qt::AlignCenter,
                     MaterialIcon::glyph(u"pending_actions"));
    // Uses the same linesRect as heightForWidth, so the painted text fits the height the layout
    // gave for this width.
    const QRect lines = linesRect(width());
    painter.setPen(theme.color(DeliveryColorRole::onSurface));
    painter.setFont(cardTitleFont());
    const QFontMetrics title(cardTitleFont());
    // The title uses the text column's width and is elided on the right rather than wrapped, so it
    // stays on one line.
    painter.drawText(QRect(lines.left(), cardPadding, lines.width(), title.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(m_title, Qt::ElideRight, lines.width()));
    painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
    painter.setFont(cardLinesFont());
    painter.drawText(lines, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_linesText);
}
