/*
 * Assembles one user's delivery workspace from a backend client. It holds a repository, a
 * controller given the user and the invoice link, realtime signals that invalidate the controller,
 * and the staff, settings, invitation and avatar services that need the backend. Most read methods
 * hand back the repository's or a service's task directly. Preferences hold the per-user layout
 * choice and the per-workspace currency. The constructor rebinds the signals to the controller's
 * scope on each change, and the destructor undoes this in order: disconnect, close the signals,
 * dispose of the controller.
 */
#include "application/delivery_workspace.h"

#include "application/delivery_avatar_loader.h"
#include "application/delivery_controller.h"
#include "application/delivery_handover.h"
#include "application/delivery_invitation_join.h"
#include "application/delivery_map_services.h"
#include "backend/backend_client.h"
#include "build_settings.h"
#include "data/delivery_invitation_reader.h"
#include "data/delivery_invitation_sender.h"
#include "data/delivery_repository.h"
#include "data/delivery_settings_repository.h"
#include "data/delivery_signals.h"
#include "data/delivery_staff_repository.h"
#include "data/handover_video_repository.h"
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/balance/delivery_balance.h"

#include <QPointer>
#include <QUrl>
#include <stdexcept>

namespace {
// Plain http pictures are fetched only from the local backend, in a build made for one.
std::optional<QString> localAvatarHost() {
    // Example: an http backend on host localhost gives "localhost"; an https one, or an http one
    // on any other host, gives none.
    const QUrl backend(QString::fromUtf8(TREVANDO_BACKEND_URL));
    const QString host = backend.host();
    if (backend.scheme() == u"http" && (host == u"127.0.0.1" || host == u"localhost" || host == u"::1"))
        return host;
    return std::nullopt;
}

// The co_return makes this a coroutine, so the logic_error is held in the task and surfaces when
// the staff read is awaited, not when staffMembers() is called.
QCoro::Task<Records> noStaff() {
    throw std::logic_error("no staff repository");
    co_return Records();
}

// Unlike noStaff(), this throws at the call itself, since the settings methods that use it are not
// coroutines.
void requireSettings(const std::shared_ptr<DeliverySettingsRepository>& settings) {
    if (!settings)
        throw std::logic_error("no settings repository");
}
} // namespace

DeliveryWorkspace::DeliveryWorkspace(BackendClient* backend, std::shared_ptr<PreferenceStore> preferences,
                                     QString userId, Link link,
                                     std::shared_ptr<DeliveryRepository> repository, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_userId(std::move(userId))
    , m_link(std::move(link)) {
    // The same store serves the controller's two stores and the layout and currency choices below.
    if (!preferences)
        preferences = std::make_shared<MemoryPreferenceStore>();
    m_preferences = preferences;
    // A given repository wins; otherwise one over the backend is made, and the assertion expects
    // one of the two.
    if (!repository && m_backend)
        repository = std::make_shared<DeliveryRepository>(*m_backend);
    Q_ASSERT(repository);
    m_repository = repository;
    if (m_backend)
        m_handover =
            repositoryDeliveryHandover(std::make_shared<HandoverVideoRepository>(*m_backend, m_userId));
    // The repository is shared between the controller and m_repository, which the direct reads
    // below use.
    m_controller = new DeliveryController(std::move(repository),
                                          std::make_shared<SharedPendingMutationStore>(preferences, m_userId),
                                          std::make_shared<SharedDeliveryScopeMemory>(preferences, m_userId),
                                          m_link.workspaceId, m_link.storeId, m_link.invoiceNumber, this);
    // Realtime is reached only on an initialized backend; otherwise the signals get a null client.
    RealtimeClient* realtime = m_backend && m_backend->isInitialized() ? &m_backend->realtime() : nullptr;
    m_signals = new DeliverySignals(
        realtime,
        [controller = QPointer(m_controller)] {
            if (controller)
                controller->invalidate();
        },
        this);
    // These four services exist only with a backend; without them, and until tests set them, the
    // staff read fails and the settings calls throw.
    if (m_backend) {
        m_staff = std::make_shared<DeliveryStaffRepository>(backendDeliveryRpc(*m_backend));
        m_settings = std::make_shared<DeliverySettingsRepository>(backendDeliveryRpc(*m_backend));
        m_invitations = std::make_shared<DeliveryInvitationReader>(backendDeliveryRpc(*m_backend));
        m_invitationSender = std::make_shared<DeliveryInvitationSender>(
            backendDeliveryRpc(*m_backend), backendDeliveryFunctionCall(*m_backend));
    }
    // Without a backend the loader gets no HTTP client.
    m_avatars = new DeliveryAvatarLoader(m_backend ? m_backend->http() : nullptr, localAvatarHost(), this);
    // The signals follow the shop the controller is on.
    connect(m_controller, &DeliveryController::changed, this,
            [this] { m_signals->bind(m_controller->state().scope); });
}

DeliveryWorkspace::~DeliveryWorkspace() {
    // Disconnecting first keeps anything the controller emits while being disposed from rebinding
    // the closed signals. Closing the signals before dispose stops realtime notices from
    // invalidating a controller being torn down.
    disconnect(m_controller, nullptr, this, nullptr);
    m_signals->close();
    m_controller->dispose();
}

void DeliveryWorkspace::start() {
    // Not awaited: the first refresh shows up through the controller's changed().
    m_controller->start();
}

QCoro::Task<Records> DeliveryWorkspace::pendingInvoices(Record scope) const {
    return m_repository->pendingDestinations(std::move(scope), DeliveryController::readTimeLimit);
}

QCoro::Task<Records> DeliveryWorkspace::courierRoster(Record scope) const {
    return m_repository->courierRoster(std::move(scope), DeliveryController::readTimeLimit);
}

std::shared_ptr<DeliveryMapServices> DeliveryWorkspace::mapServices() {
    // Later calls return the same object until setMapServices() replaces it.
    if (!m_mapServices)
        m_mapServices = std::make_shared<DeliveryMapServices>(DeliveryMapHosts::fromBuild());
    return m_mapServices;
}

void DeliveryWorkspace::setMapServices(std::shared_ptr<DeliveryMapServices> services) {
    m_mapServices = std::move(services);
}

QCoro::Task<Record> DeliveryWorkspace::summaryRates(Record scope) const {
    return m_repository->summaryCurrency(std::move(scope));
}

QCoro::Task<Record> DeliveryWorkspace::dashboard(Record scope, std::optional<QString> courier,
                                                 std::optional<QString> firstDay,
                                                 std::optional<QString> lastDay) const {
    return m_repository->dashboard(std::move(scope), std::move(courier), std::move(firstDay),
                                   std::move(lastDay));
}

std::optional<QString> DeliveryWorkspace::summaryCurrency(const QString& workspaceId) const {
    return m_preferences->text(deliverySummaryCurrencyKey(workspaceId));
}

bool DeliveryWorkspace::setSummaryCurrency(const QString& workspaceId, const QString& code) {
    return m_preferences->setText(deliverySummaryCurrencyKey(workspaceId), code);
}

QCoro::Task<Records> DeliveryWorkspace::staffMembers(Record scope) const {
    if (!m_staff)
        return noStaff();
    return m_staff->members(std::move(scope));
}

void DeliveryWorkspace::setStaffRepository(std::shared_ptr<DeliveryStaffRepository> staff) {
    m_staff = std::move(staff);
}

QCoro::Task<DeliverySetup> DeliveryWorkspace::deliverySetup(Record scope) const {
    requireSettings(m_settings);
    return m_settings->setup(std::move(scope));
}

QCoro::Task<> DeliveryWorkspace::saveDeliverySetup(Record scope, QString rateId, bool admission,
                                                   qint64 revision) const {
    requireSettings(m_settings);
    return m_settings->saveSetup(std::move(scope), std::move(rateId), admission, revision);
}

QCoro::Task<QString> DeliveryWorkspace::createDeliveryTerms(Record scope, DeliveryTermsRequest terms) const {
    requireSettings(m_settings);
    return m_settings->createTerms(std::move(scope), std::move(terms));
}

QCoro::Task<> DeliveryWorkspace::enrolOwnerAsCourier(Record scope) const {
    requireSettings(m_settings);
    return m_settings->enrolOwnerAsCourier(std::move(scope));
}

void DeliveryWorkspace::setSettingsRepository(std::shared_ptr<DeliverySettingsRepository> settings) {
    m_settings = std::move(settings);
}

void DeliveryWorkspace::setInvitationSender(std::shared_ptr<DeliveryInvitationSender> sender) {
    m_invitationSender = std::move(sender);
}

std::optional<QString> DeliveryWorkspace::userEmail() const {
    // None also on an uninitialized backend, since auth() is only read from an initialized one.
    if (!m_backend || !m_backend->isInitialized())
        return std::nullopt;
    if (const std::optional<AuthUser> user = m_backend->auth().currentUser())
        return user->email;
    return std::nullopt;
}

void DeliveryWorkspace::signOut() {
    // Without an initialized backend nothing happens and the session is untouched.
    if (!m_backend || !m_backend->isInitialized())
        return;
    // The session is forgotten at once; the gate replaces the workspace's page on a later turn.
    m_backend->auth().signOut();
}

DeliveryInvitationJoin* DeliveryWorkspace::joinInvitation(const QString& token) const {
    QJsonObject profile;
    // With no backend or no signed-in user, the profile stays empty and both names are read from
    // an empty object.
    if (m_backend && m_backend->isInitialized()) {
        if (const std::optional<AuthUser> user = m_backend->auth().currentUser())
            profile = user->userMetadata;
    }
    return new DeliveryInvitationJoin(m_invitations, token, textOf(profile, u"first_name"),
                                      textOf(profile, u"last_name"));
}

void DeliveryWorkspace::setInvitationReader(std::shared_ptr<DeliveryInvitationReader> reader) {
    m_invitations = std::move(reader);
}

namespace {
// Example: user id "u1" gives the key "trevando.list.u1".
QString layoutKey(const QString& userId) {
    return QStringLiteral("trevando.list.") + userId;
}
} // namespace

bool DeliveryWorkspace::compactLayout() const {
    return m_preferences->flag(layoutKey(m_userId)).value_or(true);
}

bool DeliveryWorkspace::setCompactLayout(bool compact) {
    return m_preferences->setFlag(layoutKey(m_userId), compact);
}
