// The staff reads and writes: parameters on the wire and the shape rules of the answers.

#include "data/delivery_staff_repository.h"
#include "domain/records/format_error.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the RPC layer: calls keeps every call in order as its function name and params,
// and answer is the one reply given to every call until a test replaces it.
struct Script {
    QList<std::pair<QString, QJsonObject>> calls;
    QJsonValue answer;
};

// Records the call before answering, so the name and params sent can be checked even when the
// repository then rejects the answer's shape.
QCoro::Task<QJsonValue> answerOf(std::shared_ptr<Script> script, QString name, QJsonObject params) {
    script->calls.append({name, params});
    QJsonValue value = script->answer;
    co_return value;
}

// The DeliveryRpc ignores the timeout argument; the lambda holds the shared_ptr, so the script
// lives as long as any copy the repository keeps.
DeliveryRpc rpcOf(const std::shared_ptr<Script>& script) {
    return [script](QString name, QJsonObject params, std::optional<std::chrono::milliseconds>) {
        return answerOf(script, std::move(name), std::move(params));
    };
}

// A top-level array becomes an array value and anything else becomes the document's object; text
// that fails to parse therefore yields an empty object.
QJsonValue json(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Of these three fields only the two ids reach the wire, as w and s; store_name is never sent, as
// the first test's exact params show.
const Record scope{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}, {u"store_name"_s, u"Akwa"_s}};

} // namespace

// The members list is read from the answer's members key: two entries give two records, and the
// call goes out as trevando_staff_list_v1 with only {w, s}.
TEST(DeliveryStaffRepository, MembersReadsTheMembersList) {
    auto script = std::make_shared<Script>();
    DeliveryStaffRepository repository(rpcOf(script));
    script->answer = json(R"({"members":[{"membership_id":"m1","active":true},{"membership_id":"m2"}]})");
    Outcome<Records> read = run(repository.members(scope));
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->size(), 2);
    EXPECT_EQ(script->calls[0].first, u"trevando_staff_list_v1"_s);
    EXPECT_EQ(script->calls[0].second, (QJsonObject{{u"w"_s, u"w1"_s}, {u"s"_s, u"s1"_s}}));

    // A null members value reads as an empty list rather than a shape error.
    script->answer = json(R"({"members":null})");
    EXPECT_EQ(run(repository.members(scope)).value->size(), 0);
    // A list holding a number, an object in place of the list, and a bare array with no members
    // key each fail with TypeError and no value.
    for (const char* bad : {R"({"members":[1]})", R"({"members":{}})", R"([])"}) {
        script->answer = json(bad);
        Outcome<Records> failed = run(repository.members(scope));
        EXPECT_FALSE(failed.value) << bad;
        EXPECT_THROW(std::rethrow_exception(failed.error), TypeError) << bad;
    }
}

// receive_cash is true only in the first case, a manager with both booleans set; clearing the
// second boolean, or being a supervisor, sends false.
TEST(DeliveryStaffRepository, SaveSendsTheRevisionAndCashOnlyForAnEnabledManager) {
    auto script = std::make_shared<Script>();
    DeliveryStaffRepository repository(rpcOf(script));
    const Record member{{u"membership_id"_s, u"m1"_s}, {u"revision"_s, 7}};
    struct Case {
        DeliveryStaffAccessChange change;
        bool cash;
    };
    const QList<Case> cases{
        {{DeliveryStaffRole::manager, true, true}, true},
        {{DeliveryStaffRole::manager, true, false}, false},   // withdrawn
        {{DeliveryStaffRole::supervisor, true, true}, false}, // a supervisor never
    };
    for (const Case& c : cases) {
        script->calls.clear();
        ASSERT_TRUE(run(repository.save(scope, member, c.change)).done);
        const QJsonObject params = script->calls.at(0).second;
        EXPECT_EQ(script->calls.at(0).first, u"trevando_staff_save_v1"_s);
        EXPECT_EQ(params.value(u"m"), u"m1"_s);
        EXPECT_EQ(params.value(u"role"), deliveryStaffRoleKey(c.change.role));
        EXPECT_EQ(params.value(u"receive_cash").toBool(), c.cash);
        EXPECT_EQ(params.value(u"enabled").toBool(), c.change.enabled);
        // The revision 7 read from the member record is sent back as expected_revision.
        EXPECT_EQ(params.value(u"expected_revision").toInt(), 7);
    }
    // A member with no revision and a default change still sends expected_revision 0; the -1
    // fallback tells a missing key apart from a real 0.
    script->calls.clear();
    run(repository.save(scope, Record{{u"membership_id"_s, u"m2"_s}}, {}));
    EXPECT_EQ(script->calls.at(0).second.value(u"expected_revision").toInt(-1), 0);
}

// Invitations come back as a bare array, unlike members; creation returns the answer record as it
// is; a supervisor invite sends receive_cash false even with the last argument true; revoke sends
// the invitation id as i.
TEST(DeliveryStaffRepository, Invitations) {
    auto script = std::make_shared<Script>();
    DeliveryStaffRepository repository(rpcOf(script));
    script->answer = json(R"([{"id":"i1","status":"active"}])");
    EXPECT_EQ(run(repository.invitations(scope)).value->size(), 1);
    script->answer = json(R"({"id":"i2","source":"pendrix_shared"})");
    const Outcome<Record> created =
        run(repository.createInvitation(scope, u"zoe@example.test"_s, DeliveryStaffRole::supervisor, true));
    EXPECT_EQ(created.value->value(u"source"), u"pendrix_shared"_s);
    EXPECT_EQ(script->calls.last().second.value(u"role_key"), u"supervisor"_s);
    EXPECT_FALSE(script->calls.last().second.value(u"receive_cash").toBool());
    run(repository.revokeInvitation(scope, Record{{u"id"_s, u"i1"_s}}));
    EXPECT_EQ(script->calls.last().first, u"trevando_staff_invite_revoke_v1"_s);
    EXPECT_EQ(script->calls.last().second.value(u"i"), u"i1"_s);
}
