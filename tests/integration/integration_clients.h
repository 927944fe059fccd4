#pragma once

// Backend clients of the screens' integration tests, made as the application makes them: initialised against
// the local backend, then signed in, or made as a person signs up (names, the e-mailed code, a sign-in). They
// live as long as this object; windows that use them must go first.

#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "task_runner.h"

#include <QJsonObject>
#include <QUrl>
#include <memory>
#include <vector>

class IntegrationClients {
public:
    explicit IntegrationClients(BackendFixture& backend)
        : m_backend(backend) {}

    BackendClient& fresh() {
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        m_clients.push_back(std::make_unique<BackendClient>(&m_http, options));
        BackendClient& client = *m_clients.back();
        EXPECT_TRUE(backend_test::succeeded(backend_test::run(
            client.initialize(QUrl(m_backend.url()), QString::fromUtf8(m_backend.publishableKey())))));
        return client;
    }

    // Signed in with the demo accounts' password, which the integration shops' owners share.
    BackendClient& signedIn(const QString& email) {
        BackendClient& client = fresh();
        EXPECT_FALSE(backend_test::valueOf(
                         backend_test::run(client.auth().signInWithPassword(email, m_backend.demoPassword())))
                         .accessToken.isEmpty());
        return client;
    }

    BackendClient& signedUp(const QString& email, const QString& first, const QString& last) {
        BackendClient& client = fresh();
        const QJsonObject names{{QStringLiteral("first_name"), first}, {QStringLiteral("last_name"), last}};
        backend_test::valueOf(
            backend_test::run(client.auth().signUp(email, m_backend.demoPassword(), names)));
        const std::optional<QString> code = m_backend.latestCode(email);
        EXPECT_TRUE(code);
        backend_test::valueOf(
            backend_test::run(client.auth().verifyOtp(email, code.value_or(QString()), OtpType::signup)));
        EXPECT_FALSE(backend_test::valueOf(
                         backend_test::run(client.auth().signInWithPassword(email, m_backend.demoPassword())))
                         .accessToken.isEmpty());
        return client;
    }

private:
    BackendFixture& m_backend;
    HttpClient m_http;
    std::vector<std::unique_ptr<BackendClient>> m_clients;
};
