/*
 * Builds the order-detail widgets for an order's available actions, its waiting confirmations and
 * its event history. DeliveryActions and DeliveryPendingConfirmations are refreshed on every pass
 * and keep their button widgets while the same keys or the same declarations are offered, so only
 * texts and enabled states change in place. DeliveryHistory stores the state it receives and, only
 * while it is unfolded, rebuilds its entries into a DeliveryHistoryList. That list paints titles
 * and subtitles itself and owns one child button per confirmable declaration. Its height-for-width
 * layout caches the entry tops for two widths, and painting, button placement and size queries all
 * share that cache.
 */
#include "presentation/orders/delivery_actions_bar.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The outlined case, and any value the switch does not name, ends at the final return.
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

// The lambda keeps its own copy of the declaration, so the button emits the record it was built
// for. The receiver is the connection's context, so the connection ends when the receiver is
// destroyed. The button is created without a parent, and callers reparent it.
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

// The events of the history, painted in one widget (an order may carry hundreds of them); only the
// confirm buttons of waiting declarations are widgets of their own.
class DeliveryHistoryList final : public QWidget {
public:
    // A button put in an entry belongs to the list from then on, and the next setEntries deletes
    // it.
    struct Entry {
        QString title;
        QString subtitle;
        DeliveryButton* button = nullptr;
        int subtitleAdvance = 0; // the subtitle's width on one line, measured once
    };

    explicit DeliveryHistoryList(QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"deliveryDeliveryHistoryList"_s);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The previous buttons are deleted before the new entries are taken. Each subtitle's
    // single-line width is measured here, so that later layouts can skip wrapping the subtitles
    // that fit.
    void setEntries(QList<Entry> entries) {
        for (const Entry& entry : std::as_const(m_entries))
            delete entry.button;
        m_entries = std::move(entries);
        QStringList texts;
        const QFontMetrics subtitle(DeliveryTheme::current().font(DeliveryTextStyle::bodySmall));
        for (Entry& entry : m_entries) {
            entry.subtitleAdvance = entry.subtitle.isEmpty() ? 0 : subtitle.horizontalAdvance(entry.subtitle);
            texts << entry.title + u" "_s + entry.subtitle;
            if (entry.button) {
                entry.button->setParent(this);
                entry.button->show();
            }
        }
        setAccessibleDescription(texts.join(u'\n'));
        // Both cache slots are invalidated so that tops computed for the old entries are never
        // reused, even at the same width.
        m_laidOut[0].width = m_laidOut[1].width = -1;
        updateGeometry();
        // Buttons are placed now only if there is a width. Otherwise resizeEvent places them once
        // the list is sized.
        if (width() > 0)
            placeButtons();
        update();
    }

    const QList<Entry>& entries() const { return m_entries; }

    bool hasHeightForWidth() const override { return true; }
    // The last element of the layout is the total height.
    int heightForWidth(int width) const override { return layOut(width).back(); }
    // Layouts ask the height for their width; this is only the width wanted and a rough height.
    QSize sizeHint() const override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        const int line = QFontMetrics(theme.font(DeliveryTextStyle::titleSmall)).height() +
                         QFontMetrics(theme.font(DeliveryTextStyle::bodySmall)).height() + 2 * entryPadding;
        return {320, int(m_entries.size()) * line};
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeButtons(); }

    void paintEvent(QPaintEvent* event) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        const std::vector<int>& tops = layOut(width());
        QPainter painter(this);
        const QFont titleFont = theme.font(DeliveryTextStyle::titleSmall);
        const QFont subtitleFont = theme.font(DeliveryTextStyle::bodySmall);
        const QFontMetrics titleMetrics(titleFont);
        const QColor titleColour = theme.color(DeliveryColorRole::onSurface);
        const QColor subtitleColour = theme.color(DeliveryColorRole::onSurfaceVariant);
        // Only the entries in the area to paint.
        const auto first = std::upper_bound(tops.begin(), tops.end() - 1, event->rect().top());
        for (auto it = first == tops.begin() ? first : first - 1; it < tops.end() - 1; ++it) {
            if (*it > event->rect().bottom())
                break;
            const Entry& entry = m_entries.at(qsizetype(it - tops.begin()));
            const int textWidth = this->textWidth(entry, width());
            const int top = *it + entryPadding;
            painter.setFont(titleFont);
            painter.setPen(titleColour);
            painter.drawText(QRect(0, top, textWidth, titleMetrics.height()),
                             Qt::AlignLeft | Qt::TextSingleLine,
                             titleMetrics.elidedText(entry.title, Qt::ElideRight, textWidth));
            if (!entry.subtitle.isEmpty()) {
                painter.setFont(subtitleFont);
                painter.setPen(subtitleColour);
                // The subtitle box reaches down to the next entry's top, so wrapped subtitles have
                // the full height the layout measured for them.
                painter.drawText(QRect(0, top + titleMetrics.height(), textWidth, *(it + 1) - top),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, entry.subtitle);
            }
        }
    }

private:
    static constexpr int entryPadding = 4;

    // When an entry has a button, its width plus a 12 px gap is kept free, and the text never gets
    // less than 40 px. Example: a width of 300 with a 120 px button leaves 168 px.
    int textWidth(const Entry& entry, int width) const {
        return std::max(40, width - (entry.button ? entry.button->sizeHint().width() + 12 : 0));
    }

    // The top of each entry, then the height of the whole list, for a width. Layouts ask for a few widths
    // in turn: the last two are kept.
    const std::vector<int>& layOut(int width) const {
        // The two slots hold the two most recent widths. A miss overwrites the slot named by
        // m_nextSlot and toggles it, which drops the older of the two widths. The cache is mutable
        // so that the const heightForWidth can fill it.
        for (const LaidOut& laidOut : m_laidOut) {
            if (laidOut.width == width)
                return laidOut.tops;
        }
        LaidOut& slot = m_laidOut[m_nextSlot];
        m_nextSlot = 1 - m_nextSlot;
        const DeliveryTheme& theme = DeliveryTheme::current();
        const QFontMetrics title(theme.font(DeliveryTextStyle::titleSmall));
        const QFontMetrics subtitle(theme.font(DeliveryTextStyle::bodySmall));
        // The vector holds one top per entry plus one final slot for the total height.
        slot.tops.assign(std::size_t(m_entries.size()) + 1, 0);
        int top = 0;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries.at(i);
            slot.tops[std::size_t(i)] = top;
            const int available = textWidth(entry, width);
            int height = title.height();
            if (!entry.subtitle.isEmpty()) {
                // Most subtitles hold on one line: only the others are measured wrapped.
                height +=
                    entry.subtitleAdvance <= available
                        ? subtitle.height()
                        : subtitle
                              .boundingRect(QRect(0, 0, available, 100000), Qt::TextWordWrap, entry.subtitle)
                              .height();
            }
            // An entry is at least as tall as its button, and each entry adds 4 px of padding
            // above and below.
            if (entry.button)
                height = std::max(height, entry.button->sizeHint().height());
            top += height + 2 * entryPadding;
        }
        slot.tops.back() = top;
        slot.width = width;
        return slot.tops;
    }

    // Each button is right-aligned and vertically centred in its entry's slot. Example: a 40 px
    // slot with a 32 px button puts the button 4 px below the slot top.
    void placeButtons() {
        const std::vector<int>& tops = layOut(width());
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (DeliveryButton* button = m_entries.at(i).button) {
                const QSize hint = button->sizeHint();
                const int top = tops[std::size_t(i)];
                const int height = tops[std::size_t(i) + 1] - top;
                button->setGeometry(width() - hint.width(), top + (height - hint.height()) / 2, hint.width(),
                                    hint.height());
            }
        }
    }

    struct LaidOut {
        int width = -1;
        // The starting width of −1 never matches a real width. The single 0 gives back() a total
        // even when there are no entries.
        std::vector<int> tops{0};
    };
    QList<Entry> m_entries;
    mutable std::array<LaidOut, 2> m_laidOut;
    mutable int m_nextSlot = 0;
};

// All parts start hidden, and setBar shows only those the bar fills. The flow layout created on
// m_buttons is the layout that setBar later reaches through m_buttons->layout().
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
    // An equal bar is skipped only when the current visibility already matches its content.
    // Otherwise the bar is applied again.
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
            // The entry is looked up by key in m_bar when the button is clicked, so the click uses
            // the current request and enabled flag. Nothing is emitted if the key is gone or the
            // entry is disabled.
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
    // This loop runs whether or not the buttons were rebuilt, and updates labels (only when they
    // changed) and enabled states from the new bar.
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
    // A hidden box returns early and keeps its buttons, which are reused if the same declarations
    // come back.
    setVisible(box.shown);
    if (!box.shown)
        return;
    if (m_title->text() != box.title())
        m_title->setText(box.title());
    // Buttons are rebuilt only when the list of confirmable declarations changes. A change in
    // actionsEnabled alone only toggles their enabled state.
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
    // The frame is painted with a 12 px radius on the surface colour, with the tertiary colour at
    // two opacities.
    deliveryPaintTintedFrame(painter, QRectF(rect()), 12, theme.color(DeliveryColorRole::surface),
                             deliveryWithOpacity(tint, 0.45), deliveryWithOpacity(tint, 0.12));
}

// The list is created without a parent and is reparented when the layout adds it. Only a header
// click emits expandedChanged: calling setExpanded directly does not emit it.
DeliveryHistory::DeliveryHistory(QWidget* parent)
    : QWidget(parent)
    , m_header(new QToolButton)
    , m_list(new DeliveryHistoryList(nullptr)) {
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
    m_list->setContentsMargins(8, 0, 0, 0);
    m_list->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_header, 0, Qt::AlignLeft);
    layout->addWidget(m_list);
}

DeliveryHistory::~DeliveryHistory() = default;

bool DeliveryHistory::isExpanded() const {
    return m_expanded;
}

void DeliveryHistory::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_header->setIcon(MaterialIcon::icon(expanded ? u"expand_less"_s : u"expand_more"_s));
    // Entries are rebuilt on unfolding only if a state arrived while the section was folded, or if
    // none has been built yet.
    if (expanded && m_stale)
        rebuild();
    m_list->setVisible(expanded);
}

void DeliveryHistory::setState(State state) {
    // The state counts as unchanged when the row, the scope and the actions flag match. Even then
    // it is rebuilt if it is still marked stale.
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

// Event indexes count every array element, including skipped non-objects, so pending positions
// keep pointing at the same events. A declaration gets a button only if it is waiting and eligible
// for the scope, and the button is enabled only when actions are allowed and the order is not the
// user's own.
void DeliveryHistory::rebuild() {
    m_stale = false;
    const Record& row = m_state.row;
    // Anything but a list of events reads as an empty history.
    const QJsonArray events = row.value(u"events").toArray();
    QSet<qsizetype> waiting;
    if (m_state.pending) {
        for (const qsizetype position : m_state.pending->positions)
            waiting.insert(position);
    }
    const bool own = isTrue(row, u"is_mine");
    QList<DeliveryHistoryList::Entry> entries;
    entries.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (!events.at(i).isObject())
            continue;
        const Record event = events.at(i).toObject();
        DeliveryHistoryList::Entry entry{deliveryEventLabel(textOf(event, u"kind")),
                                         deliveryEventSubtitle(event)};
        if (waiting.contains(i) && isDeliveryDeclarationEligible(event, m_state.scope)) {
            entry.button = confirmButton(
                event, this, [this](const Record& declaration) { emit confirmRequested(declaration); });
            entry.button->setEnabled(m_state.actionsEnabled && !own);
        }
        entries.append(entry);
    }
    m_list->setEntries(std::move(entries));
}

// The texts are read from the list, so this stays empty until the first rebuild.
QStringList DeliveryHistory::entries() const {
    QStringList texts;
    for (const DeliveryHistoryList::Entry& entry : m_list->entries())
        texts << entry.title + u" "_s + entry.subtitle;
    return texts;
}
