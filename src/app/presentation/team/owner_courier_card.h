#pragma once

#include "domain/records/record.h"
#include "presentation/controls/theme_card.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class DeliveryButton;
class DeliveryWorkspace;
class QLabel;

/** "Mon profil livreur": the owner enrols his own account as a courier of the shop, after a confirmation
 *  asked through the owner settings dialogs. Active once enrolled here or when the scope lets him work as a
 *  courier; on success the controller is invalidated so that the courier actions appear at once. A change of
 *  shop forgets the enrolment, the message and any call in flight. Object name "ownerCourierCard". */
class OwnerCourierCard : public ThemeCard {
    Q_OBJECT

public:
    explicit OwnerCourierCard(DeliveryWorkspace* workspace, QWidget* parent = nullptr);
    ~OwnerCourierCard() override;

    void setScope(const std::optional<Record>& scope);

    bool isActive() const;
    bool isBusy() const { return m_busy; }
    QString subtitle() const;
    DeliveryButton* activateButton() const { return m_activate; }

    // Asks, then enrols; does nothing while busy or when the answer is not "Activer mon profil livreur".
    QCoro::Task<> activate();

private:
    void render();

    QPointer<DeliveryWorkspace> m_workspace;
    std::optional<Record> m_scope;
    QString m_key;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_enrolled = false;
    QString m_message;
    QLabel* m_activeIcon;
    QLabel* m_inactiveIcon;
    QLabel* m_subtitle;
    DeliveryButton* m_activate;
};
