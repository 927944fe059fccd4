#pragma once

#include "domain/records/record.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryCourierRoster;
class DeliveryExpandableCard;
class DeliveryRolesExplainer;
class DeliveryWorkspace;
class OwnerCourierCard;
class OwnerDeliverySettingsSection;
class StaffAccessPanel;
class QVBoxLayout;

/**
 * The tab "Équipe": the courier roster for everybody; for the shop's owner (`can_assign`) his courier
 * card, the section "Superviseurs et managers" and the section "Réglages de livraison"; then the roles
 * explained. Updated in place on every notification: the sections' contents are made again only for
 * another shop (their loads then start again), each section is folded at first and its fold, like the
 * scroll position, is remembered per shop for the life of the tab. Object name "deliveryTeamPage".
 */
class DeliveryTeamPanel : public QScrollArea {
    Q_OBJECT

public:
    DeliveryTeamPanel(DeliveryWorkspace* workspace, DeliveryAvatarLoader* avatars, QWidget* parent = nullptr);
    ~DeliveryTeamPanel() override;

    // The roster is fed by the workspace body with the couriers and orders.
    DeliveryCourierRoster* roster() const { return m_roster; }
    void setScope(const std::optional<Record>& scope);

    QWidget* ownerSections() const { return m_owner; }
    OwnerCourierCard* ownerCourierCard() const { return m_courierCard; }
    DeliveryExpandableCard* staffCard() const { return m_staff.card; }
    DeliveryExpandableCard* settingsCard() const { return m_settings.card; }
    // The current shop's contents (null when the user may not assign).
    StaffAccessPanel* staffPanel() const;
    OwnerDeliverySettingsSection* settingsSection() const;
    DeliveryRolesExplainer* rolesExplainer() const { return m_explainer; }

private:
    struct Section {
        QString name; // "staff" or "settings", in the fold and content keys
        DeliveryExpandableCard* card = nullptr;
        QVBoxLayout* place = nullptr;
        QPointer<QWidget> content;
        QString contentKey;
    };

    Section makeSection(const QString& name, const QString& title, const QString& subtitle,
                        const QString& icon);
    void placeContent(Section& section, const Record& scope);
    void restoreScroll();

    QPointer<DeliveryWorkspace> m_workspace;
    DeliveryCourierRoster* m_roster;
    QWidget* m_owner;
    OwnerCourierCard* m_courierCard;
    Section m_staff;
    Section m_settings;
    DeliveryRolesExplainer* m_explainer;

    QString m_workspaceId;
    QString m_storeId;
    QString m_scrollKey;
    QHash<QString, int> m_scrollByKey;
    std::optional<int> m_pendingScroll;
    QHash<QString, bool> m_unfolded;
};
