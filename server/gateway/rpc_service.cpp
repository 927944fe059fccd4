/*
 * Calls database functions over HTTP in the PostgREST manner. handle checks the method, the
 * profile schema and the token, and turns the body or query string into a JSON object of
 * arguments. invoke runs one transaction as the caller's role. invoke takes the function's
 * overloads from the system catalog, keeps them per schema.function, and lets match pick one by
 * named arguments or by a single unnamed json/jsonb parameter. When the kept list goes stale, the
 * catalog is read again and the call is retried. callSql builds a statement that unpacks the JSON
 * text into typed arguments and returns the result as JSON text. Failures are answered with
 * PostgREST error codes.
 */
#include "rpc_service.h"

#include "postgrest_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace {

// Finds the overloads of a function and, in the same statement, nothing else: the role and claims are set
// by DbTransaction before. The catalog is readable by every role.
constexpr auto kLookupSql = R"(
SELECT coalesce(pg_catalog.json_agg(pg_catalog.json_build_object(
         'returns_set', p.proretset,
         'returns_void', p.prorettype = 'pg_catalog.void'::pg_catalog.regtype,
         'defaults', p.pronargdefaults,
         'volatility', p.provolatile::text,
         'arguments', (SELECT coalesce(pg_catalog.json_agg(pg_catalog.json_build_object(
                                  'name', coalesce(a.name, ''), 'type', pg_catalog.format_type(a.type, NULL))
                                ORDER BY a.ord), '[]'::json)
                         FROM unnest(coalesce(p.proallargtypes, p.proargtypes::pg_catalog.oid[]), p.proargnames,
                                     p.proargmodes::text[]) WITH ORDINALITY AS a(type, name, mode, ord)
                        WHERE coalesce(a.mode, 'i') IN ('i', 'b', 'v')))), '[]'::json)::text
  FROM pg_catalog.pg_proc p
  JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
 WHERE n.nspname = $1 AND p.proname = $2 AND p.prokind = 'f'
)";

// Sorting makes error messages independent of key order. For example, ["b", "a"] gives "a, b".
QString joinedSorted(QStringList names) {
    names.sort();
    return names.join(QStringLiteral(", "));
}

} // namespace

RpcService::RpcService(GatewayContext& context)
    : m_context(context) {}

// Profiles naming any other schema are answered with 404 by handle.
QStringList RpcService::exposedSchemas() {
    return {QStringLiteral("public"), QStringLiteral("ardisto")};
}

// Embedded double quotes are doubled and the whole name is quoted. For example, my"fn becomes
// "my""fn". The name is used exactly as given, without case folding.
QByteArray RpcService::quoteIdentifier(const QString& name) {
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QCoro::Task<GatewayResponse> RpcService::handle(GatewayRequest request, QString function) {
    // GET and HEAD are read-only. They take arguments from the query string and their schema from
    // accept-profile, while POST uses content-profile.
    const bool readOnlyMethod = request.method == "GET" || request.method == "HEAD";
    if (!readOnlyMethod && request.method != "POST")
        co_return PostgrestError::make(
            405, QStringLiteral("PGRST117"),
            QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));

    QString schema =
        QString::fromUtf8(request.header(readOnlyMethod ? "accept-profile" : "content-profile")).trimmed();
    // An absent or blank profile header means the public schema.
    if (schema.isEmpty())
        schema = QStringLiteral("public");

    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind == Caller::Kind::Rejected)
        co_return PostgrestError::badToken(caller.failure == Jwt::Failure::Expired);
    // Arguments: a JSON object (an absent or null body means none), or the query string of a GET.
    QByteArray bodyText;
    QJsonDocument body;
    // Every query value becomes a JSON string. For example, ?a=1 gives {"a":"1"}, and callSql
    // later converts it by the argument's declared type.
    if (readOnlyMethod) {
        QJsonObject arguments;
        for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded))
            arguments.insert(key, value);
        body = QJsonDocument(arguments);
        bodyText = body.toJson(QJsonDocument::Compact);
    } else {
        // An empty body or a literal null becomes {}, so a function without arguments can be
        // posted with no body.
        bodyText = request.body.trimmed();
        if (bodyText.isEmpty() || bodyText == "null")
            bodyText = "{}";
        QJsonParseError error;
        body = QJsonDocument::fromJson(bodyText, &error);
        if (error.error != QJsonParseError::NoError)
            co_return PostgrestError::make(400, QStringLiteral("PGRST102"),
                                           QStringLiteral("Empty or invalid json"));
    }
    // Only an object yields keys. An array body has none and can only fit a whole-body json/jsonb
    // parameter.
    const QStringList keys = body.isObject() ? body.object().keys() : QStringList();
    // The schema is checked after the body is parsed, so invalid JSON is reported with 400 before
    // an unknown schema.
    if (!exposedSchemas().contains(schema))
        co_return notFound(schema, function, keys, {});

    Call call;
    call.schema = schema;
    call.function = function;
    call.role = caller.role;
    call.claims = caller.claims;
    call.body = bodyText;
    call.readOnly = readOnlyMethod;
    // A fault registered in the hooks for this function is taken here and applied in invoke.
    call.fault = m_context.hooks().takeRpcFault(function);
    co_return co_await invoke(std::move(call));
}

QCoro::Task<GatewayResponse> RpcService::invoke(Call call) {
    // Passed to PostgrestError::fromResult, which shapes database errors by whether the caller was
    // authenticated.
    const bool authenticated = call.role != DbRole::Anon;
    // Call carries only the body text, so the keys are read again here. The body was checked as
    // valid JSON before.
    const QJsonDocument body = QJsonDocument::fromJson(call.body);
    const QStringList keys = body.isObject() ? body.object().keys() : QStringList();
    const std::optional<TestHooks::Fault> fault = call.fault;
    // An injected failure answers before any database work. An injected delay sleeps before the
    // transaction begins.
    if (fault && fault->kind == TestHooks::FaultKind::FailBefore)
        co_return PostgrestError::make(503, QStringLiteral("PGRST000"), QStringLiteral("Injected failure"));
    if (fault && fault->kind == TestHooks::FaultKind::Delay)
        co_await QCoro::sleepFor(std::chrono::milliseconds(fault->delayMs));

    // The role and claims are set by begin, so both the catalog lookup and the call run under
    // them.
    DbTransaction transaction = co_await DbTransaction::begin(m_context.pool(), call.role, call.claims);
    if (!transaction.ok())
        co_return PostgrestError::fromResult(transaction.error(), authenticated);

    // The catalog is read once per function and kept; it is read again whenever the kept overloads do not
    // fit the call (a function created since), and the call is run again on the fresh catalog when the kept
    // overload turns out to be gone.
    const QString cacheKey = call.schema + QLatin1Char('.') + call.function;
    // found.candidate points into this local list, so it stays valid while other requests change
    // m_candidates during the awaits below.
    QList<Candidate> candidates = m_candidates.value(cacheKey);
    Match found = match(candidates, keys);
    bool fromCache = true;
    // The catalog is read when nothing is kept, when the match is ambiguous or missing, or when a
    // named match meets a body that is not an object.
    if (candidates.isEmpty() || found.ambiguous || !found.candidate ||
        (!found.wholeBody && !body.isObject())) {
        const PgResult lookup =
            co_await transaction.exec(kLookupSql, pgParams(call.schema.toUtf8(), call.function.toUtf8()));
        if (!lookup.ok()) {
            co_await transaction.rollback();
            co_return PostgrestError::fromResult(lookup, authenticated);
        }
        fromCache = false;
        candidates = parseCandidates(lookup.value(0, 0));
        // A function with no overloads is not kept, so it is looked up again on the next call.
        if (candidates.isEmpty())
            m_candidates.remove(cacheKey);
        else
            m_candidates.insert(cacheKey, candidates);
        found = match(candidates, keys);
    }
    // Several fitting overloads end the call with status 300 and PGRST203, after rolling back.
    if (found.ambiguous) {
        co_await transaction.rollback();
        co_return PostgrestError::make(
            300, QStringLiteral("PGRST203"),
            QStringLiteral("Could not choose the best candidate function between overloads of %1.%2")
                .arg(call.schema, call.function));
    }
    // A named match also needs an object body.
    if (!found.candidate || (!found.wholeBody && !body.isObject())) {
        co_await transaction.rollback();
        co_return notFound(call.schema, call.function, keys, candidates);
    }
    // Volatility "v" (volatile) may not run through GET or HEAD. Stable and immutable functions
    // may.
    if (call.readOnly && found.candidate->volatility == QLatin1String("v")) {
        co_await transaction.rollback();
        co_return PostgrestError::make(
            405, QStringLiteral("PGRST101"),
            QStringLiteral("Cannot use the GET method on RPC for volatile functions"));
    }

    const QByteArray sql = callSql(call.schema, call.function, *found.candidate, keys, found.wholeBody);
    // The statement contains $1 only when it reads the body: whole-body calls, or named calls with
    // at least one key.
    const bool needsBody = found.wholeBody || !keys.isEmpty();
    // (Kept out of the co_await expression: GCC 12 destroys temporaries of a conditional there twice.)
    PgParams params;
    if (needsBody)
        params = pgParams(call.body);
    const PgResult result = co_await transaction.exec(sql, std::move(params));
    if (!result.ok()) {
        co_await transaction.rollback();
        // 42883 is the SQLSTATE for an undefined function. The retry happens only when the
        // overload came from the kept list. Removing the kept entry makes the retry read the
        // catalog, so that attempt has fromCache false and cannot retry again.
        if (result.sqlState() == "42883" && fromCache) {
            // The kept overloads were out of date: once more with the catalog as it stands (nothing of the
            // failed attempt was committed).
            m_candidates.remove(cacheKey);
            Call again = call;
            // The copy drops the fault, so an injected delay or dropped answer applies only once.
            again.fault.reset();
            co_return co_await invoke(std::move(again));
        }
        co_return PostgrestError::fromResult(result, authenticated);
    }
    const PgResult committed = co_await transaction.commit();
    if (!committed.ok())
        co_return PostgrestError::fromResult(committed, authenticated);

    // The transaction is already committed. Only the answer is withheld.
    if (fault && fault->kind == TestHooks::FaultKind::DropResponseAfterCommit) {
        GatewayResponse dropped;
        dropped.dropWithoutAnswer = true;
        co_return dropped;
    }
    // Void functions answer 204. A NULL result is sent as the JSON text null.
    if (found.candidate->returnsVoid)
        co_return GatewayResponse::empty(204);
    co_return GatewayResponse::jsonText(200, result.isNull(0, 0) ? QByteArray("null") : result.value(0, 0));
}

// Text that is not a JSON array yields no candidates, and invoke then answers not found.
QList<RpcService::Candidate> RpcService::parseCandidates(const QByteArray& json) {
    QList<Candidate> candidates;
    const QJsonArray list = QJsonDocument::fromJson(json).array();
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        Candidate candidate;
        candidate.returnsSet = object.value(QLatin1String("returns_set")).toBool();
        candidate.returnsVoid = object.value(QLatin1String("returns_void")).toBool();
        candidate.defaults = object.value(QLatin1String("defaults")).toInt();
        candidate.volatility = object.value(QLatin1String("volatility")).toString();
        for (const QJsonValue& argument : object.value(QLatin1String("arguments")).toArray()) {
            const QJsonObject a = argument.toObject();
            candidate.arguments.append(
                {a.value(QLatin1String("name")).toString(), a.value(QLatin1String("type")).toString()});
        }
        candidates.append(candidate);
    }
    return candidates;
}

// A named candidate fits when every key is one of its argument names and every argument without a
// default is given. For example, f(a int, b int default 1) has defaults 1 and required 1, so {a}
// and {a, b} fit, while {b} and {a, c} do not. A function without arguments fits only an empty key
// set. A single json/jsonb candidate is used only when no named one fits.
RpcService::Match RpcService::match(const QList<Candidate>& candidates, const QStringList& keys) {
    Match named;
    const Candidate* single = nullptr;
    int namedMatches = 0;
    for (const Candidate& candidate : candidates) {
        const auto& arguments = candidate.arguments;
        // A single unnamed json or jsonb argument takes the whole body. If several overloads look
        // like this, the last one seen is kept.
        if (arguments.size() == 1 && arguments.first().name.isEmpty() &&
            (arguments.first().type == QLatin1String("json") ||
             arguments.first().type == QLatin1String("jsonb"))) {
            single = &candidate;
            continue;
        }
        bool allNamed = true;
        QStringList names;
        for (const Argument& argument : arguments) {
            allNamed = allNamed && !argument.name.isEmpty();
            names.append(argument.name);
        }
        // Overloads with any unnamed argument cannot be called by name and are skipped.
        if (!allNamed && !arguments.isEmpty())
            continue;
        // The arguments with defaults are the trailing ones, so the first arguments.size() -
        // defaults names must all be present as keys.
        const qsizetype required = arguments.size() - candidate.defaults;
        bool fits =
            std::all_of(keys.begin(), keys.end(), [&](const QString& key) { return names.contains(key); });
        for (qsizetype i = 0; fits && i < required; ++i)
            fits = keys.contains(names[i]);
        if (fits) {
            named.candidate = &candidate;
            ++namedMatches;
        }
    }
    // With more than one fit, the match is flagged ambiguous and its candidate is the last fit.
    if (namedMatches > 1) {
        named.ambiguous = true;
        return named;
    }
    if (namedMatches == 1)
        return named;
    if (single) {
        Match whole;
        whole.candidate = single;
        whole.wholeBody = true;
        return whole;
    }
    return {};
}

// For example, public.f(a integer) with key a gives: SELECT pg_catalog.to_json("public"."f"("a" :=
// _a."a"))::text FROM pg_catalog.jsonb_to_record($1::jsonb) AS _a("a" integer).
QByteArray RpcService::callSql(const QString& schema, const QString& function, const Candidate& candidate,
                               const QStringList& keys, bool wholeBody) {
    const QByteArray target = quoteIdentifier(schema) + '.' + quoteIdentifier(function);
    QByteArray call;
    QByteArray source;
    if (wholeBody) {
        // $1 is cast to the parameter's own type, json or jsonb.
        call = target + "($1::" + candidate.arguments.first().type.toUtf8() + ')';
    } else {
        // Arguments are converted by their declared types, exactly as a record column would be.
        QByteArrayList passed;
        QByteArrayList columns;
        for (const Argument& argument : candidate.arguments) {
            // Omitted arguments are left out of the call so their defaults apply.
            if (!keys.contains(argument.name))
                continue;
            const QByteArray name = quoteIdentifier(argument.name);
            passed.append(name + " := _a." + name);
            columns.append(name + ' ' + argument.type.toUtf8());
        }
        call = target + '(' + passed.join(", ") + ')';
        // With no keys there is no FROM clause, so the statement has no parameter.
        if (!columns.isEmpty())
            source = " FROM pg_catalog.jsonb_to_record($1::jsonb) AS _a(" + columns.join(", ") + ')';
    }
    if (candidate.returnsVoid)
        return "SELECT " + call + source;
    // Rows are aggregated into one JSON array, and no rows give []. With arguments, the call is
    // joined laterally to the unpacked record so each argument can be read from _a.
    if (candidate.returnsSet) {
        const QByteArray from = source.isEmpty()
                                    ? QByteArray(" FROM " + call + " AS _r")
                                    : QByteArray(source + " CROSS JOIN LATERAL " + call + " AS _r");
        return "SELECT coalesce(pg_catalog.json_agg(_r), '[]'::json)::text" + from;
    }
    // A single value or composite is turned into JSON text. A NULL result stays SQL NULL, and
    // invoke sends it as null.
    return "SELECT pg_catalog.to_json(" + call + ")::text" + source;
}

// The message and details list the sorted keys, or say "without parameters" when there are none.
// The hint names the first kept overload's arguments, sorted.
GatewayResponse RpcService::notFound(const QString& schema, const QString& function, const QStringList& keys,
                                     const QList<Candidate>& candidates) {
    const QString qualified = schema + QLatin1Char('.') + function;
    const QString details =
        keys.isEmpty()
            ? QStringLiteral(
                  "Searched for the function %1 without parameters or with a single unnamed json/jsonb "
                  "parameter, but no matches were found in the schema cache.")
                  .arg(qualified)
            : QStringLiteral(
                  "Searched for the function %1 with parameters %2 or with a single unnamed json/jsonb "
                  "parameter, but no matches were found in the schema cache.")
                  .arg(qualified, joinedSorted(keys));
    const QString message =
        keys.isEmpty()
            ? QStringLiteral("Could not find the function %1 without parameters in the schema cache")
                  .arg(qualified)
            : QStringLiteral("Could not find the function %1(%2) in the schema cache")
                  .arg(qualified, joinedSorted(keys));
    QJsonValue hint;
    if (!candidates.isEmpty()) {
        QStringList names;
        for (const Argument& argument : candidates.first().arguments)
            names.append(argument.name);
        hint = QStringLiteral("Perhaps you meant to call the function %1(%2)")
                   .arg(qualified, joinedSorted(names));
    }
    return PostgrestError::make(404, QStringLiteral("PGRST202"), message, details, hint);
}
