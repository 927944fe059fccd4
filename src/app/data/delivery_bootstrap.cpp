/*
 * Runs one startup attempt as a coroutine: a GET of the runtime configuration with a time limit
 * and a body cap, acceptance of its status and body, then initialisation of the backend client
 * with the accepted URL and key. Every exception is caught and translated by failureOf into a
 * startup failure kind; an empty failure pointer means success.
 */
#include "data/delivery_bootstrap.h"

#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "backend/secret_store.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using Kind = DeliveryStartupFailure::Kind;

namespace {

// Catch clauses are tried in order, so a more specific error type must stay above any type it
// derives from; anything unrecognised falls to other.
DeliveryStartupFailurePtr failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return deliveryStartupFailure(Kind::timeout);
    } catch (const BodyTooLargeError&) {
        return deliveryStartupFailure(Kind::format, u"runtime_config_too_large"_s);
    } catch (const TransportError&) {
        return deliveryStartupFailure(Kind::networkClient);
    } catch (const SecretStoreError&) {
        return deliveryStartupFailure(Kind::platformStorage);
    } catch (...) {
        return deliveryStartupFailure(Kind::other);
    }
}

} // namespace

DeliveryBootstrap::DeliveryBootstrap(QString backendBaseUrl, HttpClient& http,
                                     DeliveryClientInitializer& client, std::chrono::milliseconds timeLimit,
                                     QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(backendBaseUrl))
    , m_http(http)
    , m_client(client)
    , m_timeLimit(timeLimit) {}

QUrl DeliveryBootstrap::configurationUrl() const {
    return QUrl(m_baseUrl + u"/functions/v1/zennara-runtime-config"_s);
}

QCoro::Task<DeliveryStartupFailurePtr> DeliveryBootstrap::initialize() {
    // Guards against the bootstrap being destroyed during a suspension: members such as m_baseUrl
    // and m_client are read only after self has been checked.
    QPointer self(this);
    std::exception_ptr error;
    HttpResponse response;
    try {
        response = co_await m_http.get(configurationUrl(), m_timeLimit, maximumBodyBytes);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return deliveryStartupFailure(Kind::other);
    if (error)
        co_return failureOf(error);

    auto accepted = DeliveryConfiguration::accept(response.status, response.body, m_baseUrl);
    // A refused configuration ends the attempt here, before the client is touched.
    if (auto* failure = std::get_if<DeliveryStartupFailurePtr>(&accepted))
        co_return *failure;
    const DeliveryConfiguration& configuration = std::get<DeliveryConfiguration>(accepted);

    try {
        co_await m_client.initialize(QUrl(configuration.url), configuration.key);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return deliveryStartupFailure(Kind::other);
    if (error)
        co_return failureOf(error);
    co_return DeliveryStartupFailurePtr();
}
