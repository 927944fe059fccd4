/*
 * Adapts HandoverVideoRepository to the DeliveryHandover interface used by the screens, which can
 * therefore be handed either this adapter or a scripted implementation. Each override forwards its
 * arguments unchanged to the repository method of the same name and returns that method's task
 * without awaiting it, so results and exceptions come straight from the repository.
 */
#include "application/delivery_handover.h"

#include "data/handover_video_repository.h"

namespace {

class RepositoryHandover final : public DeliveryHandover {
public:
    explicit RepositoryHandover(std::shared_ptr<HandoverVideoRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<Record> list(QString workspaceId, QString deliveryId) override {
        return m_repository->list(std::move(workspaceId), std::move(deliveryId));
    }
    QCoro::Task<Record> policy(QString workspaceId) override {
        return m_repository->policy(std::move(workspaceId));
    }
    QCoro::Task<HandoverRequirements> requirements(QString workspaceId) override {
        return m_repository->requirements(std::move(workspaceId));
    }
    QCoro::Task<Record> savePolicy(QString workspaceId, bool photo, bool video) override {
        return m_repository->savePolicy(std::move(workspaceId), photo, video);
    }
    QCoro::Task<void> upload(PickedHandoverVideo picked, QString deliveryId, QString workspaceId) override {
        return m_repository->upload(std::move(picked), std::move(deliveryId), std::move(workspaceId));
    }
    QCoro::Task<void> setTestimonial(QString workspaceId, QString proofId, bool consent,
                                     std::optional<QString> note) override {
        return m_repository->setTestimonial(std::move(workspaceId), std::move(proofId), consent,
                                            std::move(note));
    }
    QCoro::Task<QString> signedUrl(QString objectPath) override {
        return m_repository->signedUrl(std::move(objectPath));
    }

private:
    // Shared ownership keeps the repository alive for as long as this adapter, even after the
    // caller drops its own pointer.
    std::shared_ptr<HandoverVideoRepository> m_repository;
};

} // namespace

std::shared_ptr<DeliveryHandover>
repositoryDeliveryHandover(std::shared_ptr<HandoverVideoRepository> repository) {
    return std::make_shared<RepositoryHandover>(std::move(repository));
}
