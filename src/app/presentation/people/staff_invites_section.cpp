#include "presentation/people/staff_invites_section.h"

#include "application/delivery_workspace.h"
#include "domain/people/delivery_staff_access.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/show_owner_settings_dialog.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/people_controls.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString unreadable = u"Invitations de supervision inaccessibles. Vérifiez vos droits."_s;
const QString revokeUnconfirmed = u"Révocation non confirmée. Vérifiez le statut après actualisation."_s;

// One invitation: a mail icon, the address, role · status, and for a waiting one the revoke button.
class InviteCard final : public QWidget {
public:
    explicit InviteCard(QWidget* parent)
        : QWidget(parent) {
        setObjectName(u"staff-invite-card"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        row->addWidget(MaterialIcon::label(u"mail_outline"_s, 22, DeliveryColorRole::onSurfaceVariant, this),
                       0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        email = deliveryTextLabel(u"staff-invite-email"_s, DeliveryTextStyle::titleSmall,
                                  DeliveryColorRole::onSurface);
        line = deliveryTextLabel(u"staff-invite-line"_s, DeliveryTextStyle::bodySmall,
                                 DeliveryColorRole::onSurfaceVariant);
        texts->addWidget(email);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        revoke = new QToolButton(this);
        revoke->setObjectName(u"staff-invite-revoke"_s);
        revoke->setIcon(MaterialIcon::icon(u"block"_s, DeliveryColorRole::error));
        revoke->setIconSize(QSize(22, 22));
        revoke->setAutoRaise(true);
        revoke->setCursor(Qt::PointingHandCursor);
        revoke->setToolTip(u"Révoquer cette invitation"_s);
        revoke->setAccessibleName(u"Révoquer cette invitation"_s);
        row->addWidget(revoke, 0, Qt::AlignVCenter);
    }

    void fill(const Record& invitation, bool busy) {
        const QJsonValue address = invitation.value(u"email");
        email->setText(address.isString() ? address.toString() : u"Invitation"_s);
        line->setText(deliveryStaffInvitationLine(invitation));
        revoke->setVisible(deliveryStaffInvitationRevocable(invitation));
        revoke->setEnabled(!busy);
    }

    QLabel* email;
    QLabel* line;
    QToolButton* revoke;
};

} // namespace

StaffRevokeDialog::StaffRevokeDialog(const QString& storeName, QWidget* parent)
    : DeliveryDialogOf<bool>(parent) {
    setObjectName(u"staff-revoke-dialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(u"Révoquer cette invitation ?"_s, this);
    title->setObjectName(u"dialogTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::titleLarge);
    layout->addWidget(title);
    m_text = deliveryTextLabel(u"staff-revoke-text"_s, DeliveryTextStyle::bodyMedium,
                               DeliveryColorRole::onSurfaceVariant,
                               u"Le lien ne permettra plus de rejoindre "_s + storeName +
                                   u". L’accès d’un membre déjà actif se retire séparément."_s);
    layout->addWidget(m_text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s, this);
    m_cancel->setObjectName(u"staff-revoke-cancel"_s);
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    m_revoke = new DeliveryButton(DeliveryButton::Variant::filled, u"Révoquer"_s, this);
    m_revoke->setObjectName(u"staff-revoke-confirm"_s);
    connect(m_revoke, &QPushButton::clicked, this, [this] { done(true); });
    actions->addWidget(m_cancel);
    actions->addWidget(m_revoke);
    layout->addLayout(actions);
}

StaffRevokeDialog::~StaffRevokeDialog() = default;

QString StaffRevokeDialog::text() const {
    return m_text->text();
}

QSize StaffRevokeDialog::sizeHint() const {
    return {440, layout()->heightForWidth(440)};
}

StaffInvitesSection::StaffInvitesSection(DeliveryWorkspace* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_people(workspace ? workspace->people() : DeliveryPeople()) {
    setObjectName(u"staff-invites-section"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(peopleDivider(this));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(deliveryTextLabel(u"staff-invites-title"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface, u"Invitations Manager / Superviseur"_s),
                      1);
    m_invite =
        new DeliveryButton(DeliveryButton::Variant::tonal, u"person_add"_s, u"Inviter un membre"_s, this);
    m_invite->setObjectName(u"staff-invite-button"_s);
    connect(m_invite, &QPushButton::clicked, this, [this] { invite(); });
    header->addWidget(m_invite);
    column->addLayout(header);
    m_progress = new DeliveryProgressLine(this);
    column->addWidget(m_progress);
    m_messageLabel = deliveryTextLabel(u"staff-invites-message"_s, DeliveryTextStyle::bodyMedium,
                                       DeliveryColorRole::error);
    column->addWidget(m_messageLabel);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(0);
    column->addLayout(m_cardColumn);
    render();
}

StaffInvitesSection::~StaffInvitesSection() = default;

void StaffInvitesSection::setScope(const Record& scope) {
    m_scope = scope;
    DeliveryInvitationScopeKey key = deliveryInvitationScopeKey(scope);
    if (key == m_key) {
        render();
        return;
    }
    m_key = std::move(key);
    ++m_generation;
    m_rows.clear();
    m_message.reset();
    m_busy = false;
    render();
    if (m_started && allowed())
        load();
}

void StaffInvitesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started || !allowed())
        return;
    m_started = true;
    load();
}

QCoro::Task<> StaffInvitesSection::load() {
    if (m_busy || !allowed())
        co_return;
    m_started = true;
    const QPointer<StaffInvitesSection> self(this);
    const int generation = m_generation;
    m_busy = true;
    m_message.reset();
    render();
    std::optional<Records> rows;
    try {
        QCoro::Task<Records> reading = m_people.invitations(m_scope);
        rows = co_await std::move(reading);
    } catch (...) {
        rows.reset();
    }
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
    const Record scope = m_scope;
    std::optional<bool> confirmed;
    try {
        auto* dialog = new StaffRevokeDialog(textOf(scope, u"store_name"));
        QCoro::Task<std::optional<bool>> showing = showOwnerSettingsDialog(this, dialog);
        confirmed = co_await std::move(showing);
    } catch (...) {
        co_return;
    }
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
    m_busy = false;
    co_await load();
    if (!self || generation != m_generation || !failure)
        co_return;
    m_message = failure;
    render();
}

QList<QWidget*> StaffInvitesSection::cards() const {
    return m_cards;
}

QToolButton* StaffInvitesSection::revokeButton(qsizetype index) const {
    if (index < 0 || index >= m_cards.size())
        return nullptr;
    auto* card = static_cast<InviteCard*>(m_cards.at(index));
    return card->revoke->isVisibleTo(card) ? card->revoke : nullptr;
}

void StaffInvitesSection::render() {
    setVisible(allowed());
    m_invite->setEnabled(!m_busy && allowed());
    m_progress->setVisible(m_busy);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    // Cards are kept and refilled: a reload must not rebuild hundreds of widgets.
    while (m_cards.size() > m_rows.size())
        delete m_cards.takeLast();
    while (m_cards.size() < m_rows.size()) {
        auto* card = new InviteCard(this);
        const qsizetype index = m_cards.size();
        connect(card->revoke, &QToolButton::clicked, this, [this, index] {
            if (index < m_rows.size())
                revoke(m_rows.at(index));
        });
        m_cardColumn->addWidget(card);
        m_cards.append(card);
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<InviteCard*>(m_cards.at(i))->fill(m_rows.at(i), m_busy);
}
