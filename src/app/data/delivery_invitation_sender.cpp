/*
 * Builds the parameters of the courier invitation rpc and of the invitation e-mail edge function,
 * and runs each through a free coroutine that receives copies of the injected callables.
 * backendDeliveryFunctionCall adapts a backend client into such a callable, holding it by QPointer
 * so that a call made after the client is gone fails with a network error instead of touching it.
 */
#include "data/delivery_invitation_sender.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "domain/records/format_error.h"

#include <QPointer>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The edge function's time limit: the platform's default for one request.
QCoro::Task<DeliveryInvitationEmailAnswer> invoke(QPointer<BackendClient> client, QString name,
                                                  QJsonObject body) {
    // Checked before the call starts; once invoke() has been issued the client is not used again.
    if (!client)
        throw NetworkError(QNetworkReply::OperationCanceledError, u"backend client closed"_s);
    QCoro::Task<FunctionResponse> calling = client->functions().invoke(std::move(name), std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    co_return DeliveryInvitationEmailAnswer{.status = response.status, .body = response.data};
}

QCoro::Task<Record> createCourier(DeliveryRpc rpc, QJsonObject params) {
    // The protected default constructor leaves both callables empty, so a subclass that does not
    // override a method reaches these logic errors instead of calling an empty function.
    if (!rpc)
        throw std::logic_error("invitation sender without rpc");
    const QString function = u"trevando_invite_create_v2"_s;
    const QJsonValue value = co_await rpc(function, params, std::nullopt);
    if (!value.isObject())
        throw TypeError(u"Objet attendu : "_s + function);
    co_return value.toObject();
}

QCoro::Task<DeliveryInvitationEmailAnswer> sendEmail(DeliveryFunctionCall functions, QJsonObject body) {
    if (!functions)
        throw std::logic_error("invitation sender without edge functions");
    // The answer is returned whatever its status; only a missing answer throws, as the callable
    // does.
    DeliveryInvitationEmailAnswer answer = co_await functions(u"pendrix-limited-invitation"_s, body);
    co_return answer;
}

} // namespace

DeliveryFunctionCall backendDeliveryFunctionCall(BackendClient& client) {
    QPointer<BackendClient> guarded(&client);
    return [guarded](QString name, QJsonObject body) {
        return invoke(guarded, std::move(name), std::move(body));
    };
}

DeliveryInvitationSender::DeliveryInvitationSender(DeliveryRpc rpc, DeliveryFunctionCall functions)
    : m_rpc(std::move(rpc))
    , m_functions(std::move(functions)) {}

QCoro::Task<Record> DeliveryInvitationSender::createCourierInvitation(Record scope, QString email) {
    // The scope's workspace_id and store_id go under the short keys w and s, as in the
    // repository's scope parameters.
    return createCourier(m_rpc, QJsonObject{{u"w"_s, scope.value(u"workspace_id")},
                                            {u"s"_s, scope.value(u"store_id")},
                                            {u"email"_s, email}});
}

QCoro::Task<DeliveryInvitationEmailAnswer>
DeliveryInvitationSender::sendInvitationEmail(QString workspaceId, QString inviteId, QString sendId) {
    return sendEmail(m_functions, QJsonObject{{u"workspace_id"_s, workspaceId},
                                              {u"kind"_s, u"invite"_s},
                                              {u"entity_id"_s, inviteId},
                                              {u"send_id"_s, sendId},
                                              {u"purpose"_s, u"invitation"_s}});
}
