/*
 * Shows two switches that make a handover video or photo mandatory for one workspace, backed by
 * the shared DeliveryHandover service. The first show asks the service for the policy, and each
 * click saves both values at once. Both calls go through apply, which marks the widget busy,
 * awaits the answer and, on success, copies the requirements and the can_manage flag. render
 * pushes that state onto the boxes and the error label, so it is the only place the switches
 * change on screen.
 */
#include "presentation/handover/handover_policy_switch.h"

#include "application/delivery_handover.h"
#include "presentation/controls/delivery_switch.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/theme/delivery_theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HandoverPolicySwitch::HandoverPolicySwitch(QString workspaceId, std::shared_ptr<DeliveryHandover> handover,
                                           QWidget* parent)
    : QWidget(parent)
    , m_workspaceId(std::move(workspaceId))
    , m_handover(std::move(handover))
    , m_videoBox(deliverySwitch(u"handover-policy-video"_s, u"Vidéo de remise obligatoire"_s, this))
    , m_photoBox(deliverySwitch(u"handover-policy-photo"_s, u"Photo de remise obligatoire"_s, this))
    , m_errorLabel(deliveryTextLabel(u"handover-policy-error"_s, DeliveryTextStyle::bodyMedium,
                                     DeliveryColorRole::error)) {
    setObjectName(u"handover-policy-switch"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_videoBox);
    layout->addWidget(deliverySwitchLine(
        m_videoBox,
        u"Le livreur filme la commande remise (porte ou client) avant de valider la livraison."_s));
    layout->addSpacing(10);
    layout->addWidget(m_photoBox);
    layout->addWidget(deliverySwitchLine(m_photoBox,
                                         u"Le livreur photographie la commande remise avant de valider. "
                                         u"Vidéos et photos privées, visibles par la boutique."_s));
    layout->addSpacing(6);
    layout->addWidget(m_errorLabel);

    // Clicks only: the boxes are also set from the answers, which must not save again.
    connect(m_videoBox, &QCheckBox::clicked, this,
            [this](bool checked) { save(m_requirements.photo, checked); });
    // Arguments are (photo, video): a photo click keeps the current video requirement, and the
    // video click above keeps the current photo one.
    connect(m_photoBox, &QCheckBox::clicked, this,
            [this](bool checked) { save(checked, m_requirements.video); });
    // Runs before any answer: m_busy starts true and m_mayEdit false, so both boxes show unticked
    // and disabled until showEvent's first load ends.
    render();
}

HandoverPolicySwitch::~HandoverPolicySwitch() = default;

void HandoverPolicySwitch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    // Set before loading, so hiding and showing the widget again does not reload the policy.
    m_loaded = true;
    // Without a service nothing is loaded: busy is cleared, but m_mayEdit stays false, so the
    // boxes stay off under the error.
    if (!m_handover) {
        m_busy = false;
        m_error = u"Option réservée au propriétaire."_s;
        render();
        return;
    }
    apply(m_handover->policy(m_workspaceId));
}

void HandoverPolicySwitch::save(bool photo, bool video) {
    // A refused save still renders, which puts the clicked box back to m_requirements and undoes
    // the tick Qt already drew.
    if (m_busy || !m_mayEdit || !m_handover) {
        render();
        return;
    }
    apply(m_handover->savePolicy(m_workspaceId, photo, video));
}

QCoro::Task<> HandoverPolicySwitch::apply(QCoro::Task<Record> answer) {
    // The widget may be destroyed while the call is awaited; the guard tells the coroutine not to
    // touch members after that.
    const QPointer<HandoverPolicySwitch> self(this);
    m_busy = true;
    m_error.clear();
    render();
    bool failed = false;
    Record policy;
    try {
        policy = co_await std::move(answer);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // On failure m_requirements and m_mayEdit keep their previous values, so render puts the boxes
    // back to the last known policy.
    if (failed) {
        m_error = u"Option réservée au propriétaire."_s;
    } else {
        m_requirements = readHandoverRequirements(policy);
        m_mayEdit = isTrue(policy, u"can_manage");
    }
    m_busy = false;
    render();
}

void HandoverPolicySwitch::render() {
    m_videoBox->setChecked(m_requirements.video);
    m_photoBox->setChecked(m_requirements.photo);
    // Both conditions must hold: no call running and the last answer allowed editing.
    const bool enabled = !m_busy && m_mayEdit;
    m_videoBox->setEnabled(enabled);
    m_photoBox->setEnabled(enabled);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}
