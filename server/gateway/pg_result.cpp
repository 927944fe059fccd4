/*
 * Wraps one libpq result and reads its error fields once, when it is built, so callers only ask
 * ok(), sqlState() and the message strings afterwards. failure() makes a result with no PGresult
 * behind it; it is never ok and reports zero rows and columns. Cell access works only on row and
 * column numbers and yields text-format bytes, with anything out of range read as NULL.
 */
#include "pg_result.h"

PgResult::PgResult(PGresult* result)
    : m_result(result, &PQclear) {
    const ExecStatusType status = PQresultStatus(result);
    // Only these two statuses count as success; every other status, such as a fatal error or an
    // empty query, is treated as an error.
    m_ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!m_ok) {
        m_sqlState = QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        // A missing SQLSTATE becomes "XX000", so callers always get a five-character code that
        // statusFor can map.
        if (m_sqlState.isEmpty())
            m_sqlState = "XX000";
        m_message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        m_detail = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
        m_hint = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_HINT));
        // Some errors carry no primary message field, so the whole error text is used instead,
        // trimmed of its trailing newline.
        if (m_message.isEmpty())
            m_message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    }
}

PgResult PgResult::failure(QByteArray sqlState, QString message) {
    PgResult result;
    result.m_sqlState = std::move(sqlState);
    result.m_message = std::move(message);
    return result;
}

int PgResult::rows() const {
    return m_result ? PQntuples(m_result.get()) : 0;
}

int PgResult::columns() const {
    return m_result ? PQnfields(m_result.get()) : 0;
}

bool PgResult::isNull(int row, int column) const {
    // Indices past the last row or column read as NULL instead of reaching libpq.
    if (!m_result || row >= rows() || column >= columns())
        return true;
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QByteArray PgResult::value(int row, int column) const {
    if (isNull(row, column))
        return {};
    // The length comes from PQgetlength, so the bytes copied are exactly the stored value.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}
