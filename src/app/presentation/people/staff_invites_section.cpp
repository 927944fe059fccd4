/*
 * Lists a shop's staff invitations as painted cards, with an invite button that opens the
 * invitation dialog and a revoke button on each waiting invitation. setScope compares scope keys:
 * a new key bumps the generation, empties the list and reads again once reading has started, so
 * answers for the old shop are dropped. load, invite and revoke are coroutines that hold m_busy,
 * await m_people, reload the list and call render. render maps state onto widgets and hides the
 * whole section without the right. Cards are created on demand and reused, each calling back into
 * revoke with its index.
 */
#include "presentation/people/staff_invites_section.h"

#include "application/delivery_workspace.h"
#include "domain/people/delivery_staff_access.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/show_owner_settings_dialog.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shown when the invitations read throws; the list is emptied along with it.
const QString unreadable = u"Invitations de supervision inaccessibles. Vérifiez vos droits."_s;
// Shown after a revocation throws, set once the following reload has finished, since a reload
// clears the message.
const QString revokeUnconfirmed = u"Révocation non confirmée. Vérifiez le statut après actualisation."_s;

// One invitation, painted (a shop may have hundreds): a mail icon, the address, role · status; a waiting one
// gets the revoke button, made only when first needed. Texts are backend data drawn as plain text.
class InviteCard final : public QWidget {
public:
    // Pixel layout shared by sizeHint and paintEvent, including the 6 px vertical margin.
    static constexpr int iconSize = 22;
    static constexpr int gap = 12;
    static constexpr int vertical = 6;

    // onRevoke runs on each click of the revoke button; the section passes a callback bound to
    // this card's index.
    InviteCard(QWidget* parent, std::function<void()> onRevoke)
        : QWidget(parent)
        , m_onRevoke(std::move(onRevoke)) {
        setObjectName(u"staff-invite-card"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Texts are compared first so unchanged invitations cost no repaint; the revoke button's
    // visibility and enabled state are applied on every fill.
    void fill(const Record& invitation, bool busy) {
        const QJsonValue address = invitation.value(u"email");
        // An invitation without a string email shows the word "Invitation" instead.
        const QString nextEmail = address.isString() ? address.toString() : u"Invitation"_s;
        const QString nextLine = deliveryStaffInvitationLine(invitation);
        if (nextEmail != email || nextLine != line) {
            email = nextEmail;
            line = nextLine;
            setAccessibleName(email);
            setAccessibleDescription(line);
            setProperty("email", email);
            setProperty("line", line);
            update();
        }
        const bool revocable = deliveryStaffInvitationRevocable(invitation);
        // The button is created the first time this card holds a waiting invitation, then only
        // shown or hidden.
        if (revocable && !revoke) {
            revoke = new QToolButton(this);
            revoke->setObjectName(u"staff-invite-revoke"_s);
            revoke->setIcon(MaterialIcon::icon(u"block"_s, DeliveryColorRole::error));
            revoke->setIconSize(QSize(22, 22));
            revoke->setAutoRaise(true);
            revoke->setCursor(Qt::PointingHandCursor);
            revoke->setToolTip(u"Révoquer cette invitation"_s);
            revoke->setAccessibleName(u"Révoquer cette invitation"_s);
            QObject::connect(revoke, &QToolButton::clicked, this, [this] { m_onRevoke(); });
            // Sets its geometry now, since resizeEvent may not run again before it appears.
            place();
        }
        if (revoke) {
            // When a later invitation in this card is not waiting, the button is hidden, not
            // deleted.
            revoke->setVisible(revocable);
            revoke->setEnabled(!busy);
        }
    }

    // Text column height or 36 px, whichever is taller, plus 6 px above and below. With a 20 px
    // title and a 16 px body line: 20+2+16 = 38, so 38+12 = 50.
    QSize sizeHint() const override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        const int texts = QFontMetrics(theme.font(DeliveryTextStyle::titleSmall)).height() + 2 +
                          QFontMetrics(theme.font(DeliveryTextStyle::bodySmall)).height();
        return {320, std::max(texts, 36) + 2 * vertical};
    }
    // The minimum height matches the hint, so the two lines are never clipped.
    QSize minimumSizeHint() const override { return {160, sizeHint().height()}; }

    QString email;
    QString line;
    // Null until this card first holds a waiting invitation.
    QToolButton* revoke = nullptr;

protected:
    // Keeps the revoke button pinned to the right edge whenever the card's size changes.
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(MaterialIcon::font(iconSize));
        painter.setPen(theme.color(DeliveryColorRole::onSurfaceVariant));
        painter.drawText(QRect(0, vertical, iconSize, iconSize), Qt::AlignCenter,
                         MaterialIcon::glyph(u"mail_outline"));
        const int left = iconSize + gap;
        // Texts stop one gap before a revoke button the card has not hidden, and run to the edge
        // otherwise; isVisibleTo ignores whether the card itself is on screen.
        const int right = revoke && revoke->isVisibleTo(this) ? revoke->x() - gap : width();
        const int textWidth = std::max(0, right - left);
        int top = vertical;
        const auto text = [&](const QString& value, DeliveryTextStyle style, DeliveryColorRole role) {
            const QFont font = theme.font(style);
            const QFontMetrics metrics(font);
            painter.setFont(font);
            painter.setPen(theme.color(role));
            painter.drawText(QRect(left, top, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(value, Qt::ElideRight, textWidth));
            top += metrics.height() + 2;
        };
        text(email, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
        text(line, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);
    }

private:
    // Right-aligned at the button's size hint and centred vertically; does nothing until the
    // button exists.
    void place() {
        if (!revoke)
            return;
        const QSize hint = revoke->sizeHint();
        revoke->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(),
                            hint.height());
    }

    std::function<void()> m_onRevoke;
};

} // namespace

DeliveryConfirmDialog* newStaffRevokeDialog(const QString& storeName) {
    // The store name is placed into the body text as given.
    auto* dialog = new DeliveryConfirmDialog(u"Révoquer cette invitation ?"_s,
                                             u"Le lien ne permettra plus de rejoindre "_s + storeName +
                                                 u". L’accès d’un membre déjà actif se retire séparément."_s,
                                             u"Annuler"_s, u"Révoquer"_s);
    dialog->setObjectName(u"staff-revoke-dialog"_s);
    return dialog;
}

// m_people comes from the workspace when one is given, otherwise from a default DeliveryPeople.
StaffInvitesSection::StaffInvitesSection(DeliveryWorkspace* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_people(workspace ? workspace->people() : DeliveryPeople()) {
    setObjectName(u"staff-invites-section"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(deliveryDivider(this));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(deliveryTextLabel(u"staff-invites-title"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface, u"Invitations Manager / Superviseur"_s),
                      1);
    m_invite =
        new DeliveryButton(DeliveryButton::Variant::tonal, u"person_add"_s, u"Inviter un membre"_s, this);
    m_invite->setObjectName(u"staff-invite-button"_s);
    // invite ignores the click while busy or without the right; render also disables the button
    // then.
    connect(m_invite, &QPushButton::clicked, this, [this] { invite(); });
    header->addWidget(m_invite);
    column->addLayout(header);
    m_progress = new DeliveryProgressLine(this);
    column->addWidget(m_progress);
    m_messageLabel = deliveryTextLabel(u"staff-invites-message"_s, DeliveryTextStyle::bodyMedium,
                                       DeliveryColorRole::error);
    column->addWidget(m_messageLabel);
    // The cards live in one box, hidden as a whole while a read empties the list.
    m_cardBox = new QWidget(this);
    m_cardColumn = new QVBoxLayout(m_cardBox);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    // Cards sit flush, spaced only by their own 6 px vertical margins.
    m_cardColumn->setSpacing(0);
    column->addWidget(m_cardBox);
    // Sets visibility from the default key before any scope arrives.
    render();
}

StaffInvitesSection::~StaffInvitesSection() = default;

void StaffInvitesSection::setScope(const Record& scope) {
    m_scope = scope;
    DeliveryInvitationScopeKey key = deliveryInvitationScopeKey(scope);
    // The same key still re-renders, so the section's visibility follows its state on every
    // notification.
    if (key == m_key) {
        render();
        return;
    }
    m_key = std::move(key);
    // The generation bump makes pending reads, invitation dialogs and revocations drop their
    // results; busy is cleared so the new shop can be read at once.
    ++m_generation;
    m_rows.clear();
    m_message.reset();
    m_busy = false;
    render();
    // Reads again only if reading had started and the new key allows it; otherwise the first show
    // reads.
    if (m_started && allowed())
        load();
}

void StaffInvitesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the right nothing is read and m_started stays false, so the first show after the
    // right arrives still reads.
    if (m_started || !allowed())
        return;
    m_started = true;
    load();
}

QCoro::Task<> StaffInvitesSection::load() {
    if (m_busy || !allowed())
        co_return;
    // A direct call also counts as started, so later key changes reload.
    m_started = true;
    const QPointer<StaffInvitesSection> self(this);
    const int generation = m_generation;
    m_busy = true;
    // The old rows stay listed while reading; only a failed read empties them.
    m_message.reset();
    render();
    std::optional<Records> rows;
    try {
        QCoro::Task<Records> reading = m_people.invitations(m_scope);
        rows = co_await std::move(reading);
    } catch (...) {
        rows.reset();
    }
    // A stale answer returns without touching busy, which setScope has already reset.
    if (!self || generation != m_generation)
        co_return;
    if (rows) {
        m_rows = std::move(*rows);
    } else {
        m_rows.clear();
        m_message = unreadable;
    }
    m_busy = false;
    render();
}

// Whatever the dialog answers, closing it reloads the list unless the shop changed meanwhile.
QCoro::Task<> StaffInvitesSection::invite() {
    if (m_busy || !allowed())
        co_return;
    const QPointer<StaffInvitesSection> self(this);
    const int generation = m_generation;
    try {
        auto* dialog = new DeliveryInvitationDialog(m_workspace, m_scope);
        QCoro::Task<std::optional<bool>> showing = showOwnerSettingsDialog(this, dialog);
        co_await std::move(showing);
    } catch (...) {
        // If the dialog cannot be shown, the list is not reloaded.
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    co_await load();
}

QCoro::Task<> StaffInvitesSection::revoke(Record invitation) {
    if (m_busy || !allowed())
        co_return;
    const QPointer<StaffInvitesSection> self(this);
    const int generation = m_generation;
    // Captured so the revocation targets the shop the confirmation named.
    const Record scope = m_scope;
    std::optional<bool> confirmed;
    try {
        auto* dialog = newStaffRevokeDialog(textOf(scope, u"store_name"));
        QCoro::Task<std::optional<bool>> showing = showOwnerSettingsDialog(this, dialog);
        confirmed = co_await std::move(showing);
    } catch (...) {
        co_return;
    }
    // A dialog with no answer and "Annuler" (false) both stop here; busy is checked again because
    // a read may have started during the dialog.
    if (!self || generation != m_generation || !allowed() || m_busy || !confirmed || !*confirmed)
        co_return;
    m_busy = true;
    render();
    std::optional<QString> failure;
    try {
        QCoro::Task<> revoking = m_people.revokeInvitation(scope, invitation);
        co_await std::move(revoking);
    } catch (...) {
        failure = revokeUnconfirmed;
    }
    if (!self || generation != m_generation)
        co_return;
    // Busy must be cleared before load, which returns at once while busy.
    m_busy = false;
    co_await load();
    if (!self || generation != m_generation || !failure)
        co_return;
    // Set after the reload, because load clears the message.
    m_message = failure;
    render();
}

QList<QWidget*> StaffInvitesSection::cards() const {
    // Only cards backing current rows; extra hidden cards are left out.
    return m_cards.mid(0, m_rows.size());
}

QToolButton* StaffInvitesSection::revokeButton(qsizetype index) const {
    // Null for an index outside the current rows, or for a card whose button was never created or
    // is hidden.
    if (index < 0 || index >= m_rows.size())
        return nullptr;
    auto* card = static_cast<InviteCard*>(m_cards.at(index));
    return card->revoke && card->revoke->isVisibleTo(card) ? card->revoke : nullptr;
}

void StaffInvitesSection::render() {
    // Hides the whole section without the right; showing it again on a new key can fire showEvent
    // and so the first read.
    setVisible(allowed());
    m_invite->setEnabled(!m_busy && allowed());
    m_progress->setVisible(m_busy);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    // Cards are kept and refilled, and hidden rather than deleted while a read empties the list.
    while (m_cards.size() < m_rows.size()) {
        const qsizetype index = m_cards.size();
        // The callback holds the index, not the row, and ignores a click once the list is shorter
        // than that index.
        auto* card = new InviteCard(m_cardBox, [this, index] {
            if (index < m_rows.size())
                revoke(m_rows.at(index));
        });
        m_cardColumn->addWidget(card);
        m_cards.append(card);
    }
    // With no rows the box hides and the cards keep old contents until they are refilled.
    m_cardBox->setVisible(!m_rows.isEmpty());
    if (m_rows.isEmpty())
        return;
    // The first rows.size() cards are filled and shown and any extra ones hidden; fill skips
    // repaints for unchanged invitations.
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        auto* card = static_cast<InviteCard*>(m_cards.at(i));
        if (i < m_rows.size())
            card->fill(m_rows.at(i), m_busy);
        card->setVisible(i < m_rows.size());
    }
}
