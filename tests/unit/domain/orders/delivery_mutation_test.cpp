/*
 * Tests how delivery operations become server requests and how the local list is patched after a
 * request. deliveryPendingRequest maps an operation kind to an RPC name and a params object built
 * on the common keys w, d, r and k: workspace, delivery id, revision and key. newDeliveryMutation
 * generates that key from a clock, the delivery id and the kind. patchDeliveriesAfterMutation
 * rewrites the named row after claim, release and reassign and leaves the list alone for anything
 * else.
 */
#include "domain/orders/delivery_mutation.h"
#include "domain/orders/delivery_pending_request.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Record json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// Only workspace_id and store_id of this scope reach the request; the store name and can_manage
// are left out.
const Record scope =
    json(R"({"workspace_id":"w1","store_id":"s1","store_name":"Boutique","can_manage":true})");
// A claimable, unassigned, planned delivery at revision 7, from which the request tests build
// their requests.
const Record row = json(R"({"delivery_id":"d1","revision":7,"status":"planned","courier_member_id":null,
                            "courier_name":null,"is_mine":false,"has_custody":false,"can_claim":true,
                            "lines":[{"order_line_id":"l1"}]})");

// A fixed clock value so the generated key is predictable.
qint64 fixedClock() {
    return 1715767500123456;
}

} // namespace

// Each kind maps to one RPC with its own fields on top of the common w, d, r and k. claim sends no
// reason even though a note is given. The two hold kinds share one RPC and carry the kind, the
// declaration id and the until value. status goes through the command RPC, which nests the form
// data whole under data.
TEST(DeliveryPendingRequest, BuildsFunctionAndParametersPerKind) {
    const Record data = json(R"({"membership_id":"m9","declaration_id":"e1","deferred_until":"2024-05-16",
                                 "status":"delivered","lines":[]})");
    const std::optional<QString> note = u"client absent"_s;
    const Record common = json(R"({"w":"w1","d":"d1","r":7,"k":"key"})");
    // Builds expected params by copying common and inserting the extra fields over it.
    auto with = [&](const char* extra) {
        Record params = common;
        const Record more = json(extra);
        for (auto it = more.begin(); it != more.end(); ++it)
            params.insert(it.key(), it.value());
        return params;
    };
    Record commandParams = with(R"({"kind":"status","reason":"client absent"})");
    commandParams.insert(u"data"_s, data);
    const std::tuple<const char*, const char*, Record> cases[] = {
        {"claim", "trevando_claim_v1", common},
        {"reassign", "trevando_reassign_v1", with(R"({"m":"m9","reason":"client absent"})")},
        {"release", "trevando_release_v1", with(R"({"reason":"client absent"})")},
        {"cancel_at_depot", "trevando_cancel_at_depot_v1", with(R"({"reason":"client absent"})")},
        {"defer_confirmed", "trevando_hold_v1",
         with(
             R"({"kind":"defer_confirmed","declaration":"e1","until_at":"2024-05-16","reason":"client absent"})")},
        {"resume", "trevando_hold_v1",
         with(R"({"kind":"resume","declaration":"e1","until_at":"2024-05-16","reason":"client absent"})")},
        {"status", "trevando_command_v1", commandParams},
    };
    for (const auto& [kind, rpc, params] : cases) {
        const Record request =
            deliveryPendingRequest(data, row, u"key"_s, QString::fromUtf8(kind), note, scope);
        EXPECT_EQ(request.value(u"rpc").toString(), QString::fromUtf8(rpc)) << kind;
        EXPECT_EQ(recordOf(request, u"params"), params) << kind;
        EXPECT_EQ(recordOf(request, u"scope"), json(R"({"workspace_id":"w1","store_id":"s1"})")) << kind;
        // The request has exactly the three keys params, rpc and scope and nothing more.
        EXPECT_EQ(request.keys(), (QStringList{u"params"_s, u"rpc"_s, u"scope"_s})) << kind;
    }
}

// Any value the row, data or note lacks is sent as an explicit JSON null rather than left out.
// This covers the revision, the reassign member, the reason, the command data and the hold
// declaration.
TEST(DeliveryPendingRequest, MissingValuesTravelAsNull) {
    const Record bare = json(R"({"delivery_id":"d2"})");
    const Record reassign =
        deliveryPendingRequest(Record{}, bare, u"k"_s, u"reassign"_s, std::nullopt, scope);
    EXPECT_EQ(recordOf(reassign, u"params"),
              json(R"({"w":"w1","d":"d2","r":null,"k":"k","m":null,"reason":null})"));
    const Record command =
        deliveryPendingRequest(std::nullopt, bare, u"k"_s, u"cash_declared"_s, std::nullopt, scope);
    EXPECT_EQ(
        recordOf(command, u"params"),
        json(R"({"w":"w1","d":"d2","r":null,"k":"k","kind":"cash_declared","data":null,"reason":null})"));
    const Record hold = deliveryPendingRequest(std::nullopt, bare, u"k"_s, u"resume"_s, std::nullopt, scope);
    EXPECT_TRUE(recordOf(hold, u"params").value(u"declaration").isNull());
}

// The key joins the clock value, the delivery id and the kind with hyphens.
TEST(NewDeliveryMutation, IdentifierIsTimeDeliveryAndKind) {
    const Record request =
        newDeliveryMutation(scope, row, u"claim"_s, std::nullopt, std::nullopt, fixedClock);
    EXPECT_EQ(textOf(recordOf(request, u"params"), u"k"), u"1715767500123456-d1-claim");
    EXPECT_EQ(textOf(request, u"rpc"), u"trevando_claim_v1");

    // Two operations of one user never share a key: the clock moves on between them.
    const QString first =
        textOf(recordOf(newDeliveryMutation(scope, row, u"claim"_s, {}, {}), u"params"), u"k");
    // Without a clock argument the real clock is used. The test only requires the second key's
    // time part, the text before the first hyphen, to be no smaller than the first key's.
    const QString second =
        textOf(recordOf(newDeliveryMutation(scope, row, u"claim"_s, {}, {}), u"params"), u"k");
    EXPECT_TRUE(first.endsWith(u"-d1-claim")) << first.toStdString();
    EXPECT_LE(first.section(u'-', 0, 0).toLongLong(), second.section(u'-', 0, 0).toLongLong());
}

// claim takes custody: status becomes in_transit, workflow_status becomes assigned, has_custody
// becomes true and can_claim becomes false. release clears the courier, name, is_mine and custody
// and restores planned with can_claim. reassign puts the m member on the row and marks it
// assigned, not mine and not claimable, but keeps the old courier name. The revision is not
// touched, and the other row comes back as it was.
TEST(PatchDeliveriesAfterMutation, AppliesClaimReleaseAndReassignToTheNamedRow) {
    const Record other = json(R"({"delivery_id":"d0","status":"planned","extra":1})");
    const Record assigned =
        json(R"({"delivery_id":"d1","revision":3,"status":"assigned","courier_member_id":"m1",
                                     "courier_name":"Awa","is_mine":true,"has_custody":false,"can_claim":true,
                                     "lines":[{"order_line_id":"l1"}]})");
    const Records rows{other, assigned};
    // Builds a request with only the two fields the patch is given here, rpc and params.
    auto request = [](const char* rpc, const char* params) {
        return Record{{u"rpc"_s, QString::fromUtf8(rpc)}, {u"params"_s, json(params)}};
    };

    const Records claimed = patchDeliveriesAfterMutation(rows, request("trevando_claim_v1", R"({"d":"d1"})"));
    ASSERT_EQ(claimed.size(), 2);
    EXPECT_EQ(claimed[0], other);
    EXPECT_EQ(claimed[1],
              json(R"({"delivery_id":"d1","revision":3,"status":"in_transit","workflow_status":"assigned",
                                  "courier_member_id":"m1","courier_name":"Awa","is_mine":true,"has_custody":true,
                                  "can_claim":false,"lines":[{"order_line_id":"l1"}]})"));

    const Records released =
        patchDeliveriesAfterMutation(rows, request("trevando_release_v1", R"({"d":"d1"})"));
    EXPECT_EQ(released[1],
              json(R"({"delivery_id":"d1","revision":3,"status":"planned","workflow_status":"planned",
                                   "courier_member_id":null,"courier_name":null,"is_mine":false,"has_custody":false,
                                   "can_claim":true,"lines":[{"order_line_id":"l1"}]})"));

    const Records reassigned =
        patchDeliveriesAfterMutation(rows, request("trevando_reassign_v1", R"({"d":"d1","m":"m7"})"));
    EXPECT_EQ(reassigned[1],
              json(R"({"delivery_id":"d1","revision":3,"status":"assigned","workflow_status":"assigned",
                                     "courier_member_id":"m7","courier_name":"Awa","is_mine":false,
                                     "has_custody":false,"can_claim":false,"lines":[{"order_line_id":"l1"}]})"));
}

// The list comes back unchanged in five cases: the named delivery is absent, the RPC is command or
// hold, params is not an object, or params has no d. In the last case the row without a
// delivery_id is not matched either.
TEST(PatchDeliveriesAfterMutation, LeavesRowsAloneOtherwise) {
    const Records rows{json(R"({"delivery_id":"d1","status":"planned"})"), json(R"({"status":"planned"})")};
    const Record cases[] = {
        json(R"({"rpc":"trevando_claim_v1","params":{"d":"gone"}})"),
        json(R"({"rpc":"trevando_command_v1","params":{"d":"d1","kind":"status"}})"),
        json(R"({"rpc":"trevando_claim_v1","params":"d1"})"),
        json(R"({"rpc":"trevando_claim_v1","params":{}})"),
        json(R"({"rpc":"trevando_hold_v1","params":{"d":"d1"}})"),
    };
    for (const Record& request : cases)
        EXPECT_EQ(patchDeliveriesAfterMutation(rows, request), rows)
            << QJsonDocument(request).toJson().toStdString();
}
