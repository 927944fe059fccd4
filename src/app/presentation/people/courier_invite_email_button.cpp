/*
 * Sends one invitation e-mail per widget: send marks it used and sending, shows the disabled
 * "Envoi…" button and starts run, which awaits the send and turns its answer into an outcome line.
 * render is the single place that maps the used, sending and outcome fields onto the button and
 * the label, so each change of those fields is followed by a call to it.
 */
#include "presentation/people/courier_invite_email_button.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_label.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CourierInviteEmailButton::CourierInviteEmailButton(DeliveryPeople people, QString workspaceId,
                                                   QString inviteId, QWidget* parent)
    : QWidget(parent)
    , m_people(std::move(people))
    , m_workspaceId(std::move(workspaceId))
    , m_inviteId(std::move(inviteId))
    , m_button(new DeliveryButton(DeliveryButton::Variant::outlined, u"mail"_s,
                                  u"Envoyer l’invitation par e-mail"_s, this))
    , m_outcomeLabel(deliveryTextLabel(u"courier-invite-email-outcome"_s, DeliveryTextStyle::bodySmall,
                                       DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"courier-invite-email"_s);
    m_button->setObjectName(u"courier-invite-email-button"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addWidget(m_outcomeLabel);
    connect(m_button, &QPushButton::clicked, this, &CourierInviteEmailButton::send);
    render();
}

CourierInviteEmailButton::~CourierInviteEmailButton() = default;

void CourierInviteEmailButton::send() {
    if (m_used)
        return;
    // m_used is set before the send starts and never cleared, so a second click or call does
    // nothing, even after a failed send.
    m_used = true;
    m_sending = true;
    render();
    // The returned task is not kept; run guards itself against the widget being destroyed before
    // the answer arrives.
    run();
}

QCoro::Task<> CourierInviteEmailButton::run() {
    const QPointer<CourierInviteEmailButton> self(this);
    std::optional<DeliveryInvitationEmailAnswer> answer;
    try {
        QCoro::Task<DeliveryInvitationEmailAnswer> sending =
            m_people.sendInvitationEmail(m_workspaceId, m_inviteId);
        answer = co_await std::move(sending);
    } catch (...) {
        answer.reset();
    }
    if (!self)
        co_return;
    m_outcome = deliveryInvitationEmailOutcome(answer);
    m_sending = false;
    render();
}

void CourierInviteEmailButton::render() {
    m_button->setText(m_sending ? u"Envoi…"_s : u"Envoyer l’invitation par e-mail"_s);
    m_button->setEnabled(!m_used);
    m_outcomeLabel->setText(m_outcome);
    // An empty outcome hides the label, as before any answer has come.
    m_outcomeLabel->setVisible(!m_outcome.isEmpty());
}
