#pragma once

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>
#include <memory>

// The outcome of one statement: rows in text format, or the server's error fields. A connection failure
// is an error with SQLSTATE class 08.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result);
    static PgResult failure(QByteArray sqlState, QString message);

    bool ok() const { return m_ok; }
    QByteArray sqlState() const { return m_sqlState; }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    QString hint() const { return m_hint; }

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }

private:
    std::shared_ptr<PGresult> m_result;
    bool m_ok = false;
    QByteArray m_sqlState;
    QString m_message;
    QString m_detail;
    QString m_hint;
};
