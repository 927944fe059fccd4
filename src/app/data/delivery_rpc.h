#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class BackendClient;

// One call of a database function of the schema "ardisto": name, named parameters and the time
// limit of the call (none: the backend client's own default). It completes with the function's JSON
// value or throws the backend client's failures (BackendError, TimeoutError, NetworkError...).
// The repository's only seam: production binds it to the backend client, tests script it.
using DeliveryRpc = std::function<QCoro::Task<QJsonValue>(
    QString name, QJsonObject params, std::optional<std::chrono::milliseconds> timeLimit)>;

// Calls through the backend client, which must outlive every call made; once it is gone a call
// fails with a NetworkError.
DeliveryRpc backendDeliveryRpc(BackendClient& client);
