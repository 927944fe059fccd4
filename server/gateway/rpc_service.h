#pragma once

#include "gateway_context.h"

#include <QHash>
#include <QJsonObject>

// POST (or GET for read-only functions) /rest/v1/rpc/<function>: calls a database function by named
// arguments, as the caller's role and with the caller's claims, one transaction per call.
class RpcService {
public:
    explicit RpcService(GatewayContext& context);

    QCoro::Task<GatewayResponse> handle(GatewayRequest request, QString function);

    // Calls schema.function with the named arguments of a JSON object (or, for a single unnamed json/jsonb
    // parameter, the whole document) as the given role. Used by the endpoint and by the test hooks.
    struct Call {
        QString schema;
        QString function;
        DbRole role = DbRole::Anon;
        QByteArray claims;
        QByteArray body; // valid JSON text
        bool readOnly = false;
        std::optional<TestHooks::Fault> fault;
    };
    QCoro::Task<GatewayResponse> invoke(Call call);

    static QStringList exposedSchemas();
    static QByteArray quoteIdentifier(const QString& name);

private:
    struct Argument {
        QString name;
        QString type;
    };
    struct Candidate {
        QList<Argument> arguments;
        int defaults = 0;
        bool returnsSet = false;
        bool returnsVoid = false;
        QString volatility;
    };
    struct Match {
        const Candidate* candidate = nullptr;
        bool wholeBody = false; // single unnamed json/jsonb parameter
        bool ambiguous = false;
    };

    static QList<Candidate> parseCandidates(const QByteArray& json);
    static Match match(const QList<Candidate>& candidates, const QStringList& keys);
    static QByteArray callSql(const QString& schema, const QString& function, const Candidate& candidate,
                              const QStringList& keys, bool wholeBody);
    static GatewayResponse notFound(const QString& schema, const QString& function, const QStringList& keys,
                                    const QList<Candidate>& candidates);

    GatewayContext& m_context;
    // Overloads by "schema.function"; every caller works on its own copy (requests interleave).
    QHash<QString, QList<Candidate>> m_candidates;
};
