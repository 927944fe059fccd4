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

    QCoro::Task<HttpResponse> handle(HttpRequest request, QString endpoint);

private:
    QCoro::Task<HttpResponse> token(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> passwordGrant(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> refreshGrant(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> signup(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> otp(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> verify(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> recover(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> resend(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> user(const HttpRequest& request, const QJsonObject& body, bool update);
    QCoro::Task<HttpResponse> logout(const HttpRequest& request);

    // Creates a session for the user inside the transaction and answers it; commits on success.
    QCoro::Task<HttpResponse> issueSession(const HttpRequest& request, DbTransaction& transaction,
                                           const QString& userId, const QString& method);
    // The common end of the handlers that answer with the user: reads the user's record inside the
    // transaction and commits. Gives the record as JSON text, or, after rolling back, the answer to send:
    // `missing` when the user does not exist, the database's error otherwise.
    QCoro::Task<std::variant<QByteArray, HttpResponse>> commitWithUser(const HttpRequest& request,
                                                                       DbTransaction& transaction,
                                                                       QString userId, HttpResponse missing);
    HttpResponse sessionResponse(const QJsonObject& user, const QString& sessionId,
                                 const QString& refreshToken, const QString& method) const;

    // The signed-in user of a request, or the refusal to answer.
    std::variant<Caller, HttpResponse> requireUser(const HttpRequest& request) const;

    HttpResponse error(const HttpRequest& request, int status, const QString& code, const QString& message,
                       const QJsonObject& extra = {}) const;
    HttpResponse databaseError(const HttpRequest& request, const PgResult& result) const;
    HttpResponse emailRateLimited(const HttpRequest& request) const;
    HttpResponse unexpectedFailure(const HttpRequest& request) const;
    QCoro::Task<DbTransaction> serviceTransaction();

    GatewayContext& m_context;
};
