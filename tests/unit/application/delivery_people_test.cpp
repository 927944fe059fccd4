// Creating an invitation goes to the right backend call for each role, with the parameters on the wire;
// the e-mail send carries a fresh lower-case v4 send_id each time.

#include "application/delivery_people.h"
#include "data/delivery_invitation_sender.h"
#include "data/delivery_staff_repository.h"
#include "task_runner.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Records each backend call, by name and with its parameters, in call order. It also holds the
// answers to give.
struct Calls {
    QList<std::pair<QString, QJsonObject>> list;
    QJsonValue rpcAnswer;
    DeliveryInvitationEmailAnswer functionAnswer;
};

// Logs the call, then answers with a copy of the configured value.
QCoro::Task<QJsonValue> rpcAnswer(std::shared_ptr<Calls> calls, QString name, QJsonObject params) {
    calls->list.append({name, params});
    QJsonValue value = calls->rpcAnswer;
    co_return value;
}

// Same as rpcAnswer, for the e-mail function call and its body.
QCoro::Task<DeliveryInvitationEmailAnswer> functionAnswer(std::shared_ptr<Calls> calls, QString name,
                                                          QJsonObject body) {
    calls->list.append({name, body});
    DeliveryInvitationEmailAnswer answer = calls->functionAnswer;
    co_return answer;
}

// The staff repository and the invitation sender share one rpc and write into one Calls. A test
// therefore sees every call from both, in order. The rpc ignores its timeout argument.
struct Fixture {
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    DeliveryRpc rpc = [c = calls](QString name, QJsonObject params,
                                  std::optional<std::chrono::milliseconds>) {
        return rpcAnswer(c, std::move(name), std::move(params));
    };
    DeliveryPeople people{
        std::make_shared<DeliveryStaffRepository>(rpc),
        std::make_shared<DeliveryInvitationSender>(rpc, [c = calls](QString name, QJsonObject body) {
            return functionAnswer(c, std::move(name), std::move(body));
        })};
};

// The scope's workspace_id and store_id go on the wire as "w" and "s".
const Record scope{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}};

} // namespace

// A courier invitation goes to the v2 invite function without role or cash fields, so receiveCash
// is not sent. A manager sends receive_cash as asked. A supervisor sends receive_cash false even
// when true was asked. The created record is the RPC's object answer.
TEST(DeliveryPeople, EachRoleGoesToItsFunction) {
    Fixture f;
    f.calls->rpcAnswer = QJsonObject{{u"link"_s, u"l"_s}, {u"invite_id"_s, u"i"_s}};
    struct Case {
        DeliveryInvitationRole role;
        bool receiveCash;
        QString function;
        QJsonObject params;
    };
    const Case cases[] = {
        {DeliveryInvitationRole::courier, true, u"trevando_invite_create_v2"_s,
         QJsonObject{{u"w"_s, u"w1"_s}, {u"s"_s, u"s1"_s}, {u"email"_s, u"a@b.test"_s}}},
        {DeliveryInvitationRole::manager, true, u"trevando_staff_invite_create_v1"_s,
         QJsonObject{{u"w"_s, u"w1"_s},
                     {u"s"_s, u"s1"_s},
                     {u"email"_s, u"a@b.test"_s},
                     {u"role_key"_s, u"manager"_s},
                     {u"receive_cash"_s, true}}},
        {DeliveryInvitationRole::supervisor, true, u"trevando_staff_invite_create_v1"_s,
         QJsonObject{{u"w"_s, u"w1"_s},
                     {u"s"_s, u"s1"_s},
                     {u"email"_s, u"a@b.test"_s},
                     {u"role_key"_s, u"supervisor"_s},
                     {u"receive_cash"_s, false}}},
    };
    for (const Case& c : cases) {
        // Cleared per case so the size check sees only this case's call.
        f.calls->list.clear();
        const Outcome<Record> created =
            run(f.people.requestInvitation(scope, u"a@b.test"_s, c.role, c.receiveCash));
        EXPECT_EQ(valueOf(created), f.calls->rpcAnswer.toObject());
        ASSERT_EQ(f.calls->list.size(), 1);
        EXPECT_EQ(f.calls->list[0].first, c.function);
        EXPECT_EQ(f.calls->list[0].second, c.params);
    }
    // A courier answer that is not an object fails.
    f.calls->rpcAnswer = QJsonValue(u"link"_s);
    EXPECT_TRUE(
        run(f.people.requestInvitation(scope, u"a@b.test"_s, DeliveryInvitationRole::courier, false)).error);
    // Without backend access every call fails instead of crashing.
    EXPECT_TRUE(
        run(DeliveryPeople().requestInvitation(scope, u"a@b.test"_s, DeliveryInvitationRole::manager, false))
            .error);
    EXPECT_TRUE(run(DeliveryPeople().sendInvitationEmail(u"w1"_s, u"i1"_s)).error);
}

TEST(DeliveryPeople, EmailSendBodyWithAFreshSendId) {
    Fixture f;
    f.calls->functionAnswer = {200, QJsonObject{{u"accepted"_s, true}}};
    // The status comes through from the function's answer.
    const Outcome<DeliveryInvitationEmailAnswer> first = run(f.people.sendInvitationEmail(u"w1"_s, u"i1"_s));
    EXPECT_EQ(valueOf(first).status, 200);
    run(f.people.sendInvitationEmail(u"w1"_s, u"i1"_s));
    ASSERT_EQ(f.calls->list.size(), 2);
    const QJsonObject body = f.calls->list[0].second;
    EXPECT_EQ(f.calls->list[0].first, u"pendrix-limited-invitation"_s);
    const QString sendId = body.value(u"send_id").toString();
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s)
                    .match(sendId)
                    .hasMatch())
        << sendId.toStdString();
    // Everything but send_id must match exactly, so no other field is added.
    QJsonObject rest = body;
    rest.remove(u"send_id"_s);
    EXPECT_EQ(rest, (QJsonObject{{u"workspace_id"_s, u"w1"_s},
                                 {u"kind"_s, u"invite"_s},
                                 {u"entity_id"_s, u"i1"_s},
                                 {u"purpose"_s, u"invitation"_s}}));
    // The second send of the same invitation carries a different send_id.
    EXPECT_NE(f.calls->list[1].second.value(u"send_id").toString(), sendId);
}
