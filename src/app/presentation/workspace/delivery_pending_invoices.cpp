#include "presentation/workspace/delivery_pending_invoices.h"

#include "domain/orders/delivery_pending_invoices.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
QLabel* plainLabel(const QString& objectName, DeliveryTextStyle style, DeliveryColorRole role) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // Invoice numbers and addresses come from the backend: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    DeliveryTheme::styleText(label, style, role);
    return label;
}
} // namespace

DeliveryPendingInvoices::DeliveryPendingInvoices(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"deliveryPendingInvoices"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_title =
        plainLabel(u"pendingInvoicesTitle"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
    column->addWidget(m_title);
    m_note = plainLabel(u"pendingInvoicesNote"_s, DeliveryTextStyle::bodySmall,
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
        m_watched = parent;
        parent->installEventFilter(this);
    }
}

DeliveryPendingInvoices::~DeliveryPendingInvoices() = default;

QList<QWidget*> DeliveryPendingInvoices::cards() const {
    QList<QWidget*> shown;
    shown.reserve(m_cards.size());
    for (const Card& card : m_cards)
        shown.append(card.frame);
    return shown;
}

void DeliveryPendingInvoices::setState(const QString& key, Loader loader, const QString& refreshStamp) {
    const bool hadLoader = bool(m_loader);
    m_loader = std::move(loader);
    bool reload = bool(m_loader) != hadLoader || refreshStamp != m_stamp;
    m_stamp = refreshStamp;
    if (!m_started || key != m_key) {
        // Another shop: what was known belongs to the previous one, and so does any read in flight.
        m_started = true;
        m_key = key;
        ++m_loads;
        m_invoices.clear();
        m_failed = false;
        render();
        reload = true;
    }
    if (reload)
        request();
}

void DeliveryPendingInvoices::request() {
    if (!m_loader) {
        m_stale = false;
        load();
        return;
    }
    m_stale = true;
    loadIfStale();
}

bool DeliveryPendingInvoices::onScreen() const {
    // The section hides itself while empty, so the place it sits in tells whether its tab is on screen.
    const QWidget* host = parentWidget();
    return host ? host->isVisible() : isVisible();
}

void DeliveryPendingInvoices::loadIfStale() {
    if (!m_stale || !m_started || !onScreen())
        return;
    m_stale = false;
    load();
}

bool DeliveryPendingInvoices::event(QEvent* event) {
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
    const quint64 ticket = ++m_loads;
    if (!m_loader) {
        if (!m_invoices.isEmpty() || m_failed) {
            m_invoices.clear();
            m_failed = false;
        }
        render();
        co_return;
    }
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
    if (!self || self->m_loads != ticket)
        co_return;
    if (failed) {
        m_failed = true;
    } else {
        m_invoices = std::move(rows);
        m_failed = false;
    }
    render();
}

DeliveryPendingInvoices::Card DeliveryPendingInvoices::makeCard() {
    auto* card = new ThemeCard;
    card->setObjectName(u"pendingInvoiceCard"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(MaterialIcon::label(u"pending_actions"_s, 22, DeliveryColorRole::tertiary), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title =
        plainLabel(u"pendingInvoiceTitle"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
    texts->addWidget(title);
    QLabel* lines = plainLabel(u"pendingInvoiceLines"_s, DeliveryTextStyle::bodySmall,
                               DeliveryColorRole::onSurfaceVariant);
    texts->addWidget(lines);
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    return {card, title, lines};
}

void DeliveryPendingInvoices::render() {
    const qsizetype count = m_loader ? m_invoices.size() : 0;
    const bool shown = m_loader && (count > 0 || m_failed);
    // Cards beyond the list go: a list that shrank for good should not keep its widgets.
    while (m_cards.size() > count) {
        delete m_cards.takeLast().frame;
    }
    if (!shown) {
        hide();
        return;
    }
    m_title->setText(deliveryPendingInvoicesTitle(count));
    m_note->setText(deliveryPendingInvoicesNote(m_failed));
    // Existing cards take the new texts (QLabel ignores an unchanged text); only missing ones are made.
    for (qsizetype i = 0; i < count; ++i) {
        if (i == m_cards.size()) {
            m_cards.append(makeCard());
            m_cardColumn->addWidget(m_cards.last().frame);
        }
        const Record& invoice = m_invoices[i];
        m_cards[i].title->setText(deliveryPendingInvoiceTitle(invoice));
        m_cards[i].lines->setText(deliveryPendingInvoiceLines(invoice).join(u'\n'));
    }
    show();
}
