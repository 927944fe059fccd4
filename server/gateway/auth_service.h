#pragma once

#include "gateway_context.h"

#include <QJsonObject>
#include <variant>

// /auth/v1/*: password and one-time-code sign-in, sign-up, recovery, the user, sign-out and token refresh.
// The state (accounts, sessions, codes, limits) lives in the database's auth schema; this class speaks the
// wire format and issues the access tokens.
class AuthService {
public:
    explicit AuthService(GatewayContext& context);

    QCoro::Task<GatewayResponse> handle(GatewayRequest request, QString endpoint);

private:
    QCoro::Task<GatewayResponse> token(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> passwordGrant(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> refreshGrant(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> signup(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> otp(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> verify(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> recover(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> resend(const GatewayRequest& request, const QJsonObject& body);
    QCoro::Task<GatewayResponse> user(const GatewayRequest& request, const QJsonObject& body, bool update);
    QCoro::Task<GatewayResponse> logout(const GatewayRequest& request);

    // Creates a session for the user inside the transaction and answers it; commits on success.
    QCoro::Task<GatewayResponse> issueSession(const GatewayRequest& request, DbTransaction& transaction,
                                              const QString& userId, const QString& method);
    // The common end of the handlers that answer with the user: reads the user's record inside the
    // transaction and commits. Gives the record as JSON text, or, after rolling back, the answer to send:
    // `missing` when the user does not exist, the database's error otherwise.
    QCoro::Task<std::variant<QByteArray, GatewayResponse>> commitWithUser(const GatewayRequest& request,
                                                                          DbTransaction& transaction,
                                                                          QString userId,
                                                                          GatewayResponse missing);
    GatewayResponse sessionResponse(const QJsonObject& user, const QString& sessionId,
                                    const QString& refreshToken, const QString& method) const;

    // The signed-in user of a request, or the refusal to answer.
    std::variant<Caller, GatewayResponse> requireUser(const GatewayRequest& request) const;

    GatewayResponse error(const GatewayRequest& request, int status, const QString& code,
                          const QString& message, const QJsonObject& extra = {}) const;
    GatewayResponse databaseError(const GatewayRequest& request, const PgResult& result) const;
    GatewayResponse emailRateLimited(const GatewayRequest& request) const;
    GatewayResponse unexpectedFailure(const GatewayRequest& request) const;
    QCoro::Task<DbTransaction> serviceTransaction();

    GatewayContext& m_context;
};
