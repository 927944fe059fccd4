/*
 * Tests DeliveryRepository and readDeliverySnapshot against a scripted RPC function in place of a
 * backend. rpcOf turns a shared RpcScript into the DeliveryRpc the repository is built with, and
 * every call is appended to the script's log before its answer runs, so tests can check names,
 * parameters and time limits even when the answer throws. backendWith supplies a small paged
 * backend with a courier directory and a summary. Fixture wires a script, a repository and a
 * currency flag that the snapshot reads to decide whether it is still wanted. Failures are checked
 * by error type through the task runner helpers.
 */
#include "backend/backend_error.h"
#include "data/delivery_repository.h"
#include "domain/records/format_error.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gmock/gmock.h>

using namespace backend_test;
using namespace Qt::StringLiterals;
using ::testing::ElementsAre;

namespace {

// Every call the repository makes, answered by a script keyed on the function's name.
struct RpcScript {
    // One recorded request: the function name, its parameter object and the time limit, if any,
    // that the repository attached.
    struct Call {
        QString name;
        QJsonObject params;
        std::optional<std::chrono::milliseconds> timeLimit;
    };
    QList<Call> calls;
    // Decides the reply for each call; throwing from it makes that call fail.
    std::function<QJsonValue(const Call&)> answer;

    QStringList names() const {
        QStringList out;
        for (const Call& call : calls) {
            out.append(call.name);
        }
        return out;
    }
    // Keeps calls to one function in the order they were made; used to inspect successive feed
    // pages.
    QList<Call> callsTo(const QString& name) const {
        QList<Call> out;
        for (const Call& call : calls) {
            if (call.name == name) {
                out.append(call);
            }
        }
        return out;
    }
};

// The call is logged before answer runs, so a throwing answer still leaves its call in the log.
QCoro::Task<QJsonValue> scriptedCall(std::shared_ptr<RpcScript> script, QString name, QJsonObject params,
                                     std::optional<std::chrono::milliseconds> timeLimit) {
    RpcScript::Call call{name, params, timeLimit};
    script->calls.append(call);
    QJsonValue value = script->answer(call);
    co_return value;
}

DeliveryRpc rpcOf(const std::shared_ptr<RpcScript>& script) {
    // Captures the shared script by value so it outlives every task the repository starts.
    return [script](QString name, QJsonObject params, std::optional<std::chrono::milliseconds> timeLimit) {
        return scriptedCall(script, std::move(name), std::move(params), timeLimit);
    };
}

// Parses a literal into an array or an object; text that is neither yields an empty object,
// because QJsonDocument::object() is empty for any other document.
QJsonValue json(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

Record courierScope() {
    return json(R"({"workspace_id":"w1","store_id":"s1","can_work_as_courier":true})").toObject();
}

Record supervisorScope() {
    return json(R"({"workspace_id":"w1","store_id":"s1","can_supervise":true,"can_view_financial":true})")
        .toObject();
}

QJsonObject summaryDocument() {
    return json(R"({"contract_version":1,"timezone":"Africa/Douala","first_day":"2024-05-15",
        "last_day":"2024-05-15","current_business_day":"2024-05-15","current_at":"2024-05-15T12:00:00Z",
        "basis":"operational","currency_rows":[],"courier_rows":[]})")
        .toObject();
}

// Rows d<first> to d<first+count-1>, each with revision 1; these ids are what the feed cursor is
// built from.
QJsonArray feedRows(int first, int count) {
    QJsonArray rows;
    for (int i = first; i < first + count; ++i) {
        rows.append(QJsonObject{{u"delivery_id"_s, u"d%1"_s.arg(i)}, {u"revision"_s, 1}});
    }
    return rows;
}

// A backend with `total` orders in pages of 50, a courier directory and a summary.
std::function<QJsonValue(const RpcScript::Call&)> backendWith(int total, QJsonArray couriers = {}) {
    return [total, couriers](const RpcScript::Call& call) -> QJsonValue {
        if (call.name == u"trevando_feed_v2") {
            const QJsonValue after = call.params.value(u"after_id");
            // The cursor is the last id of the previous page, so after d49 the next page starts at
            // 50. With a total of 120, pages hold 50, 50 and 20 rows; with 100 the third page is
            // empty, so a full last page costs one extra request.
            const int first = after.isNull() ? 0 : after.toString().mid(1).toInt() + 1;
            return feedRows(first, std::clamp(total - first, 0, 50));
        }
        if (call.name == u"trevando_courier_directory_v1") {
            return couriers;
        }
        if (call.name == u"trevando_financial_summary_v1") {
            return summaryDocument();
        }
        // Any other function fails as a backend error, so an unexpected call shows up as a failed
        // read.
        throw BackendError(u"PGRST202"_s, u"no such function"_s, {}, {}, 404);
    };
}

struct Fixture {
    std::shared_ptr<RpcScript> script = std::make_shared<RpcScript>();
    std::shared_ptr<DeliveryRepository> repository = std::make_shared<DeliveryRepository>(rpcOf(script));
    // Returned by the staleness callback given to the snapshot; a test sets it to false to make
    // the read stale.
    bool current = true;

    Outcome<DeliveryReadSnapshot> snapshot(const Record& scope, std::optional<QString> courier = std::nullopt,
                                           std::optional<QString> period = std::nullopt) {
        // The lambda reads current each time it is called, so a change made inside an answer is
        // seen at the next check.
        return run(readDeliverySnapshot(repository, scope, std::move(courier), std::move(period),
                                        [this] { return current; }));
    }
};

TEST(DeliveryRepositoryContexts, ActivatesAWaitingCourierIdentityOnlyWhenNoScopeIsListed) {
    struct Case {
        const char* name;
        QList<QJsonValue> contextAnswers; // answers of the successive context reads
        QJsonValue activation;
        QStringList expectedCalls;
        qsizetype expectedScopes;
    };
    const QJsonValue scopes = json(R"([{"workspace_id":"w1","store_id":"s1"}])");
    const QJsonValue none = QJsonArray();
    const QString context = u"trevando_context_v1"_s;
    const QString activate = u"trevando_activate_my_courier_identity_v1"_s;
    // The activation is called only when the first context read lists no scope, and the context is
    // read again only when activation answers linked as the boolean true. A text "true" or false
    // ends the chain with no scopes.
    const QList<Case> cases = {
        {"scopes at once", {scopes}, json(R"({"linked":true})"), {context}, 1},
        {"identity linked", {none, scopes}, json(R"({"linked":true})"), {context, activate, context}, 1},
        {"linked but still empty", {none, none}, json(R"({"linked":true})"), {context, activate, context}, 0},
        {"nothing to link", {none}, json(R"({"linked":false})"), {context, activate}, 0},
        {"linked as text", {none}, json(R"({"linked":"true"})"), {context, activate}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        QList<QJsonValue> answers = c.contextAnswers;
        f.script->answer = [&](const RpcScript::Call& call) -> QJsonValue {
            // Neither function takes parameters.
            EXPECT_TRUE(call.params.isEmpty());
            return call.name == context ? answers.takeFirst() : c.activation;
        };
        const auto outcome = run(f.repository->contexts());
        EXPECT_EQ(valueOf(outcome).size(), c.expectedScopes);
        EXPECT_EQ(f.script->names(), c.expectedCalls);
    }
}

TEST(DeliveryRepositoryContexts, TimeLimitCoversEveryCallAndAFailureStopsTheChain) {
    Fixture f;
    f.script->answer = [](const RpcScript::Call& call) -> QJsonValue {
        if (call.name == u"trevando_context_v1") {
            return QJsonArray();
        }
        throw BackendError(u"42501"_s, u"denied"_s, {}, {}, 403);
    };
    // Each call carries what remains of one 20 s budget, so every limit lies in (19 s, 20 s]. The
    // activation's failure ends the chain after two calls, without a second context read.
    const auto outcome = run(f.repository->contexts(std::chrono::seconds(20)));
    ASSERT_TRUE(errorAs<BackendError>(outcome));
    ASSERT_EQ(f.script->calls.size(), 2);
    for (const RpcScript::Call& call : f.script->calls) {
        ASSERT_TRUE(call.timeLimit.has_value());
        EXPECT_GT(*call.timeLimit, std::chrono::seconds(19));
        EXPECT_LE(*call.timeLimit, std::chrono::seconds(20));
    }
}

TEST(DeliveryRepositoryShapes, ListsAndRecordsOfTheWrongShapeAreTypeFailures) {
    struct Case {
        const char* name;
        QJsonValue answer;
        bool list; // read through shops() (a list) or openShop() (a record)
    };
    // A list answer must be an array whose every element is an object, and a record answer must be
    // an object; anything else is a TypeError rather than an empty result.
    const QList<Case> cases = {
        {"list is an object", json(R"({"a":1})"), true},
        {"list is null", QJsonValue(QJsonValue::Null), true},
        {"list holds a number", json(R"([{"shop_id":"x"}, 3])"), true},
        {"list holds a list", json(R"([[]])"), true},
        {"record is a list", json(R"([{"store_id":"s"}])"), false},
        {"record is null", QJsonValue(QJsonValue::Null), false},
        {"record is text", QJsonValue(u"s"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.script->answer = [&](const RpcScript::Call&) { return c.answer; };
        if (c.list) {
            EXPECT_TRUE(errorAs<TypeError>(run(f.repository->shops())));
        } else {
            const Record row{{u"workspace_id"_s, u"w1"_s}, {u"shop_id"_s, u"shop1"_s}};
            EXPECT_TRUE(errorAs<TypeError>(run(f.repository->openShop(row))));
        }
    }
}

TEST(DeliveryRepositoryCalls, SendTheDocumentedParameters) {
    Fixture f;
    f.script->answer = [](const RpcScript::Call& call) -> QJsonValue {
        return call.name == u"trevando_shop_directory_v1" ? QJsonValue(QJsonArray())
                                                          : QJsonValue(QJsonObject());
    };
    const Record scope = courierScope();
    const Record shop{{u"workspace_id"_s, u"w1"_s}, {u"shop_id"_s, u"shop9"_s}, {u"name"_s, u"Kribi"_s}};
    valueOf(run(f.repository->shops()));
    valueOf(run(f.repository->openShop(shop)));
    valueOf(run(f.repository->dashboard(scope, u"m1"_s, u"2024-05-01"_s, u"2024-05-03"_s)));
    valueOf(run(f.repository->dashboard(scope, std::nullopt, std::nullopt, std::nullopt)));
    valueOf(run(f.repository->summaryCurrency(scope)));
    const QJsonValue null(QJsonValue::Null);
    ASSERT_EQ(f.script->calls.size(), 5);
    EXPECT_EQ(f.script->calls[0].params, QJsonObject());
    EXPECT_EQ(f.script->calls[1].name, u"trevando_open_shop_v1"_s);
    // openShop maps workspace_id to w and shop_id to shop; the shop's name is not sent.
    EXPECT_EQ(f.script->calls[1].params, (QJsonObject{{u"w"_s, u"w1"_s}, {u"shop"_s, u"shop9"_s}}));
    EXPECT_EQ(f.script->calls[2].name, u"trevando_dashboard_v1"_s);
    // The dashboard sends the scope's workspace and store as w and s, plus the given days and
    // courier.
    EXPECT_EQ(f.script->calls[2].params, (QJsonObject{{u"w"_s, u"w1"_s},
                                                      {u"s"_s, u"s1"_s},
                                                      {u"first_day"_s, u"2024-05-01"_s},
                                                      {u"last_day"_s, u"2024-05-03"_s},
                                                      {u"courier"_s, u"m1"_s}}));
    // Absent days and courier are still sent, as JSON null, so the parameter keys are the same
    // whatever is given.
    EXPECT_EQ(f.script->calls[3].params, (QJsonObject{{u"w"_s, u"w1"_s},
                                                      {u"s"_s, u"s1"_s},
                                                      {u"first_day"_s, null},
                                                      {u"last_day"_s, null},
                                                      {u"courier"_s, null}}));
    EXPECT_EQ(f.script->calls[4].name, u"trevando_summary_currency_v1"_s);
    EXPECT_EQ(f.script->calls[4].params, (QJsonObject{{u"w"_s, u"w1"_s}, {u"s"_s, u"s1"_s}}));
}

TEST(DeliveryRepositoryExecute, SendsTheRequestsFunctionWithItsParametersAndNothingElse) {
    Fixture f;
    f.script->answer = [](const RpcScript::Call&) { return json(R"({"replayed":false})"); };
    // The request holds the function name, its parameters and a scope; only rpc and params reach
    // the call.
    const Record claim =
        json(R"({"rpc":"trevando_claim_v1","params":{"w":"w1","d":"d1","r":3,"k":"1-d1-claim"},
        "scope":{"workspace_id":"w1","store_id":"s1"}})")
            .toObject();
    ASSERT_TRUE(succeeded(run(f.repository->execute(claim))));
    ASSERT_EQ(f.script->calls.size(), 1);
    EXPECT_EQ(f.script->calls[0].name, u"trevando_claim_v1"_s);
    // Parameters are passed exactly as stored, with the scope left out.
    EXPECT_EQ(f.script->calls[0].params, recordOf(claim, u"params"));

    // A request read back from the preference file may not name any other function.
    const Record foreign =
        json(R"({"rpc":"trevando_open_shop_v1","params":{"w":"w1","shop":"x"}})").toObject();
    // params must be an object; an array is refused.
    const Record noParams = json(R"({"rpc":"trevando_claim_v1","params":[1]})").toObject();
    EXPECT_TRUE(errorAs<TypeError>(run(f.repository->execute(foreign))));
    EXPECT_TRUE(errorAs<TypeError>(run(f.repository->execute(noParams))));
    // Refused requests make no call, so the log still holds only the claim.
    EXPECT_EQ(f.script->calls.size(), 1);
}

TEST(DeliverySummaryDays, SplitsThePeriodText) {
    using Days = std::pair<std::optional<QString>, std::optional<QString>>;
    // No period or all means no bounds; a single day is both bounds; with slashes the first and
    // last pieces are used and anything between them is ignored.
    EXPECT_EQ(deliverySummaryDays(std::nullopt), Days());
    EXPECT_EQ(deliverySummaryDays(u"all"_s), Days());
    EXPECT_EQ(deliverySummaryDays(u"2024-05-03"_s), Days(u"2024-05-03"_s, u"2024-05-03"_s));
    EXPECT_EQ(deliverySummaryDays(u"2024-05-01/2024-05-03"_s), Days(u"2024-05-01"_s, u"2024-05-03"_s));
    EXPECT_EQ(deliverySummaryDays(u"2024-05-01/x/2024-05-09"_s), Days(u"2024-05-01"_s, u"2024-05-09"_s));
}

TEST(DeliverySnapshot, ReadsEveryPageWithTheCursorOfThePreviousOne) {
    struct Case {
        int total;
        int pages;
    };
    // Totals at and around the page size of 50: 100 and 50 end with an empty page, while 49 and 0
    // need a single page.
    for (const Case c : {Case{120, 3}, Case{100, 3}, Case{49, 1}, Case{0, 1}, Case{50, 2}}) {
        SCOPED_TRACE(c.total);
        Fixture f;
        f.script->answer = backendWith(c.total);
        const DeliveryReadSnapshot snapshot = valueOf(f.snapshot(courierScope()));
        ASSERT_EQ(snapshot.deliveries.size(), c.total);
        for (int i = 0; i < c.total; ++i) {
            ASSERT_EQ(textOf(snapshot.deliveries[i], u"delivery_id"), u"d%1"_s.arg(i));
        }
        const auto pages = f.script->callsTo(u"trevando_feed_v2"_s);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_TRUE(pages[0].params.value(u"after_id").isNull());
        for (int p = 1; p < c.pages; ++p) {
            // Page p starts after the last id of page p-1, which for full pages is d(p*50-1): d49,
            // then d99.
            EXPECT_EQ(pages[p].params.value(u"after_id").toString(), u"d%1"_s.arg(p * 50 - 1));
        }
        for (const RpcScript::Call& call : f.script->calls) {
            // Every step of the snapshot runs with a 20 000 ms limit and the scope's workspace and
            // store.
            EXPECT_EQ(call.timeLimit, std::chrono::milliseconds(20000)) << call.name.toStdString();
            EXPECT_EQ(call.params.value(u"w").toString(), u"w1"_s);
            EXPECT_EQ(call.params.value(u"s").toString(), u"s1"_s);
        }
    }
}

TEST(DeliverySnapshot, CourierOnlyScopeReadsNoDirectoryAndSendsNoCourier) {
    Fixture f;
    f.script->answer = backendWith(3);
    // Without supervision the directory is not read and the courier filter is dropped: courier is
    // sent as null even though m1 was given, and a single-day period becomes equal first and last
    // days.
    const DeliveryReadSnapshot snapshot = valueOf(f.snapshot(courierScope(), u"m1"_s, u"2024-05-15"_s));
    EXPECT_THAT(f.script->names(), ElementsAre(u"trevando_feed_v2"_s, u"trevando_financial_summary_v1"_s));
    EXPECT_FALSE(snapshot.couriers.has_value());
    EXPECT_FALSE(snapshot.summaryCourier.has_value());
    EXPECT_EQ(snapshot.summary, summaryDocument());
    const QJsonObject params = f.script->calls.last().params;
    EXPECT_TRUE(params.contains(u"courier"));
    EXPECT_TRUE(params.value(u"courier").isNull());
    EXPECT_EQ(params.value(u"first_day").toString(), u"2024-05-15"_s);
    EXPECT_EQ(params.value(u"last_day").toString(), u"2024-05-15"_s);
}

TEST(DeliverySnapshot, SummaryCourierIsKeptOnlyWhenTheDirectoryListsIt) {
    const QJsonArray couriers =
        json(R"([{"membership_id":"m1","label":"Jean"},{"membership_id":"m2","label":"Aïcha"}])").toArray();
    // m2 is listed and kept; m9 is not listed and is sent as null; no courier stays null.
    for (const auto& [given, expected] : QList<std::pair<std::optional<QString>, std::optional<QString>>>{
             {u"m2"_s, u"m2"_s}, {u"m9"_s, std::nullopt}, {std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(given.value_or(u"none"_s).toStdString());
        Fixture f;
        f.script->answer = backendWith(2, couriers);
        // The all period leaves both days null.
        const DeliveryReadSnapshot snapshot = valueOf(f.snapshot(supervisorScope(), given, u"all"_s));
        EXPECT_EQ(f.script->names().first(), u"trevando_courier_directory_v1"_s);
        ASSERT_TRUE(snapshot.couriers.has_value());
        EXPECT_EQ(snapshot.couriers->size(), 2);
        EXPECT_EQ(snapshot.summaryCourier, expected);
        const QJsonObject params = f.script->calls.last().params;
        EXPECT_EQ(params.value(u"courier"), expected ? QJsonValue(*expected) : QJsonValue(QJsonValue::Null));
        EXPECT_TRUE(params.value(u"first_day").isNull());
        EXPECT_TRUE(params.value(u"last_day").isNull());
    }
}

TEST(DeliverySnapshot, AnInvalidCourierDirectoryFailsTheWholeRead) {
    // Each entry needs a non-empty text membership_id and a text label; an empty, missing or
    // numeric id, or a missing or null label, fails the whole read.
    for (const char* directory : {R"([{"membership_id":"","label":"Jean"}])", R"([{"label":"Jean"}])",
                                  R"([{"membership_id":7,"label":"Jean"}])", R"([{"membership_id":"m1"}])",
                                  R"([{"membership_id":"m1","label":null}])"}) {
        SCOPED_TRACE(directory);
        Fixture f;
        f.script->answer = backendWith(2, json(directory).toArray());
        const auto error = errorAs<FormatError>(f.snapshot(supervisorScope()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), u"Annuaire des livreurs invalide."_s);
        // Only the directory was asked for; no page or summary follows a bad directory.
        EXPECT_EQ(f.script->calls.size(), 1);
    }
}

TEST(DeliverySnapshot, FailuresOfAStepPropagateAndStopTheRead) {
    {
        SCOPED_TRACE("summary that does not parse");
        Fixture f;
        f.script->answer = [](const RpcScript::Call& call) -> QJsonValue {
            // A summary with contract_version 2 and none of the other fields does not parse; the
            // test requires only that the outcome is done and carries some error.
            return call.name == u"trevando_financial_summary_v1" ? json(R"({"contract_version":2})")
                                                                 : QJsonValue(feedRows(0, 1));
        };
        const auto outcome = f.snapshot(courierScope());
        ASSERT_TRUE(outcome.done);
        EXPECT_TRUE(outcome.error);
    }
    {
        SCOPED_TRACE("page refused");
        Fixture f;
        f.script->answer = [](const RpcScript::Call& call) -> QJsonValue {
            // Only the first page has a null after_id, so the second request times out after a
            // full first page.
            if (call.params.value(u"after_id").isString()) {
                throw TimeoutError();
            }
            return feedRows(0, 50);
        };
        EXPECT_TRUE(errorAs<TimeoutError>(f.snapshot(courierScope())));
        EXPECT_EQ(f.script->calls.size(), 2);
    }
    {
        SCOPED_TRACE("full page whose last row has no text cursor");
        Fixture f;
        f.script->answer = [](const RpcScript::Call&) -> QJsonValue {
            QJsonArray rows = feedRows(0, 50);
            // With a full page the cursor is taken from row 49; a numeric delivery_id cannot serve
            // as one, so the read fails before requesting page two.
            rows[49] = QJsonObject{{u"delivery_id"_s, 49}};
            return rows;
        };
        EXPECT_TRUE(errorAs<TypeError>(f.snapshot(courierScope())));
        EXPECT_EQ(f.script->calls.size(), 1);
    }
    {
        SCOPED_TRACE("full pages whose cursor does not move");
        Fixture f;
        // Every page answers d0 to d49, so the second page ends at the same cursor as the first
        // and the read stops with a type error instead of looping.
        f.script->answer = [](const RpcScript::Call&) -> QJsonValue { return feedRows(0, 50); };
        EXPECT_TRUE(errorAs<TypeError>(f.snapshot(courierScope())));
        EXPECT_EQ(f.script->calls.size(), 2);
    }
}

TEST(DeliverySnapshot, StalenessIsNoticedAfterEachStepAndNoLaterStepIsSent) {
    struct Case {
        const char* name;
        QString turnsStaleDuring; // the function whose call makes the read stale; empty: before starting
        int afterIdIndex;         // which call of that function (0 = first)
        int expectedCalls;
    };
    // With a directory and 120 orders the steps are the directory, three pages and the summary,
    // five calls. Staleness found after call n leaves exactly n calls, and a flag that is false
    // from the start leaves none.
    const QList<Case> cases = {
        {"before the first step", QString(), 0, 0},
        {"during the directory", u"trevando_courier_directory_v1"_s, 0, 1},
        {"during the first page", u"trevando_feed_v2"_s, 0, 2},
        {"during the second page", u"trevando_feed_v2"_s, 1, 3},
        {"during the summary", u"trevando_financial_summary_v1"_s, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.current = !c.turnsStaleDuring.isEmpty();
        int seen = 0;
        const auto backend = backendWith(120, json(R"([{"membership_id":"m1","label":"Jean"}])").toArray());
        f.script->answer = [&](const RpcScript::Call& call) {
            // seen counts only calls to the chosen function, because && skips the increment
            // otherwise; with an empty name nothing matches.
            if (call.name == c.turnsStaleDuring && seen++ == c.afterIdIndex) {
                f.current = false;
            }
            return backend(call);
        };
        EXPECT_TRUE(errorAs<StaleDeliveryRead>(f.snapshot(supervisorScope())));
        EXPECT_EQ(f.script->calls.size(), c.expectedCalls);
    }
}

} // namespace

TEST(DeliveryRepositoryPendingDestinations, SendsTheScopeAndChecksEveryRow) {
    struct Case {
        const char* name;
        QJsonValue answer;
        const char16_t* error; // none: the rows come back as read
    };
    const char* good =
        R"({"source_type":"invoice_waiting","delivery_id":"invoice:7","invoice_number":"A-1"})";
    // Rows must be objects with source_type invoice_waiting and a text delivery_id starting with
    // invoice:. A non-list answer has its own message.
    const QList<Case> cases = {
        {"empty list", json("[]"), nullptr},
        {"waiting invoices", json((std::string("[") + good + "," + good + "]").c_str()), nullptr},
        {"not a list", json(R"({"rows":[]})"), u"Admissions invalides."},
        {"null", QJsonValue(QJsonValue::Null), u"Admissions invalides."},
        {"element not a record", json(R"([3])"), u"Destination en attente invalide."},
        {"order row", json(R"([{"source_type":"delivery","delivery_id":"invoice:7"}])"),
         u"Destination en attente invalide."},
        {"id without the prefix", json(R"([{"source_type":"invoice_waiting","delivery_id":"7"}])"),
         u"Destination en attente invalide."},
        {"id not text", json(R"([{"source_type":"invoice_waiting","delivery_id":7}])"),
         u"Destination en attente invalide."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.script->answer = [&](const RpcScript::Call&) { return c.answer; };
        const Outcome<Records> outcome =
            run(f.repository->pendingDestinations(courierScope(), std::chrono::seconds(20)));
        ASSERT_EQ(f.script->calls.size(), 1);
        EXPECT_EQ(f.script->calls[0].name, u"trevando_pending_destination_map_v1"_s);
        EXPECT_EQ(f.script->calls[0].params, (QJsonObject{{u"w"_s, u"w1"_s}, {u"s"_s, u"s1"_s}}));
        EXPECT_EQ(f.script->calls[0].timeLimit, std::chrono::milliseconds(20000));
        if (c.error) {
            const std::optional<FormatError> error = errorAs<FormatError>(outcome);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), QString::fromUtf16(c.error));
        } else {
            // Good rows come back unchanged.
            EXPECT_EQ(valueOf(outcome), recordsOf(c.answer.toArray()));
        }
    }
}
