#pragma once

#include "http_message.h"
#include "pg_result.h"

// Error answers of the database-function endpoint: {"code","details","hint","message"} with the HTTP status
// PostgREST gives each SQLSTATE.
namespace PostgrestError {

int statusFor(const QByteArray& sqlState, bool authenticated);
GatewayResponse fromResult(const PgResult& result, bool authenticated);
GatewayResponse make(int status, const QString& code, const QString& message, const QJsonValue& details = {},
                     const QJsonValue& hint = {});
// 401 for a token that does not verify (PGRST301) or has expired (PGRST303).
GatewayResponse badToken(bool expired);

} // namespace PostgrestError
