/*
 * Shows a shop's Manager and Supervisor members as painted cards and lets an allowed owner change
 * one member's access through a dialog. setScope uses the scope key to decide whether the panel is
 * usable and whether what it shows still belongs to the current shop. A key change bumps the
 * generation, so every read or save still awaiting its answer drops that answer. load and
 * configure are coroutines that set m_busy, await the backend through m_people, then call render,
 * which maps state onto widgets. The staff invitations section sits inside the body and receives
 * each scope too.
 */
#include "presentation/people/staff_access_panel.h"

#include "application/delivery_workspace.h"
#include "domain/people/delivery_staff_access.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/show_owner_settings_dialog.h"
#include "presentation/people/staff_access_dialog.h"
#include "presentation/people/staff_invites_section.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown in place of the list when the members read throws; the next read clears it.
const QString unreadable = u"Supervision inaccessible. Les accès restent à vérifier."_s;
// Shown after a save throws, and only once the reload that follows the save has finished.
const QString refused = u"Modification refusée ou effectuée ailleurs. Actualisez avant de réessayer."_s;

// One member, painted (a panel may list hundreds, and a real push button per card cost as much as all the
// rest): verified or person icon, the label in bold, role · access, the deposit line of an active member,
// and the outlined action "Configurer cet accès" / "Attribuer cette boutique". The card is that button:
// only the action's area takes clicks, Space presses it, and it is disabled with the action. Texts are
// backend data drawn as plain text, each on one line cut with an ellipsis.
class MemberCard final : public QAbstractButton {
public:
    // Pixel layout shared by sizeHint, paintEvent and actionRect, so changing one value moves the
    // painted action and its hit area together.
    static constexpr int padding = 14;
    static constexpr int iconSize = 24;
    static constexpr int gap = 12;
    static constexpr int actionHeight = 44;
    static constexpr int actionInset = 13;
    static constexpr int actionIcon = 18;

    explicit MemberCard(QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(u"staff-member-card"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // StrongFocus lets Tab and clicks focus the card, and paintEvent shows that focus as a 2
        // px ring on the action.
        setFocusPolicy(Qt::StrongFocus);
    }

    // Recomputes the painted lines and touches the widget only when they differ, so refilling
    // hundreds of unchanged cards after a reload costs no repaint. The enabled state is applied on
    // every call because busy changes without the lines changing.
    void fill(const Record& member, bool busy) {
        DeliveryStaffMemberLines next = deliveryStaffMemberLines(member);
        if (next != lines) {
            // Only gaining or losing the deposit line changes sizeHint's height, so only then does
            // the layout need updateGeometry.
            const bool taller = next.deposits.has_value() != lines.deposits.has_value();
            lines = std::move(next);
            // The action wording is the button text that actionRect measures, so new wording also
            // resizes the clickable area.
            setText(lines.action);
            setAccessibleName(lines.action);
            setAccessibleDescription(lines.label + u" · "_s + lines.roleLine);
            // What the card paints, for whoever reads it without pixels.
            setProperty("label", lines.label);
            setProperty("roleLine", lines.roleLine);
            setProperty("deposits", lines.deposits.value_or(QString()));
            if (taller)
                updateGeometry();
            update();
        }
        // A member that is not configurable keeps a disabled card even when idle; disabled cards
        // paint a faded action and ignore clicks and Space.
        setEnabled(!busy && lines.configurable);
    }

    QSize sizeHint() const override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        const int line = QFontMetrics(theme.font(DeliveryTextStyle::bodySmall)).height();
        const int texts = QFontMetrics(theme.font(DeliveryTextStyle::titleSmall)).height() + 2 + line +
                          (lines.deposits ? 2 + line : 0);
        return {320, std::max(texts, actionHeight) + 2 * padding};
    }
    // The minimum height equals the hint, so a layout never squeezes a card until its lines clip.
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

    // fill compares new lines against this to skip unchanged updates; it also stays readable from
    // outside the card.
    DeliveryStaffMemberLines lines;

protected:
    // Clicks on the icon or texts, outside the action's rectangle, do not press the card.
    bool hitButton(const QPoint& position) const override { return actionRect().contains(position); }

    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        deliveryPaintFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                           theme.color(DeliveryColorRole::surface),
                           theme.color(DeliveryColorRole::cardOutline));

        painter.setFont(MaterialIcon::font(iconSize));
        painter.setPen(
            theme.color(lines.active ? DeliveryColorRole::primary : DeliveryColorRole::onSurfaceVariant));
        painter.drawText(QRect(padding, padding, iconSize, iconSize), Qt::AlignCenter,
                         MaterialIcon::glyph(lines.active ? u"verified" : u"person"));

        // The text column ends one gap before the action, so a long label is elided rather than
        // drawn under it. Example: width 600 and a 150 px action text give an action at x 382, and
        // text from x 50, 320 px wide.
        const QRect action = actionRect();
        const int left = padding + iconSize + gap;
        // Clamped at zero so a card narrower than its action elides its texts to nothing instead
        // of using a negative width.
        const int textWidth = std::max(0, action.left() - gap - left);
        int top = padding;
        // Each call draws one elided line and moves down by its height plus 2, the same spacing
        // sizeHint counts.
        const auto line = [&](const QString& text, DeliveryTextStyle style, DeliveryColorRole role) {
            const QFont font = theme.font(style);
            const QFontMetrics metrics(font);
            painter.setFont(font);
            painter.setPen(theme.color(role));
            painter.drawText(QRect(left, top, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, textWidth));
            top += metrics.height() + 2;
        };
        line(lines.label, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
        line(lines.roleLine, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);
        if (lines.deposits)
            line(*lines.deposits, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);

        // The outlined action, as the theme's outlined buttons look.
        QColor ink = theme.color(DeliveryColorRole::primary);
        QColor outline = theme.color(DeliveryColorRole::outline);
        // When disabled, onSurface replaces primary as the ink, and ink and outline are drawn at
        // 38% opacity.
        if (!isEnabled()) {
            ink = theme.color(DeliveryColorRole::onSurface);
            ink.setAlphaF(0.38);
            outline.setAlphaF(0.38);
        }
        QPainterPath button;
        // The half-pixel inset keeps the 1 px stroke inside the action rectangle.
        button.addRoundedRect(QRectF(action).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // A 12% primary wash marks the pressed state, only while enabled.
        if (isEnabled() && isDown()) {
            QColor wash = theme.color(DeliveryColorRole::primary);
            wash.setAlphaF(0.12);
            painter.fillPath(button, wash);
        }
        painter.setPen(QPen(outline, 1));
        painter.drawPath(button);
        // The 2 px primary stroke over the outline shows which card Space will press.
        if (hasFocus()) {
            painter.setPen(QPen(theme.color(DeliveryColorRole::primary), 2));
            painter.drawPath(button);
        }
        painter.setPen(ink);
        painter.setFont(MaterialIcon::font(actionIcon));
        const int iconLeft = action.left() + actionInset;
        painter.drawText(QRect(iconLeft, action.top(), actionIcon, action.height()), Qt::AlignCenter,
                         MaterialIcon::glyph(u"settings"));
        painter.setFont(actionFont());
        // The label starts 8 px after the icon, the same 8 px that actionRect counts between them.
        painter.drawText(QRect(iconLeft + actionIcon + 8, action.top(),
                               action.right() - iconLeft - actionIcon - 8, action.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    // actionRect measures the text with this same font, so the painted label and the hit area stay
    // the same width.
    static QFont actionFont() {
        QFont font = DeliveryTheme::current().font(DeliveryTextStyle::labelLarge);
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        return font;
    }
    // Width is both insets, the icon, the 8 px gap, the text advance and 2 px slack, right-aligned
    // one padding from the edge and centred vertically. For a 150 px advance: 26+18+8+150+2 = 204.
    QRect actionRect() const {
        const int width =
            2 * actionInset + actionIcon + 8 + QFontMetrics(actionFont()).horizontalAdvance(text()) + 2;
        return {this->width() - padding - width, (height() - actionHeight) / 2, width, actionHeight};
    }
};

} // namespace

// m_people comes from the workspace when one is given, otherwise from a default DeliveryPeople.
StaffAccessPanel::StaffAccessPanel(DeliveryWorkspace* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_people(workspace ? workspace->people() : DeliveryPeople()) {
    setObjectName(u"staff-access-panel"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The owner-only text sits outside m_body, so render shows exactly one of the two, depending
    // on isAllowed.
    m_ownerOnly = deliveryTextLabel(
        u"staff-owner-only"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Seul le propriétaire de cette boutique peut gérer les accès de supervision."_s);
    outer->addWidget(m_ownerOnly);

    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(MaterialIcon::label(u"admin_panel_settings"_s, 24, DeliveryColorRole::primary, m_body));
    title->addWidget(deliveryTextLabel(u"staff-title"_s, DeliveryTextStyle::titleMedium,
                                       DeliveryColorRole::onSurface, u"Supervision de la boutique"_s),
                     1);
    m_refresh = new QToolButton(m_body);
    m_refresh->setObjectName(u"staff-refresh"_s);
    m_refresh->setIcon(MaterialIcon::icon(u"refresh"_s, DeliveryColorRole::onSurfaceVariant));
    m_refresh->setIconSize(QSize(22, 22));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolTip(u"Actualiser la supervision"_s);
    m_refresh->setAccessibleName(u"Actualiser la supervision"_s);
    // Pressing refresh during a read or save does nothing, because load returns early while busy;
    // render also disables the button then.
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    title->addWidget(m_refresh);
    column->addLayout(title);
    column->addWidget(deliveryTextLabel(
        u"staff-intro"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Le propriétaire choisit les accès boutique par boutique. Un Superviseur lit les commandes et les "
        u"montants; un Manager organise les livraisons. Les dépôts ne peuvent être confirmés que si cette "
        u"option "
        u"a été accordée séparément."_s));
    m_progress = new DeliveryProgressLine(m_body);
    column->addWidget(m_progress);
    m_messageLabel =
        deliveryTextLabel(u"staff-message"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    column->addWidget(m_messageLabel);
    m_empty = deliveryTextLabel(u"staff-empty"_s, DeliveryTextStyle::bodyMedium,
                                DeliveryColorRole::onSurfaceVariant,
                                u"Aucun profil Manager ou Superviseur actif à affecter. Créez une invitation "
                                u"ci-dessous, ou vérifiez l’équipe du membre dans Pendrova."_s);
    column->addWidget(m_empty);
    // The cards live in one box, hidden as a whole while a read empties the list.
    m_cardBox = new QWidget(m_body);
    m_cardColumn = new QVBoxLayout(m_cardBox);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    column->addWidget(m_cardBox);
    column->addSpacing(8);
    // Placed inside the body, so the section is hidden with it when the scope is not allowed.
    m_invites = new StaffInvitesSection(workspace, m_body);
    column->addWidget(m_invites);
    outer->addWidget(m_body);
    // Sets visibility from the default key and empty state before any scope arrives.
    render();
}

StaffAccessPanel::~StaffAccessPanel() = default;

// The scope and the invites section are updated on every call, but only a different key resets the
// list, so repeated notifications for the same shop do not read again.
void StaffAccessPanel::setScope(const Record& scope) {
    m_scope = scope;
    m_invites->setScope(scope);
    DeliveryInvitationScopeKey key = deliveryInvitationScopeKey(scope);
    if (key == m_key)
        return;
    m_key = std::move(key);
    // The generation bump makes any load or configure still awaiting the backend discard its
    // answer; busy is cleared so the new key can read at once instead of waiting for the stale
    // call.
    ++m_generation;
    m_rows.clear();
    m_message.reset();
    m_busy = false;
    render();
    // Before the first show, reading waits for showEvent.
    if (m_started)
        load();
}

// Only the first show reads; later shows keep the list until refresh, a change or a new key.
void StaffAccessPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    load();
}

QCoro::Task<> StaffAccessPanel::load() {
    // Returns at once while a read or save runs or without the right, so callers may fire it
    // freely.
    if (m_busy || !isAllowed())
        co_return;
    // self becomes null if the panel is destroyed during the await, and the saved generation
    // detects a scope change, so neither case touches old state.
    const QPointer<StaffAccessPanel> self(this);
    const int generation = m_generation;
    m_busy = true;
    // Clearing first hides the cards and the empty text until the answer comes back.
    m_rows.clear();
    m_message.reset();
    render();
    std::optional<Records> rows;
    // Any exception from the read becomes "no rows", shown as the unreadable message.
    try {
        QCoro::Task<Records> reading = m_people.members(m_scope);
        rows = co_await std::move(reading);
    } catch (...) {
        rows.reset();
    }
    // A stale answer returns without touching m_busy, which setScope has already reset for the new
    // key.
    if (!self || generation != m_generation || !isAllowed())
        co_return;
    if (rows)
        m_rows = std::move(*rows);
    else
        m_message = unreadable;
    m_busy = false;
    render();
}

// member is held by value in the coroutine, since m_rows may be cleared or replaced while the
// dialog is open.
QCoro::Task<> StaffAccessPanel::configure(Record member) {
    if (m_busy || !isAllowed())
        co_return;
    const QPointer<StaffAccessPanel> self(this);
    const int generation = m_generation;
    // Captured now so the save goes to the shop the dialog was opened for.
    const Record scope = m_scope;
    // A scope without a string store_name shows a generic shop name in the dialog.
    const QJsonValue storeName = scope.value(u"store_name");
    std::optional<DeliveryStaffAccessChange> change;
    try {
        auto* dialog = new StaffAccessDialog(member, storeName.isString() ? storeName.toString()
                                                                          : u"Boutique sélectionnée"_s);
        QCoro::Task<std::optional<DeliveryStaffAccessChange>> showing = showOwnerSettingsDialog(this, dialog);
        change = co_await std::move(showing);
    } catch (...) {
        // If the dialog cannot be shown, nothing is saved or reloaded.
        co_return;
    }
    // Nothing is saved when the dialog gives no change. Busy is checked again because a refresh
    // may have started while the dialog was open.
    if (!self || !change || generation != m_generation || !isAllowed() || m_busy)
        co_return;
    m_busy = true;
    render();
    std::optional<QString> failure;
    try {
        QCoro::Task<> saving = m_people.saveAccess(scope, member, *change);
        co_await std::move(saving);
    } catch (...) {
        failure = refused;
    }
    // On a stale generation, busy is left as setScope set it and the old shop is not reloaded.
    if (!self || generation != m_generation)
        co_return;
    // Busy must be cleared first, or load would return without reading.
    m_busy = false;
    co_await load();
    // The reload clears the message: a refusal shows once the list is back.
    if (!self || generation != m_generation || !failure)
        co_return;
    m_message = failure;
    render();
}

// The only method that maps state onto widgets; every state change ends by calling it.
void StaffAccessPanel::render() {
    const bool allowed = isAllowed();
    m_ownerOnly->setVisible(!allowed);
    m_body->setVisible(allowed);
    m_refresh->setEnabled(!m_busy);
    m_progress->setVisible(m_busy);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    // The empty text appears only after a read has answered without error, so it does not flash
    // while loading.
    m_empty->setVisible(!m_busy && !m_message && m_rows.isEmpty());
    // Cards are kept and refilled, and hidden rather than deleted while a read empties the list: a reload of
    // hundreds of members must not rebuild them all.
    while (m_cards.size() < m_rows.size()) {
        // The card count grows to the longest list seen and never shrinks.
        auto* card = new MemberCard(m_cardBox);
        const qsizetype index = m_cards.size();
        // The index is captured, not the row: a click configures whatever row sits at that place
        // now, and is ignored once the list is shorter.
        connect(card, &QAbstractButton::clicked, this, [this, index] {
            if (index < m_rows.size())
                configure(m_rows.at(index));
        });
        m_cardColumn->addWidget(card);
        m_cards.append(card);
    }
    // With no rows the whole box hides and the cards keep old contents; they are refilled before
    // the box shows again.
    m_cardBox->setVisible(!m_rows.isEmpty());
    if (m_rows.isEmpty())
        return;
    // The first rows.size() cards are filled and shown and any extra ones hidden; fill skips
    // repaints for unchanged members.
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        auto* card = static_cast<MemberCard*>(m_cards.at(i));
        if (i < m_rows.size())
            card->fill(m_rows.at(i), m_busy);
        card->setVisible(i < m_rows.size());
    }
}
