#pragma once

#include "application/delivery_people.h"
#include "domain/records/record.h"
#include "domain/team/delivery_team_setup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class BackendClient;
class DeliveryAvatarLoader;
class DeliveryController;
class DeliveryHandover;
class DeliveryInvitationJoin;
class DeliveryInvitationReader;
class DeliveryInvitationSender;
class DeliveryMapServices;
class DeliverySettingsRepository;
class DeliveryStaffRepository;
class DeliveryRepository;
class DeliverySignals;
class PreferenceStore;

/**
 * The delivery workspace of one signed-in user: its controller, the realtime signals that keep the
 * controller's shop fresh, and the session it runs in. The module builds one per signed-in user and
 * invoice link and hands it to the delivery page, which shows it; screens reach the backend only
 * through it.
 *
 * start() starts the controller and keeps the signals bound to its current shop. Destruction closes the
 * signals and disposes of the controller first, so that no work in flight touches anything afterwards.
 */
class DeliveryWorkspace : public QObject {
    Q_OBJECT
public:
    struct Link {
        std::optional<QString> workspaceId;
        std::optional<QString> storeId;
        std::optional<QString> invoiceNumber;
    };

    // backend: session and realtime notices; the reads and writes go through it too unless a
    // repository is given. preferences: the pending operation and the scope memory; none keeps them in
    // memory only.
    DeliveryWorkspace(BackendClient* backend, std::shared_ptr<PreferenceStore> preferences, QString userId,
                      Link link, std::shared_ptr<DeliveryRepository> repository = {},
                      QObject* parent = nullptr);
    ~DeliveryWorkspace() override;

    DeliveryController* controller() const { return m_controller; }
    DeliverySignals* realtimeSignals() const { return m_signals; }
    const Link& link() const { return m_link; }
    const QString& userId() const { return m_userId; }

    void start();
    // The orders tab's layout, remembered per user under "trevando.list." + user id: compact rows
    // (true, also when nothing is stored) or detailed cards.
    bool compactLayout() const;
    // Stores the choice; false when the store refused it (the choice still holds for this session).
    bool setCompactLayout(bool compact);
    // The invoices of the scope's shop that wait to become orders (managers only), within the controller's
    // read time limit. Fails as the read fails; the call does not depend on the workspace once started.
    QCoro::Task<Records> pendingInvoices(Record scope) const;
    // The couriers an order of the scope's shop may be assigned to, within the controller's read time limit.
    QCoro::Task<Records> courierRoster(Record scope) const;
    // The handover proofs of the user's orders (none without a backend until a test sets one).
    std::shared_ptr<DeliveryHandover> handover() const { return m_handover; }
    void setHandover(std::shared_ptr<DeliveryHandover> handover) { m_handover = std::move(handover); }
    // The map's outside services (address search, tiles, links), made on first use from the build's hosts
    // unless set before (tests point them at local servers).
    std::shared_ptr<DeliveryMapServices> mapServices();
    void setMapServices(std::shared_ptr<DeliveryMapServices> services);
    // The balance's reads: the shop's exchange rates, then the dashboard rows of a period (days as
    // yyyy-MM-dd, none for the whole history) and a courier (none: all). Fail as the reads fail.
    QCoro::Task<Record> summaryRates(Record scope) const;
    QCoro::Task<Record> dashboard(Record scope, std::optional<QString> courier,
                                  std::optional<QString> firstDay, std::optional<QString> lastDay) const;
    // The display currency of the balance, remembered per workspace under
    // "trevando.summary.currency.v1." + workspace id; none when nothing (readable) is stored.
    std::optional<QString> summaryCurrency(const QString& workspaceId) const;
    // False when the store refused it.
    bool setSummaryCurrency(const QString& workspaceId, const QString& code);
    // The staff members of the scope's shop (trevando_staff_list_v1).
    QCoro::Task<Records> staffMembers(Record scope) const;
    DeliveryStaffRepository* staff() const { return m_staff.get(); }
    // Replaces the staff repository (tests script it).
    void setStaffRepository(std::shared_ptr<DeliveryStaffRepository> staff);
    // The owner's delivery settings of the scope's shop: read them; save the chosen terms with the
    // admission flag and the revision read (-1: none); create new terms (their id); enrol the owner's own
    // profile as a courier of the shop. Fail as the calls fail; none depends on the workspace once started.
    QCoro::Task<DeliverySetup> deliverySetup(Record scope) const;
    QCoro::Task<> saveDeliverySetup(Record scope, QString rateId, bool admission, qint64 revision) const;
    QCoro::Task<QString> createDeliveryTerms(Record scope, DeliveryTermsRequest terms) const;
    QCoro::Task<> enrolOwnerAsCourier(Record scope) const;
    // Replaces the settings repository (tests script it).
    void setSettingsRepository(std::shared_ptr<DeliverySettingsRepository> settings);
    // Creating invitations and e-mailing them (none without a backend until a test sets one).
    void setInvitationSender(std::shared_ptr<DeliveryInvitationSender> sender);
    // The staff access, staff invitations and invitation creation of the people screens.
    DeliveryPeople people() const { return DeliveryPeople(m_staff, m_invitationSender); }
    // The courier pictures of this workspace, cached for its life.
    DeliveryAvatarLoader* avatars() const { return m_avatars; }
    // The signed-in user's e-mail, when the session knows it.
    std::optional<QString> userEmail() const;
    // Ends the session; the session gate then replaces the workspace.
    void signOut();
    // The joining page's state for an invitation token, its names prefilled from the signed-in user's
    // profile ("first_name", "last_name"); the caller owns it. Its calls do not depend on the workspace.
    DeliveryInvitationJoin* joinInvitation(const QString& token) const;
    // Replaces the invitation calls (tests script them).
    void setInvitationReader(std::shared_ptr<DeliveryInvitationReader> reader);

private:
    BackendClient* m_backend;
    std::shared_ptr<PreferenceStore> m_preferences;
    QString m_userId;
    Link m_link;
    std::shared_ptr<DeliveryRepository> m_repository;
    std::shared_ptr<DeliveryHandover> m_handover;
    DeliveryController* m_controller;
    DeliverySignals* m_signals;
    std::shared_ptr<DeliveryMapServices> m_mapServices;
    std::shared_ptr<DeliveryStaffRepository> m_staff;
    std::shared_ptr<DeliverySettingsRepository> m_settings;
    std::shared_ptr<DeliveryInvitationReader> m_invitations;
    std::shared_ptr<DeliveryInvitationSender> m_invitationSender;
    DeliveryAvatarLoader* m_avatars;
};
