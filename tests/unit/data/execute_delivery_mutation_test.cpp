/*
 * Tests how a delivery mutation's outcome is classified. A scripted repository records each
 * request it is asked to execute and then throws a chosen failure or returns.
 * executeDeliveryMutation turns that into a DeliveryMutationResult: settled with no message on
 * success, settled with the refusal message when the failure carries a listed SQL state, and
 * otherwise left pending with the unchanged request and the unconfirmed message.
 * isDeliveryMutationRefusal decides refusal from the code string alone.
 */
#include "backend/backend_error.h"
#include "data/delivery_repository.h"
#include "data/execute_delivery_mutation.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Shown when the server definitely refused the change; unconfirmed is shown when whether the
// change happened is unknown.
const QString refused =
    u"Opération refusée ou modifiée par un autre utilisateur. Actualisez puis vérifiez."_s;
const QString unconfirmed = u"Confirmation non reçue. Réessayez la même opération."_s;

// A repository whose execute() fails with a given failure, or succeeds.
class ScriptedRepository : public DeliveryRepository {
public:
    // Runs after the request is recorded, so a throwing outcome still leaves the request in sent.
    std::function<void()> outcome = [] {};
    QList<Record> sent;

    QCoro::Task<> execute(Record request) override {
        sent.append(request);
        outcome();
        co_return;
    }
};

// Parsed afresh on each call, so sent, pending and the expected value are separate, equal records.
Record request() {
    return QJsonDocument::fromJson(R"({"rpc":"trevando_reassign_v1","params":{"w":"w1","d":"d1","r":4,
        "k":"1718000000000000-d1-reassign","m":"m2","reason":"Renfort"},
        "scope":{"workspace_id":"w1","store_id":"s1"}})")
        .object();
}

// Matching is on the whole code: an empty code, a prefix, an extension, a lowercase form or a
// neighbouring code of a listed state is not a refusal.
TEST(DeliveryMutationRefusal, OnlyTheListedSqlStatesAreRefusals) {
    for (const char* code : {"40001", "P0001", "22023", "22P02", "23503", "23505", "42501", "42883"}) {
        EXPECT_TRUE(isDeliveryMutationRefusal(QString::fromLatin1(code))) << code;
    }
    for (const char* code : {"", "40P01", "57014", "08006", "53300", "P0002", "PGRST202", "PGRST301", "42",
                             "4250", "425011", "22x23", "pgrst", "XX000"}) {
        EXPECT_FALSE(isDeliveryMutationRefusal(QString::fromLatin1(code))) << code;
    }
}

TEST(ExecuteDeliveryMutation, ClassifiesEveryOutcome) {
    struct Case {
        const char* name;
        std::function<void()> failure;
        bool settled;
        std::optional<QString> message;
    };
    // The HTTP status plays no part: 40001 with status 500 is a refusal, while 57014 with the same
    // status is unconfirmed.
    const QList<Case> cases = {
        {"success", [] {}, true, std::nullopt},
        {"stale revision", [] { throw BackendError(u"40001"_s, u"stale_revision"_s, {}, {}, 500); }, true,
         refused},
        {"integrity", [] { throw BackendError(u"23503"_s, u"fk"_s, {}, {}, 409); }, true, refused},
        {"business refusal", [] { throw BackendError(u"P0001"_s, u"not_claimable"_s, {}, {}, 400); }, true,
         refused},
        {"REST layer code", [] { throw BackendError(u"PGRST202"_s, u"missing"_s, {}, {}, 404); }, false,
         unconfirmed},
        {"no code", [] { throw BackendError(QString(), u"html page"_s, {}, {}, 502); }, false, unconfirmed},
        {"statement timeout", [] { throw BackendError(u"57014"_s, u"timeout"_s, {}, {}, 500); }, false,
         unconfirmed},
        {"time limit", [] { throw TimeoutError(); }, false, unconfirmed},
        {"connection lost", [] { throw NetworkError(QNetworkReply::RemoteHostClosedError, u"closed"_s); },
         false, unconfirmed},
        {"anything else", [] { throw std::logic_error("unexpected"); }, false, unconfirmed},
        {"not even an exception", [] { throw 42; }, false, unconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto repository = std::make_shared<ScriptedRepository>();
        repository->outcome = c.failure;
        // Every case, even a thrown int, ends in a result; no failure escapes
        // executeDeliveryMutation.
        const DeliveryMutationResult result = valueOf(run(executeDeliveryMutation(repository, request())));
        EXPECT_EQ(result.message, c.message);
        if (c.settled) {
            EXPECT_EQ(result.pending, std::nullopt);
        } else {
            // Kept unchanged, identifier included, for a retry.
            EXPECT_EQ(result.pending, request());
        }
        // The request is executed exactly once; a retry is left to the caller through pending.
        ASSERT_EQ(repository->sent.size(), 1);
        EXPECT_EQ(repository->sent.first(), request());
    }
}

} // namespace
