// The invitation rules: the roles' texts, which answers count as a created invitation, the dialog's
// creation and shop-change rules, and the e-mail outcome.

#include "domain/people/delivery_invitation_rules.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses a JSON literal into a Record. A malformed literal gives an empty object, because the null
// document that QJsonDocument::fromJson returns has an empty object(), so a typo in a fixture
// quietly becomes an empty row.
Record row(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Both scopes share workspace w1 but differ in store_id, and both carry can_assign as JSON true.
// The form may create invitations in either, and moving from one to the other counts as a key
// change.
const Record shopA = row(R"({"workspace_id":"w1","store_id":"a","store_name":"Akwa","can_assign":true})");
const Record shopB = row(R"({"workspace_id":"w1","store_id":"b","store_name":"Bastos","can_assign":true})");
// A well-formed answer whose source, per RecognisedAnswers, is accepted for the manager and
// supervisor roles. It is reused below as the successful creation answer.
const Record answer = row(R"({"link":"https://h/join#invite=x","invite_id":"i1","source":"pendrix_shared"})");

// Turns the UTF-16 text constants and test addresses into QString so they compare with the form's
// fields.
QString text(const char16_t* value) {
    return QString::fromUtf16(value);
}

} // namespace

// The role list is fixed in the order courier, manager, supervisor. The texts are compared word
// for word, so any change of wording in the rules must be copied here.
TEST(DeliveryInvitationRules, RolesInOrderWithTheirTexts) {
    ASSERT_EQ(deliveryInvitationRoles(),
              (QList{DeliveryInvitationRole::courier, DeliveryInvitationRole::manager,
                     DeliveryInvitationRole::supervisor}));
    const DeliveryInvitationRoleText courier = deliveryInvitationRoleText(DeliveryInvitationRole::courier);
    EXPECT_EQ(courier.label, u"Livreur"_s);
    EXPECT_EQ(courier.team, u"Livreurs"_s);
    EXPECT_EQ(courier.description,
              u"Prend les commandes de cette boutique, déclare les livraisons et les espèces encaissées."_s);
    EXPECT_EQ(deliveryInvitationRoleText(DeliveryInvitationRole::manager).team, u"Managers livraison"_s);
    const DeliveryInvitationRoleText supervisor =
        deliveryInvitationRoleText(DeliveryInvitationRole::supervisor);
    EXPECT_EQ(supervisor.label, u"Superviseur"_s);
    EXPECT_EQ(supervisor.team, u"Superviseurs livraison"_s);
    EXPECT_TRUE(
        supervisor.description.endsWith(u"Ne prend aucune commande et ne valide ni livraison ni dépôt."_s));
}

// Whether an answer counts depends on the role. For courier, a non-empty string link and a string
// invite_id are enough, with source absent or the courier source. For manager and supervisor, only
// the shared source counts. An empty link, a numeric invite_id or a missing link rejects the
// answer for any role.
TEST(DeliveryInvitationRules, RecognisedAnswers) {
    struct Case {
        const char* answer;
        DeliveryInvitationRole role;
        bool recognised;
    };
    const Case cases[] = {
        {R"({"link":"l","invite_id":"i","source":"pendrix_shared"})", DeliveryInvitationRole::manager, true},
        {R"({"link":"l","invite_id":"i"})", DeliveryInvitationRole::manager, false},
        {R"({"link":"l","invite_id":"i","source":"trevando_courier"})", DeliveryInvitationRole::supervisor,
         false},
        {R"({"link":"l","invite_id":"i","source":"trevando_courier"})", DeliveryInvitationRole::courier,
         true},
        {R"({"link":"l","invite_id":"i"})", DeliveryInvitationRole::courier, true},
        {R"({"link":"","invite_id":"i"})", DeliveryInvitationRole::courier, false},
        {R"({"link":"l","invite_id":7})", DeliveryInvitationRole::courier, false},
        {R"({"invite_id":"i","source":"pendrix_shared"})", DeliveryInvitationRole::supervisor, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryInvitationAnswerRecognised(row(c.answer), c.role), c.recognised) << c.answer;
}

// A new form starts on the supervisor role. Each bad address sets the badAddress error and leaves
// busy false. A good address is trimmed only in the returned creation, never in the form's own
// email field.
TEST(DeliveryInvitationRules, CreationChecksTheAddressAndKeepsWhatWasTyped) {
    DeliveryInvitationForm form = DeliveryInvitationForm::forScope(shopA);
    EXPECT_EQ(form.role, DeliveryInvitationRole::supervisor);
    // The rejected shapes are an empty address, one with no at sign, one with no dot in the
    // domain, one with an inner space, and one with an empty local part.
    for (const char16_t* bad : {u"", u"zoe", u"zoe@example", u"zo e@example.test", u"@example.test"}) {
        form.email = text(bad);
        EXPECT_FALSE(form.startCreation(shopA));
        EXPECT_EQ(form.error, text(DeliveryInvitationTexts::badAddress));
        EXPECT_FALSE(form.busy);
    }
    form.email = u"  zoe@example.test "_s;
    form.chooseRole(DeliveryInvitationRole::manager);
    form.receiveCash = true;
    // startCreation returns an optional request. Once a request is given, busy stays true until
    // finishCreation, so a second start is refused.
    const auto creation = form.startCreation(shopA);
    ASSERT_TRUE(creation);
    EXPECT_EQ(creation->email, u"zoe@example.test"_s);
    EXPECT_TRUE(creation->receiveCash);
    EXPECT_TRUE(form.busy);
    EXPECT_FALSE(form.error);
    EXPECT_FALSE(form.startCreation(shopA)) << "one creation at a time";

    // A failure, or an answer not recognised, keeps the address and role.
    form.finishCreation(*creation, row(R"({"link":"l","invite_id":"i"})"));
    EXPECT_FALSE(form.busy);
    EXPECT_FALSE(form.result);
    EXPECT_EQ(form.error, text(DeliveryInvitationTexts::notConfirmed));
    EXPECT_EQ(form.email, u"  zoe@example.test "_s);
    EXPECT_EQ(form.role, DeliveryInvitationRole::manager);

    const auto again = form.startCreation(shopA);
    ASSERT_TRUE(again);
    // A recognised answer is stored whole as result.
    form.finishCreation(*again, answer);
    EXPECT_EQ(form.result, answer);

    // Choosing a role clears receive cash; a Supervisor never carries it.
    form.receiveCash = true;
    // chooseRole resets receiveCash whatever role is chosen, which is why the test above sets the
    // flag only after choosing manager.
    form.chooseRole(DeliveryInvitationRole::supervisor);
    EXPECT_FALSE(form.receiveCash);

    // This scope has no can_assign as JSON true, so canCreate is false. startCreation then refuses
    // without setting any error, unlike the bad-address path.
    DeliveryInvitationForm refused = DeliveryInvitationForm::forScope(row(R"({"store_id":"a"})"));
    refused.email = u"zoe@example.test"_s;
    EXPECT_FALSE(refused.canCreate());
    EXPECT_FALSE(refused.startCreation(shopA));
    EXPECT_FALSE(refused.error);
}

// A real scope change during a running creation increments generation and resets email, role and
// receiveCash to their initial values. It also shows shopChanged, while busy stays true until the
// pending creation is finished.
TEST(DeliveryInvitationRules, ShopChangeWhileCreatingDropsTheAnswer) {
    DeliveryInvitationForm form = DeliveryInvitationForm::forScope(shopA);
    form.email = u"zoe@example.test"_s;
    form.chooseRole(DeliveryInvitationRole::manager);
    form.receiveCash = true;
    const auto creation = form.startCreation(shopA);
    ASSERT_TRUE(creation);

    // Same key (another name): nothing changes.
    Record renamed = shopA;
    renamed.insert(u"store_name"_s, u"Akwa 2"_s);
    // Only store_name differs, so the key is equal: applyScope returns false and generation stays
    // 0.
    EXPECT_FALSE(form.applyScope(renamed));
    EXPECT_EQ(form.generation, 0);

    EXPECT_TRUE(form.applyScope(shopB));
    EXPECT_EQ(form.generation, 1);
    EXPECT_EQ(form.error, text(DeliveryInvitationTexts::shopChanged));
    EXPECT_TRUE(form.email.isEmpty());
    EXPECT_EQ(form.role, DeliveryInvitationRole::supervisor);
    EXPECT_FALSE(form.receiveCash);
    EXPECT_TRUE(form.busy);

    // The late success is dropped silently, a late failure too.
    form.finishCreation(*creation, answer);
    EXPECT_FALSE(form.result);
    EXPECT_EQ(form.error, text(DeliveryInvitationTexts::shopChanged));
    EXPECT_FALSE(form.busy);

    // Losing the right to assign is a change of key; without a creation running it clears the error.
    form.result = answer;
    Record withdrawn = shopB;
    withdrawn.insert(u"can_assign"_s, false);
    // Same workspace and store, but can_assign turns false. applyScope still reports a change, and
    // creation is no longer allowed.
    EXPECT_TRUE(form.applyScope(withdrawn));
    EXPECT_FALSE(form.error);
    EXPECT_FALSE(form.result);
    EXPECT_FALSE(form.canCreate());
}

// Confirmed only for status 200 with an object whose accepted is JSON true. A string "true", a
// refusal with a reason, a non-object body and a 202 are all unconfirmed. Status 403, status 500
// and no answer at all give the unknown status.
TEST(DeliveryInvitationRules, EmailOutcome) {
    const QString confirmed = u"Invitation confiée au service e-mail."_s;
    const QString unconfirmed = u"Envoi non confirmé. Vérifiez son statut avant un nouvel envoi."_s;
    const QString unknown = u"Statut inconnu. Aucun renvoi automatique."_s;
    struct Case {
        std::optional<DeliveryInvitationEmailAnswer> answer;
        QString outcome;
    };
    const Case cases[] = {
        {DeliveryInvitationEmailAnswer{200, row(R"({"accepted":true})")}, confirmed},
        {DeliveryInvitationEmailAnswer{200, row(R"({"accepted":"true"})")}, unconfirmed},
        {DeliveryInvitationEmailAnswer{200, row(R"({"accepted":false,"reason":"rate_limited"})")},
         unconfirmed},
        {DeliveryInvitationEmailAnswer{202, row(R"({"accepted":true})")}, unconfirmed},
        {DeliveryInvitationEmailAnswer{200, QJsonValue(u"ok"_s)}, unconfirmed},
        {DeliveryInvitationEmailAnswer{403, row(R"({"accepted":true})")}, unknown},
        {DeliveryInvitationEmailAnswer{500, QJsonValue::Undefined}, unknown},
        {std::nullopt, unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryInvitationEmailOutcome(c.answer), c.outcome) << (c.answer ? c.answer->status : -1);
}
