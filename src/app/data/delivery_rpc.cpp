/*
 * Binds the rpc seam to a backend client: every call goes to schema "ardisto", with
 * kDefaultRequestTimeout when no time limit is given.
 */
#include "data/delivery_rpc.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"

#include <QPointer>

using namespace Qt::StringLiterals;

DeliveryRpc backendDeliveryRpc(BackendClient& client) {
    QPointer<BackendClient> guarded(&client);
    return [guarded](QString name, QJsonObject params,
                     std::optional<std::chrono::milliseconds> timeLimit) -> QCoro::Task<QJsonValue> {
        // A destroyed client nulls the QPointer; calling the seam then throws a cancelled
        // NetworkError.
        if (!guarded) {
            throw NetworkError(QNetworkReply::OperationCanceledError, u"backend client closed"_s);
        }
        return guarded->rpc(std::move(name), std::move(params), u"ardisto"_s,
                            timeLimit.value_or(kDefaultRequestTimeout));
    };
}
