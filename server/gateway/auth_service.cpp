/*
 * Serves the gateway's auth endpoints. handle() answers health and settings directly, parses the
 * JSON body once, and dispatches by endpoint name and HTTP method to one handler per flow:
 * password and refresh grants, sign-up, one-time codes, verification, recovery, resend, the
 * current user and logout. Each database flow opens a service-role transaction through
 * serviceTransaction(), calls auth.* SQL functions, and ends the transaction with commit or
 * rollback. Flows that return a user finish in commitWithUser, which reads the user JSON inside
 * the same transaction and then commits; issueSession adds a session row and sessionResponse signs
 * an access token from that JSON. Most refusals go through error(), which picks the body shape
 * from the API-version header.
 */
#include "auth_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <variant>

namespace {

// Claims JSON handed to DbTransaction::begin and DbTransaction::run together with DbRole::Service,
// so every database call in this file runs under the service role.
constexpr auto kServiceClaims = R"({"role":"service_role"})";
// Shared by signup and the password change in user(). The length is counted in QString units, so
// "abc12" (5) is refused with 422 weak_password and "abc123" passes.
constexpr int kMinimumPasswordLength = 6;

QString normalizedEmail(const QJsonObject& body) {
    return body.value(QLatin1String("email")).toString().trimmed().toLower();
}

bool validEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

// Lenient parse used on user JSON read from the database: invalid text or a non-object document
// gives an empty QJsonObject rather than an error.
QJsonObject parseObject(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// UTC timestamp whose milliseconds are followed by a literal "000", so 123 ms prints as
// ".123000Z". Used only for the decoy sign-up answer.
QString isoNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

} // namespace

// Holds a reference to the shared context, so the context must outlive the service.
AuthService::AuthService(GatewayContext& context)
    : m_context(context) {}

// Opens a fresh transaction on the shared pool for each call. Callers test ok() first and report
// transaction.error() when opening failed; otherwise they end the transaction themselves with
// commit or rollback.
QCoro::Task<DbTransaction> AuthService::serviceTransaction() {
    co_return co_await DbTransaction::begin(m_context.pool(), DbRole::Service, kServiceClaims);
}

// Builds each JSON refusal from a status, a machine code and a message. Members of extra are
// copied first, so the code and message members win on a name clash. Both shapes set the
// x-sb-error-code header.
GatewayResponse AuthService::error(const GatewayRequest& request, int status, const QString& code,
                                   const QString& message, const QJsonObject& extra) const {
    const QByteArray version = request.header("x-supabase-api-version").trimmed();
    QJsonObject body = extra;
    GatewayResponse response;
    // Clients that name an API version (2024-01-01 or later) get {code, message}; older ones the legacy
    // shape.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The byte-wise comparison orders correctly only because the regex has already forced the
    // zero-padded year-month-day form; a malformed header falls to the legacy shape. Example: with
    // no header, a 400 comes back as {"code":400,"error_code":"validation_failed","msg":...} and
    // no version header is echoed.
    if (date.match(QString::fromLatin1(version)).hasMatch() && version >= "2024-01-01") {
        body.insert(QLatin1String("code"), code);
        body.insert(QLatin1String("message"), message);
        response = GatewayResponse::json(status, body);
        response.setHeader("X-Supabase-Api-Version", version);
    } else {
        // In the legacy shape "code" holds the numeric HTTP status, and the string code moves to
        // "error_code".
        body.insert(QLatin1String("code"), status);
        body.insert(QLatin1String("error_code"), code);
        body.insert(QLatin1String("msg"), message);
        response = GatewayResponse::json(status, body);
    }
    response.setHeader("x-sb-error-code", code.toUtf8());
    return response;
}

// Maps a failed query to 503 when the SQL state points at an unavailable database: the two PGRST
// states, or the PostgreSQL classes 08 (connection exception), 57 (operator intervention) and 53
// (insufficient resources). Anything else, including constraint violations and raised errors,
// becomes 500. Both carry the code unexpected_failure; only the status and message differ.
GatewayResponse AuthService::databaseError(const GatewayRequest& request, const PgResult& result) const {
    const QByteArray state = result.sqlState();
    if (state == "PGRST003" || state == "PGRST000" || state.startsWith("08") || state.startsWith("57") ||
        state.startsWith("53"))
        return error(request, 503, QStringLiteral("unexpected_failure"),
                     QStringLiteral("Service unavailable"));
    return error(request, 500, QStringLiteral("unexpected_failure"), QStringLiteral("Unexpected failure"));
}

// 429 whose message quotes the configured email interval, so 60 gives "...after 60 seconds.". Used
// when issue_code does not report a send, or when recover's rate_allow refuses.
GatewayResponse AuthService::emailRateLimited(const GatewayRequest& request) const {
    return error(request, 429, QStringLiteral("over_email_send_rate_limit"),
                 QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                     .arg(m_context.config().emailIntervalSeconds));
}

GatewayResponse AuthService::unexpectedFailure(const GatewayRequest& request) const {
    return error(request, 500, QStringLiteral("unexpected_failure"), QStringLiteral("Unexpected failure"));
}

// Ends a successful flow by reading auth.user_json inside the still-open transaction and then
// committing, so the returned JSON reflects the writes just made. The variant holds either the
// user JSON text or a ready response. A NULL result rolls back and returns the caller's chosen
// missing response, which also undoes the flow's writes. A query error rolls back and maps through
// databaseError. A failed commit maps through databaseError with no rollback call.
QCoro::Task<std::variant<QByteArray, GatewayResponse>>
AuthService::commitWithUser(const GatewayRequest& request, DbTransaction& transaction, QString userId,
                            GatewayResponse missing) {
    const PgResult user =
        co_await transaction.exec("SELECT auth.user_json($1::uuid)::text", pgParams(userId.toUtf8()));
    if (!user.ok() || user.isNull(0, 0)) {
        co_await transaction.rollback();
        if (user.ok())
            co_return missing;
        co_return databaseError(request, user);
    }
    const PgResult committed = co_await transaction.commit();
    if (!committed.ok())
        co_return databaseError(request, committed);
    co_return user.value(0, 0);
}

// Health and settings are answered before the body is parsed, so a malformed body cannot break
// them. Every other endpoint matches on both name and method, and a wrong method falls through to
// 404 not_found.
QCoro::Task<GatewayResponse> AuthService::handle(GatewayRequest request, QString endpoint) {
    if (endpoint == QLatin1String("health") && request.method == "GET")
        co_return GatewayResponse::json(
            200, QJsonObject{{QLatin1String("name"), QLatin1String("trevando-auth")},
                             {QLatin1String("description"), QLatin1String("Local auth service")}});
    // mailer_autoconfirm mirrors the context setting that signup uses to choose between an
    // immediate session and a confirmation code.
    if (endpoint == QLatin1String("settings") && request.method == "GET")
        co_return GatewayResponse::json(
            200, QJsonObject{{QLatin1String("external"), QJsonObject{{QLatin1String("email"), true}}},
                             {QLatin1String("disable_signup"), false},
                             {QLatin1String("mailer_autoconfirm"), m_context.autoconfirm()},
                             {QLatin1String("phone_autoconfirm"), false},
                             {QLatin1String("sms_provider"), QString()}});

    QJsonObject body;
    const QByteArray text = request.body.trimmed();
    // An empty body or the literal null counts as an empty object; any other text must parse to a
    // JSON object. On failure the message uses Qt's parse error when the text is not JSON, and
    // "expected an object" when it is valid JSON of another kind, such as "[1]".
    if (!text.isEmpty() && text != "null") {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            co_return error(request, 400, QStringLiteral("bad_json"),
                            QStringLiteral("Could not parse request body as JSON: %1")
                                .arg(document.isNull() ? parseError.errorString()
                                                       : QStringLiteral("expected an object")));
        body = document.object();
    }

    const bool post = request.method == "POST";
    if (endpoint == QLatin1String("token") && post)
        co_return co_await token(request, body);
    if (endpoint == QLatin1String("signup") && post)
        co_return co_await signup(request, body);
    if (endpoint == QLatin1String("otp") && post)
        co_return co_await otp(request, body);
    if (endpoint == QLatin1String("verify") && post)
        co_return co_await verify(request, body);
    if (endpoint == QLatin1String("recover") && post)
        co_return co_await recover(request, body);
    if (endpoint == QLatin1String("resend") && post)
        co_return co_await resend(request, body);
    // GET and PUT share one handler. Only PUT (update=true) validates and applies body fields; GET
    // ignores them.
    if (endpoint == QLatin1String("user") && (request.method == "GET" || request.method == "PUT"))
        co_return co_await user(request, body, request.method == "PUT");
    if (endpoint == QLatin1String("logout") && post)
        co_return co_await logout(request);
    co_return error(request, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

QCoro::Task<GatewayResponse> AuthService::token(const GatewayRequest& request, const QJsonObject& body) {
    // grant_type is read from the query string, not the body. pkce is always refused with
    // flow_state_not_found, and any other or missing grant gets 400 with unsupported_grant_type as
    // the message.
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password"))
        co_return co_await passwordGrant(request, body);
    if (grant == QLatin1String("refresh_token"))
        co_return co_await refreshGrant(request, body);
    if (grant == QLatin1String("pkce"))
        co_return error(request, 404, QStringLiteral("flow_state_not_found"),
                        QStringLiteral("invalid flow state, no valid flow state found"));
    co_return error(request, 400, QStringLiteral("invalid_credentials"),
                    QStringLiteral("unsupported_grant_type"));
}

// Only the email is checked here; an empty password still goes to auth.password_attempt, which
// decides. The result columns are user id, confirmed flag and limited flag, read as PostgreSQL's
// "t"/"f" text. The checks run in a fixed order. The limited flag comes first, so the 429 is given
// whatever the credentials were. Then no row means invalid credentials, then an unconfirmed
// address is refused. Only after that is a session issued in the same transaction.
QCoro::Task<GatewayResponse> AuthService::passwordGrant(const GatewayRequest& request,
                                                        const QJsonObject& body) {
    const QString email = normalizedEmail(body);
    const QString password = body.value(QLatin1String("password")).toString();
    if (email.isEmpty())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("missing email or phone"));

    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    // Limited per client address and per account (see auth.password_attempt); failures are counted, so
    // the transaction commits on a refusal too.
    const PgResult signIn = co_await transaction.exec(
        "SELECT user_id, email_confirmed, limited FROM auth.password_attempt($1, $2, $3)",
        pgParams(email.toUtf8(), password.toUtf8(), request.peer.toString().toUtf8()));
    if (!signIn.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, signIn);
    }
    if (signIn.rows() > 0 && signIn.value(0, 2) == "t") {
        co_await transaction.commit();
        co_return error(request, 429, QStringLiteral("over_request_rate_limit"),
                        QStringLiteral("Request rate limit reached"));
    }
    if (signIn.rows() == 0) {
        co_await transaction.commit();
        co_return error(request, 400, QStringLiteral("invalid_credentials"),
                        QStringLiteral("Invalid login credentials"));
    }
    // The credentials matched but the address is unconfirmed; the attempt is still committed and
    // no session is created.
    if (signIn.value(0, 1) != "t") {
        co_await transaction.commit();
        co_return error(request, 400, QStringLiteral("email_not_confirmed"),
                        QStringLiteral("Email not confirmed"));
    }
    co_return co_await issueSession(request, transaction, signIn.text(0, 0), QStringLiteral("password"));
}

// A missing token gets a fixed OAuth-style body from jsonText, not error(), so it ignores the
// API-version header and sets no x-sb-error-code. auth.refresh_session returns user id, session
// id, the new refresh token and an error text, with refreshReuseSeconds passed as its interval
// argument.
QCoro::Task<GatewayResponse> AuthService::refreshGrant(const GatewayRequest& request,
                                                       const QJsonObject& body) {
    const QString refreshToken = body.value(QLatin1String("refresh_token")).toString();
    if (refreshToken.isEmpty()) {
        GatewayResponse response = GatewayResponse::jsonText(
            400, R"({"error":"invalid_request","error_description":"refresh_token required"})");
        co_return response;
    }
    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    const PgResult refreshed = co_await transaction.exec(
        "SELECT user_id, session_id, refresh_token, error FROM auth.refresh_session($1, make_interval(secs "
        "=> "
        "$2::integer))",
        pgParams(refreshToken.toUtf8(), QByteArray::number(m_context.config().refreshReuseSeconds)));
    if (!refreshed.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, refreshed);
    }
    // The error column is read before the row count is checked. An empty result or any non-empty
    // error takes the refusal branch. The three known error texts become their own codes, and any
    // other text falls back to refresh_token_not_found.
    const QString failure = refreshed.text(0, 3);
    if (refreshed.rows() == 0 || !failure.isEmpty()) {
        // A refusal may have ended the session (a leaked token used again, an expired session): kept.
        const PgResult committed = co_await transaction.commit();
        if (!committed.ok())
            co_return databaseError(request, committed);
        if (failure == QLatin1String("refresh_token_already_used"))
            co_return error(request, 400, failure, QStringLiteral("Invalid Refresh Token: Already Used"));
        if (failure == QLatin1String("session_not_found"))
            co_return error(request, 400, failure,
                            QStringLiteral("Invalid Refresh Token: Session Not Found"));
        if (failure == QLatin1String("session_expired"))
            co_return error(request, 400, failure, QStringLiteral("Invalid Refresh Token: Session Expired"));
        co_return error(request, 400, QStringLiteral("refresh_token_not_found"),
                        QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    }
    const QString userId = refreshed.text(0, 0);
    // If auth.user_json finds no user after a successful refresh, the answer is
    // refresh_token_not_found rather than a server error.
    const GatewayResponse missing = error(request, 400, QStringLiteral("refresh_token_not_found"),
                                          QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    auto user = co_await commitWithUser(request, transaction, userId, missing);
    if (auto* refusal = std::get_if<GatewayResponse>(&user))
        co_return *refusal;
    // The session id and rotated refresh token come from the refresh row. The amr method recorded
    // in the new access token is token_refresh.
    co_return sessionResponse(parseObject(std::get<QByteArray>(user)), refreshed.text(0, 1),
                              refreshed.text(0, 2), QStringLiteral("token_refresh"));
}

// Final step shared by the password grant, autoconfirmed sign-up and code verification: creates a
// session with the given method, then commits through commitWithUser. Configured lifetime or idle
// seconds of 0 are sent as NULL through nullif rather than as a zero interval. A missing user at
// this point is a 500, not a client error.
QCoro::Task<GatewayResponse> AuthService::issueSession(const GatewayRequest& request,
                                                       DbTransaction& transaction, const QString& userId,
                                                       const QString& method) {
    const PgResult session =
        co_await transaction.exec("SELECT session_id, refresh_token FROM auth.create_session($1::uuid, $2, "
                                  "make_interval(secs => nullif($3::integer, 0)), "
                                  "make_interval(secs => nullif($4::integer, 0)))",
                                  pgParams(userId.toUtf8(), method.toUtf8(),
                                           QByteArray::number(m_context.config().sessionLifetimeSeconds),
                                           QByteArray::number(m_context.config().sessionIdleSeconds)));
    if (!session.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, session);
    }
    const GatewayResponse missing = unexpectedFailure(request);
    auto user = co_await commitWithUser(request, transaction, userId, missing);
    if (auto* refusal = std::get_if<GatewayResponse>(&user))
        co_return *refusal;
    co_return sessionResponse(parseObject(std::get<QByteArray>(user)), session.text(0, 0), session.text(0, 1),
                              method);
}

// Builds the token response without touching the database; the lifetime comes from the context and
// the timestamps from m_context.now(). Example: now 1000 and lifetime 3600 give iat 1000, exp
// 4600, expires_in 3600 and expires_at 4600. sub, email and both metadata objects are copied from
// the user JSON. The token is signed with the context's JWT secret, and the session id and refresh
// token are passed through unchanged.
GatewayResponse AuthService::sessionResponse(const QJsonObject& user, const QString& sessionId,
                                             const QString& refreshToken, const QString& method) const {
    const qint64 issued = m_context.now();
    const int lifetime = m_context.accessTokenSeconds();
    const qint64 expires = issued + lifetime;
    const QJsonObject claims{
        {QLatin1String("iss"), QString(m_context.config().publicUrl + QLatin1String("/auth/v1"))},
        {QLatin1String("sub"), user.value(QLatin1String("id"))},
        {QLatin1String("aud"), QLatin1String("authenticated")},
        {QLatin1String("exp"), double(expires)},
        {QLatin1String("iat"), double(issued)},
        {QLatin1String("email"), user.value(QLatin1String("email"))},
        {QLatin1String("phone"), QString()},
        {QLatin1String("app_metadata"), user.value(QLatin1String("app_metadata"))},
        {QLatin1String("user_metadata"), user.value(QLatin1String("user_metadata"))},
        {QLatin1String("role"), QLatin1String("authenticated")},
        {QLatin1String("aal"), QLatin1String("aal1")},
        {QLatin1String("amr"), QJsonArray{QJsonObject{{QLatin1String("method"), method},
                                                      {QLatin1String("timestamp"), double(issued)}}}},
        {QLatin1String("session_id"), sessionId},
        {QLatin1String("is_anonymous"), false}};
    return GatewayResponse::json(
        200, QJsonObject{{QLatin1String("access_token"),
                          QString::fromUtf8(Jwt::sign(claims, m_context.secrets().jwtSecret))},
                         {QLatin1String("token_type"), QLatin1String("bearer")},
                         {QLatin1String("expires_in"), lifetime},
                         {QLatin1String("expires_at"), double(expires)},
                         {QLatin1String("refresh_token"), refreshToken},
                         {QLatin1String("user"), user}});
}

// Validation runs in a fixed order before any database work: email format, then an empty password
// (400), then a short password (422 with weak_password reasons), then data. data may be absent,
// null or an object; absent or null becomes an empty object and is stored as "{}".
QCoro::Task<GatewayResponse> AuthService::signup(const GatewayRequest& request, const QJsonObject& body) {
    const QString email = normalizedEmail(body);
    const QString password = body.value(QLatin1String("password")).toString();
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!validEmail(email))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    if (password.isEmpty())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Signup requires a valid password"));
    if (password.size() < kMinimumPasswordLength)
        co_return error(
            request, 422, QStringLiteral("weak_password"),
            QStringLiteral("Password should be at least %1 characters.").arg(kMinimumPasswordLength),
            QJsonObject{{QLatin1String("weak_password"),
                         QJsonObject{{QLatin1String("reasons"), QJsonArray{QLatin1String("length")}}}}});
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("data must be an object"));
    const QJsonObject metadata = data.toObject();
    // The autoconfirm setting is read once and used both as the fourth argument of auth.sign_up
    // and to choose the path below.
    const bool autoconfirm = m_context.autoconfirm();

    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    const PgResult signedUp = co_await transaction.exec(
        "SELECT user_id, status FROM auth.sign_up($1, $2, $3::jsonb, $4::boolean)",
        pgParams(email.toUtf8(), password.toUtf8(), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
                 autoconfirm ? "true" : "false"));
    if (!signedUp.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, signedUp);
    }
    const QString userId = signedUp.text(0, 0);
    const QString status = signedUp.text(0, 1);
    // On "exists" the rollback discards whatever auth.sign_up wrote. With autoconfirm the clash is
    // reported openly as 422 user_already_exists.
    if (status == QLatin1String("exists")) {
        co_await transaction.rollback();
        if (autoconfirm)
            co_return error(request, 422, QStringLiteral("user_already_exists"),
                            QStringLiteral("User already registered"));
        // The address is taken: answer like a new sign-up without sending anything, so that sign-up does not
        // tell which addresses have accounts (no identities is the only difference).
        const QString now = isoNow();
        // A new random id on every call, so repeated sign-ups for a taken address never return the
        // same id. The request's data is echoed as user_metadata.
        const QString fakeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        co_return GatewayResponse::json(
            200, QJsonObject{{QLatin1String("id"), fakeId},
                             {QLatin1String("aud"), QLatin1String("authenticated")},
                             {QLatin1String("role"), QLatin1String("authenticated")},
                             {QLatin1String("email"), email},
                             {QLatin1String("phone"), QString()},
                             {QLatin1String("confirmation_sent_at"), now},
                             {QLatin1String("app_metadata"),
                              QJsonObject{{QLatin1String("provider"), QLatin1String("email")},
                                          {QLatin1String("providers"), QJsonArray{QLatin1String("email")}}}},
                             {QLatin1String("user_metadata"), metadata},
                             {QLatin1String("identities"), QJsonArray()},
                             {QLatin1String("created_at"), now},
                             {QLatin1String("updated_at"), now},
                             {QLatin1String("is_anonymous"), false}});
    }
    // Autoconfirmed sign-ups get a session straight away in the same transaction, with password as
    // the amr method.
    if (autoconfirm)
        co_return co_await issueSession(request, transaction, userId, QStringLiteral("password"));

    // Otherwise a signup code is issued in the same transaction. Any result other than "sent" is
    // answered as the email rate limit, and the rollback then also undoes auth.sign_up's writes,
    // so a throttled sign-up leaves no account.
    const PgResult issued = co_await transaction.exec(
        "SELECT auth.issue_code($1, 'signup', false, make_interval(secs => $2::integer))",
        pgParams(email.toUtf8(), QByteArray::number(m_context.config().emailIntervalSeconds)));
    if (!issued.ok() || issued.value(0, 0) != "sent") {
        co_await transaction.rollback();
        co_return issued.ok() ? emailRateLimited(request) : databaseError(request, issued);
    }
    const GatewayResponse missing = unexpectedFailure(request);
    auto user = co_await commitWithUser(request, transaction, userId, missing);
    if (auto* refusal = std::get_if<GatewayResponse>(&user))
        co_return *refusal;
    // The unconfirmed user is returned as bare user JSON, with no session or token.
    co_return GatewayResponse::jsonText(200, std::get<QByteArray>(user));
}

// Sends a one-time code through auth.issue_code and answers "{}" on success. create_user defaults
// to true when it is absent or not a boolean. When it is false, an unknown address is refused with
// 422 otp_disabled before any code is issued. The data object is passed as p_meta, and is "{}"
// when absent or null.
QCoro::Task<GatewayResponse> AuthService::otp(const GatewayRequest& request, const QJsonObject& body) {
    const QString email = normalizedEmail(body);
    if (!validEmail(email))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    const QJsonValue createValue = body.value(QLatin1String("create_user"));
    const bool createUser = createValue.isBool() ? createValue.toBool() : true;
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!data.isUndefined() && !data.isNull() && !data.isObject())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("data must be an object"));

    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    const PgResult state = co_await transaction.exec(
        "SELECT user_id, confirmed FROM gateway.auth_user_state($1)", pgParams(email.toUtf8()));
    if (!state.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, state);
    }
    const bool exists = state.rows() > 0;
    if (!exists && !createUser) {
        co_await transaction.rollback();
        co_return error(request, 422, QStringLiteral("otp_disabled"),
                        QStringLiteral("Signups not allowed for otp"));
    }
    // A confirmed account gets a sign-in code; a new or unconfirmed address a confirmation code.
    const QByteArray kind = exists && state.value(0, 1) == "t" ? "magiclink" : "signup";
    // createUser is passed as issue_code's third argument. As in signup, any outcome other than
    // "sent" is answered as the email rate limit after a rollback.
    const PgResult issued =
        co_await transaction.exec("SELECT auth.issue_code($1, $2, $3::boolean, make_interval(secs => "
                                  "$4::integer), p_meta => $5::jsonb)",
                                  pgParams(email.toUtf8(), kind, createUser ? "true" : "false",
                                           QByteArray::number(m_context.config().emailIntervalSeconds),
                                           QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)));
    if (!issued.ok() || issued.value(0, 0) != "sent") {
        co_await transaction.rollback();
        co_return issued.ok() ? emailRateLimited(request) : databaseError(request, issued);
    }
    const PgResult committed = co_await transaction.commit();
    if (!committed.ok())
        co_return databaseError(request, committed);
    co_return GatewayResponse::jsonText(200, "{}");
}

// Checks run in order: type present, then token or token_hash present, then type known, then a
// typed code present, then email format. A request carrying only token_hash passes the second
// check and then gets 403 otp_expired.
QCoro::Task<GatewayResponse> AuthService::verify(const GatewayRequest& request, const QJsonObject& body) {
    const QString type = body.value(QLatin1String("type")).toString();
    const QString code = body.value(QLatin1String("token")).toString().trimmed();
    const QString tokenHash = body.value(QLatin1String("token_hash")).toString();
    if (type.isEmpty())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Verify requires a verification type"));
    if (code.isEmpty() && tokenHash.isEmpty())
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Verify requires either a token or a token hash"));
    // The type selects which code kinds may match, sent as a PostgreSQL array literal and cast to
    // text[]. "email" accepts all three kinds, while "signup" and "invite" accept only signup
    // codes.
    QByteArray kinds;
    if (type == QLatin1String("email"))
        kinds = "{signup,magiclink,recovery}";
    else if (type == QLatin1String("signup") || type == QLatin1String("invite"))
        kinds = "{signup}";
    else if (type == QLatin1String("magiclink"))
        kinds = "{magiclink}";
    else if (type == QLatin1String("recovery"))
        kinds = "{recovery}";
    else
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unsupported verification type"));
    // Codes are only ever sent as typed digits; no link hash was ever issued.
    if (code.isEmpty())
        co_return error(request, 403, QStringLiteral("otp_expired"),
                        QStringLiteral("Token has expired or is invalid"));
    const QString email = normalizedEmail(body);
    if (!validEmail(email))
        co_return error(request, 422, QStringLiteral("validation_failed"),
                        QStringLiteral("Invalid email format"));

    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    // Attempts are limited to 30 per five minutes per address, keyed "verify:" plus the email. A
    // refusal commits so the count stands, while a query error rolls back.
    const PgResult allowed = co_await transaction.exec("SELECT auth.rate_allow($1, 30, interval '5 minutes')",
                                                       pgParams("verify:" + email.toUtf8()));
    if (!allowed.ok() || allowed.value(0, 0) != "t") {
        if (allowed.ok())
            co_await transaction.commit();
        else
            co_await transaction.rollback();
        co_return allowed.ok() ? error(request, 429, QStringLiteral("over_request_rate_limit"),
                                       QStringLiteral("Request rate limit reached"))
                               : databaseError(request, allowed);
    }
    // A non-NULL result is taken as the user id and goes straight to issueSession with amr method
    // otp. NULL is treated as a failed attempt.
    const PgResult verified = co_await transaction.exec("SELECT auth.verify_code($1, $2::text[], $3)",
                                                        pgParams(email.toUtf8(), kinds, code.toUtf8()));
    if (!verified.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, verified);
    }
    if (verified.isNull(0, 0)) {
        // The failed attempt is counted against the live codes.
        co_await transaction.commit();
        co_return error(request, 403, QStringLiteral("otp_expired"),
                        QStringLiteral("Token has expired or is invalid"));
    }
    co_return co_await issueSession(request, transaction, verified.text(0, 0), QStringLiteral("otp"));
}

// Once the format and rate checks pass, the answer is "{}" whether or not the address has an
// account. The rate key is "recover:" plus the email, allowing one request per email interval.
// Unlike verify, a refusal here rolls back.
QCoro::Task<GatewayResponse> AuthService::recover(const GatewayRequest& request, const QJsonObject& body) {
    const QString email = normalizedEmail(body);
    if (!validEmail(email))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    // Limited for every address, known or not, so that the answer never tells which exist.
    const PgResult allowed = co_await transaction.exec(
        "SELECT auth.rate_allow($1, 1, make_interval(secs => $2::integer))",
        pgParams("recover:" + email.toUtf8(), QByteArray::number(m_context.config().emailIntervalSeconds)));
    if (!allowed.ok() || allowed.value(0, 0) != "t") {
        co_await transaction.rollback();
        co_return allowed.ok() ? emailRateLimited(request) : databaseError(request, allowed);
    }
    // The WHERE EXISTS makes the query return no row for an unknown address, so no code is issued.
    // The issue_code result itself is not inspected; only a failed query changes the answer.
    const PgResult issued = co_await transaction.exec(
        "SELECT auth.issue_code(s.email, 'recovery', false, make_interval(secs => $2::integer))"
        " FROM (SELECT $1::text AS email) s WHERE EXISTS (SELECT 1 FROM gateway.auth_user_state(s.email))",
        pgParams(email.toUtf8(), QByteArray::number(m_context.config().emailIntervalSeconds)));
    if (!issued.ok()) {
        co_await transaction.rollback();
        co_return databaseError(request, issued);
    }
    const PgResult committed = co_await transaction.commit();
    if (!committed.ok())
        co_return databaseError(request, committed);
    co_return GatewayResponse::jsonText(200, "{}");
}

// Only type "signup" is supported. A code is issued only for an existing unconfirmed account;
// unknown or confirmed addresses match zero rows and get the same "{}" answer. Only a
// "rate_limited" result from issue_code turns into a 429, after a rollback.
QCoro::Task<GatewayResponse> AuthService::resend(const GatewayRequest& request, const QJsonObject& body) {
    const QString type = body.value(QLatin1String("type")).toString();
    const QString email = normalizedEmail(body);
    if (type != QLatin1String("signup"))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unsupported resend type"));
    if (!validEmail(email))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unable to validate email address: invalid format"));
    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    const PgResult issued = co_await transaction.exec(
        "SELECT auth.issue_code(s.email, 'signup', false, make_interval(secs => $2::integer))"
        " FROM (SELECT $1::text AS email) s"
        " WHERE EXISTS (SELECT 1 FROM gateway.auth_user_state(s.email) u WHERE NOT u.confirmed)",
        pgParams(email.toUtf8(), QByteArray::number(m_context.config().emailIntervalSeconds)));
    if (!issued.ok() || issued.value(0, 0) == "rate_limited") {
        co_await transaction.rollback();
        co_return issued.ok() ? emailRateLimited(request) : databaseError(request, issued);
    }
    const PgResult committed = co_await transaction.commit();
    if (!committed.ok())
        co_return databaseError(request, committed);
    co_return GatewayResponse::jsonText(200, "{}");
}

// Accepts an Authorization header of at least 8 bytes whose first 7 are "bearer " in any case,
// such as "Bearer x". The rest, trimmed, goes to callerFromToken, and only a User caller passes.
// An Anonymous caller gets 403 missing sub. Every other result is 403 bad_jwt: with the expired
// message for Jwt::Failure::Expired, and the invalid-signature message otherwise.
std::variant<Caller, GatewayResponse> AuthService::requireUser(const GatewayRequest& request) const {
    const QByteArray authorization = request.header("authorization");
    if (authorization.size() < 8 || authorization.left(7).compare("bearer ", Qt::CaseInsensitive) != 0)
        return error(request, 401, QStringLiteral("no_authorization"),
                     QStringLiteral("This endpoint requires a valid Bearer token"));
    const Caller caller = m_context.callerFromToken(QByteArrayView(authorization).sliced(7).trimmed());
    if (caller.kind == Caller::Kind::User)
        return caller;
    if (caller.kind == Caller::Kind::Anonymous)
        return error(request, 403, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid claim: missing sub claim"));
    if (caller.failure == Jwt::Failure::Expired)
        return error(
            request, 403, QStringLiteral("bad_jwt"),
            QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: "
                           "token is expired"));
    return error(
        request, 403, QStringLiteral("bad_jwt"),
        QStringLiteral("invalid JWT: unable to parse or verify signature, token signature is invalid"));
}

QCoro::Task<GatewayResponse> AuthService::user(const GatewayRequest& request, const QJsonObject& body,
                                               bool update) {
    auto resolved = requireUser(request);
    if (auto* refusal = std::get_if<GatewayResponse>(&resolved))
        co_return *refusal;
    const Caller caller = std::get<Caller>(resolved);

    const QJsonValue password = body.value(QLatin1String("password"));
    const QJsonValue data = body.value(QLatin1String("data"));
    const QJsonValue email = body.value(QLatin1String("email"));
    // On PUT, a present non-null password must be a string of at least the minimum length, and
    // data must be absent, null or an object. A string email may only repeat the caller's own
    // address after trimming and lower-casing; it is then ignored.
    if (update) {
        if (!password.isUndefined() && !password.isNull() &&
            (!password.isString() || password.toString().size() < kMinimumPasswordLength))
            co_return error(
                request, 422, QStringLiteral("weak_password"),
                QStringLiteral("Password should be at least %1 characters.").arg(kMinimumPasswordLength),
                QJsonObject{{QLatin1String("weak_password"),
                             QJsonObject{{QLatin1String("reasons"), QJsonArray{QLatin1String("length")}}}}});
        if (!data.isUndefined() && !data.isNull() && !data.isObject())
            co_return error(request, 400, QStringLiteral("validation_failed"),
                            QStringLiteral("data must be an object"));
        if (email.isString() && email.toString().trimmed().toLower() != caller.email)
            co_return error(request, 422, QStringLiteral("email_address_not_authorized"),
                            QStringLiteral("Changing the e-mail address is not supported"));
    }

    DbTransaction transaction = co_await serviceTransaction();
    if (!transaction.ok())
        co_return databaseError(request, transaction.error());
    // A valid JWT is not enough. If auth.session_active does not return "t" for the token's
    // session_id, the answer is 403 session_not_found even before the token expires.
    const PgResult active = co_await transaction.exec("SELECT auth.session_active($1::uuid)",
                                                      pgParams(caller.sessionId.toUtf8()));
    if (!active.ok() || active.value(0, 0) != "t") {
        co_await transaction.rollback();
        co_return active.ok() ? error(request, 403, QStringLiteral("session_not_found"),
                                      QStringLiteral("Session from session_id claim in JWT does not exist"))
                              : databaseError(request, active);
    }
    // auth.set_password also receives the caller's session id. A result of "t" means the password
    // changed; any other successful result is answered as same_password. SQL state P0002 (PL/pgSQL
    // no_data_found) is answered as a missing user. The password change runs before the metadata
    // merge, and a failure in either rolls back both.
    if (update && password.isString()) {
        const PgResult changed = co_await transaction.exec(
            "SELECT auth.set_password($1::uuid, $2, $3::uuid)",
            pgParams(caller.userId.toUtf8(), password.toString().toUtf8(), caller.sessionId.toUtf8()));
        if (!changed.ok() || changed.value(0, 0) != "t") {
            co_await transaction.rollback();
            if (changed.ok())
                co_return error(request, 422, QStringLiteral("same_password"),
                                QStringLiteral("New password should be different from the old password."));
            if (changed.sqlState() == "P0002")
                co_return error(request, 403, QStringLiteral("user_not_found"),
                                QStringLiteral("User from sub claim in JWT does not exist"));
            co_return databaseError(request, changed);
        }
    }
    // Metadata is merged only when data is an object; a null data member changes nothing.
    if (update && data.isObject()) {
        const PgResult merged = co_await transaction.exec(
            "SELECT auth.update_metadata($1::uuid, $2::jsonb)",
            pgParams(caller.userId.toUtf8(), QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)));
        if (!merged.ok()) {
            co_await transaction.rollback();
            co_return databaseError(request, merged);
        }
    }
    // The user JSON read by commitWithUser includes the password and metadata changes just made.
    // GET reaches this point with no changes and simply returns the current user.
    const GatewayResponse missing = error(request, 403, QStringLiteral("user_not_found"),
                                          QStringLiteral("User from sub claim in JWT does not exist"));
    auto user = co_await commitWithUser(request, transaction, caller.userId, missing);
    if (auto* refusal = std::get_if<GatewayResponse>(&user))
        co_return *refusal;
    co_return GatewayResponse::jsonText(200, std::get<QByteArray>(user));
}

// scope defaults to global when absent, and only global, local and others are accepted. The
// sign-out runs as a single statement through DbTransaction::run with the caller's session id, and
// success is an empty 204.
QCoro::Task<GatewayResponse> AuthService::logout(const GatewayRequest& request) {
    auto resolved = requireUser(request);
    if (auto* refusal = std::get_if<GatewayResponse>(&resolved))
        co_return *refusal;
    const Caller caller = std::get<Caller>(resolved);
    QString scope = request.queryValue(QStringLiteral("scope"));
    if (scope.isEmpty())
        scope = QStringLiteral("global");
    if (scope != QLatin1String("global") && scope != QLatin1String("local") &&
        scope != QLatin1String("others"))
        co_return error(request, 400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unsupported logout scope"));
    const PgResult result = co_await DbTransaction::run(m_context.pool(), DbRole::Service, kServiceClaims,
                                                        "SELECT auth.sign_out($1::uuid, $2)",
                                                        pgParams(caller.sessionId.toUtf8(), scope.toUtf8()));
    if (!result.ok())
        co_return databaseError(request, result);
    co_return GatewayResponse::empty(204);
}
