// The joining page's state: the read at creation, acceptance with trimmed names, one message per call,
// a refusal that keeps the invitation, and answers that outlive the page.

#include "application/delivery_invitation_join.h"
#include "scripted_invitation_rpc.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Sixty-four characters built by repetition; the unreadable-invitation test checks that no error
// message ever quotes it back.
const QString token = u"0123456789abcdef"_s.repeated(4);

// Expected answer for the read; later tests compare the page's invitation with it, so a refused
// accept must leave it unchanged.
const Record invitation{
    {u"workspace_name"_s, u"Maison Ekwa"_s}, {u"store_name"_s, u"Ekwa Akwa"_s}, {u"status"_s, u"active"_s}};

// Every test builds its own fixture, so scripted answers, held functions and the call log never
// carry over between cases.
struct JoinFixture {
    std::shared_ptr<ScriptedInvitationRpc> script = std::make_shared<ScriptedInvitationRpc>();
    // The page gets the script's reader and the token at construction, and both load and accept go
    // through that reader.
    std::unique_ptr<DeliveryInvitationJoin> join =
        std::make_unique<DeliveryInvitationJoin>(ScriptedInvitationRpc::reader(script), token);

    // Loaded with the invitation read.
    void loaded(const Record& answer = invitation) {
        // The answer is scripted before load is invoked, so the read finds it when the call
        // reaches the script.
        script->answers.insert(ScriptedInvitationRpc::readFunction(), answer);
        run(join->load());
        // A fatal assertion here only leaves this helper, which is why callers wrap loaded in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(join->isBusy());
    }
};

} // namespace

TEST(DeliveryInvitationJoin, ReadsTheInvitationOnceWhileBusy) {
    JoinFixture f;
    // The page reports busy before load is ever called.
    EXPECT_TRUE(f.join->isBusy()) << "busy from creation";
    // Holding the read keeps the first call pending while a second load is attempted.
    f.script->held.insert(ScriptedInvitationRpc::readFunction());
    f.script->answers.insert(ScriptedInvitationRpc::readFunction(), invitation);
    auto loading = start(f.join->load());
    f.join->load();
    spinFor(20);
    EXPECT_TRUE(f.join->isBusy());
    // A single entry in the call log shows the second load issued no read of its own.
    ASSERT_EQ(f.script->calls.size(), 1) << "one read";
    EXPECT_EQ(f.script->calls[0].params, (QJsonObject{{u"token"_s, token}}));

    // Releasing the held read lets the started load task finish.
    f.script->held.clear();
    ASSERT_TRUE(spinUntil([&] { return loading->done; }));
    EXPECT_FALSE(f.join->isBusy());
    EXPECT_EQ(f.join->invitation(), invitation);
    EXPECT_FALSE(f.join->isAccepted());
    EXPECT_TRUE(f.join->error().isEmpty());
}

TEST(DeliveryInvitationJoin, AnUnreadableInvitationGivesTheOneMessage) {
    // There are three failing reads: a refusal, an answer that is an array, and no scripted answer
    // at all. Each must give the same message.
    const std::pair<const char*, std::function<void(ScriptedInvitationRpc&)>> cases[] = {
        {"refused", [](ScriptedInvitationRpc& s) { s.refuse(ScriptedInvitationRpc::readFunction()); }},
        {"not an object",
         [](ScriptedInvitationRpc& s) {
             s.answers.insert(ScriptedInvitationRpc::readFunction(), QJsonArray());
         }},
        {"null", [](ScriptedInvitationRpc&) {}},
    };
    for (const auto& [name, script] : cases) {
        JoinFixture f;
        script(*f.script);
        run(f.join->load());
        EXPECT_FALSE(f.join->isBusy()) << name;
        EXPECT_FALSE(f.join->invitation()) << name;
        EXPECT_EQ(f.join->error(), DeliveryInvitationJoin::unreadableMessage()) << name;
        EXPECT_FALSE(f.join->error().contains(token)) << name;
    }
}

TEST(DeliveryInvitationJoin, AcceptsWithTrimmedNamesAndBlankNamesDoNothing) {
    JoinFixture f;
    ASSERT_NO_FATAL_FAILURE(f.loaded());
    QSignalSpy joined(f.join.get(), &DeliveryInvitationJoin::joined);
    QSignalSpy changed(f.join.get(), &DeliveryInvitationJoin::changed);

    // In each pair at least one name is blank after trimming, such as "  " with "Kouam", so none
    // of them may reach the accept function.
    for (const auto& [first, last] : {std::pair(u""_s, u""_s), {u"  "_s, u"Kouam"_s}, {u"Zoé"_s, u"\t"_s}}) {
        run(f.join->accept(first, last));
    }
    EXPECT_EQ(f.script->count(ScriptedInvitationRpc::acceptFunction()), 0);
    // If changed never fires, blank input set no error and never toggled busy.
    EXPECT_EQ(changed.count(), 0) << "no message, no busy flash";

    // "  Zoé " and " Kouam" trim to "Zoé" and "Kouam", as the sent parameters confirm.
    run(f.join->accept(u"  Zoé "_s, u" Kouam"_s));
    ASSERT_EQ(f.script->count(ScriptedInvitationRpc::acceptFunction()), 1);
    EXPECT_EQ(f.script->calls.last().params,
              (QJsonObject{{u"token"_s, token}, {u"first_name"_s, u"Zoé"_s}, {u"last_name"_s, u"Kouam"_s}}));
    EXPECT_EQ(joined.count(), 1);
    EXPECT_FALSE(f.join->isBusy());
}

TEST(DeliveryInvitationJoin, ARefusalKeepsTheInvitationAndAllowsAnotherTry) {
    JoinFixture f;
    ASSERT_NO_FATAL_FAILURE(f.loaded());
    QSignalSpy joined(f.join.get(), &DeliveryInvitationJoin::joined);
    f.script->refuse(ScriptedInvitationRpc::acceptFunction());
    // The accept is both refused and held, so it stays in flight until released and then fails.
    f.script->held.insert(ScriptedInvitationRpc::acceptFunction());
    auto accepting = start(f.join->accept(u"Zoé"_s, u"Kouam"_s));
    EXPECT_TRUE(f.join->isBusy());
    // A second accept while busy must return without making a call.
    run(f.join->accept(u"Zoé"_s, u"Kouam"_s));
    EXPECT_EQ(f.script->count(ScriptedInvitationRpc::acceptFunction()), 1) << "ignored while busy";

    f.script->held.clear();
    ASSERT_TRUE(spinUntil([&] { return accepting->done; }));
    EXPECT_EQ(f.join->error(), DeliveryInvitationJoin::refusedMessage());
    EXPECT_EQ(f.join->invitation(), invitation);
    EXPECT_FALSE(f.join->isBusy());
    EXPECT_EQ(joined.count(), 0);

    // With the scripted refusal removed, the next accept succeeds, which proves the refused page
    // can still join.
    f.script->failures.clear();
    run(f.join->accept(u"Zoé"_s, u"Kouam"_s));
    EXPECT_TRUE(f.join->error().isEmpty()) << "cleared when trying again";
    EXPECT_EQ(joined.count(), 1);
}

TEST(DeliveryInvitationJoin, AnswersAfterTheEndAreDropped) {
    // Runs once per function; the accept case loads first, because accepting needs a read
    // invitation.
    for (const QString& function :
         {ScriptedInvitationRpc::readFunction(), ScriptedInvitationRpc::acceptFunction()}) {
        JoinFixture f;
        if (function == ScriptedInvitationRpc::acceptFunction()) {
            ASSERT_NO_FATAL_FAILURE(f.loaded());
        }
        f.script->held.insert(function);
        auto task = function == ScriptedInvitationRpc::readFunction()
                        ? start(f.join->load())
                        : start(f.join->accept(u"Zoé"_s, u"Kouam"_s));
        ASSERT_TRUE(spinUntil([&] { return f.script->count(function) == 1; }));
        // The page is destroyed while its call is held, so the answer arrives with no page left to
        // receive it.
        f.join.reset();
        f.script->held.clear();
        EXPECT_TRUE(spinUntil([&] { return task->done; })) << function.toStdString();
        // The orphaned task must still finish with no error escaping it.
        EXPECT_FALSE(task->error) << "nothing escapes";
    }
}
