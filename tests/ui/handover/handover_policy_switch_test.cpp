/*
 * Tests the switch that reads and saves a workspace's handover policy through a scripted handover
 * backend. Each fixture sets the policy answer the backend will give, then builds the switch for
 * workspace w1 in a window that is not yet shown. showAndSettle shows the window and spins until
 * the switch is no longer busy. The backend logs its calls and saved policies, and it can be told
 * to hold a call or to fail a read or a save.
 */
#include "presentation/handover/handover_policy_switch.h"
#include "scripted_delivery_handover.h"
#include "task_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Expected after both a failed read and a failed save, whatever the backend's exception says.
const QString ownerOnly = u"Option réservée au propriétaire."_s;

struct Fixture {
    explicit Fixture(Record policy) {
        // The answer is set before the switch is built, since the switch reads it when it is first
        // shown.
        proofs->policyAnswer = std::move(policy);
        policySwitch = new HandoverPolicySwitch(u"w1"_s, proofs, &window);
    }
    void showAndSettle() {
        window.show();
        // spinUntil returns false if the switch stays busy, which fails the test here instead of
        // going on with a half-loaded switch.
        ASSERT_TRUE(spinUntil([this] { return !policySwitch->isBusy(); }));
    }

    std::shared_ptr<ScriptedDeliveryHandover> proofs = std::make_shared<ScriptedDeliveryHandover>();
    QWidget window;
    HandoverPolicySwitch* policySwitch;
};

// Builds a policy record with separate video and photo flags and the manager right.
Record policy(bool video, bool photo, bool canManage) {
    return Record{{u"workspace_id"_s, u"w1"_s},
                  {u"video_required"_s, video},
                  {u"photo_required"_s, photo},
                  {u"can_manage"_s, canManage}};
}

} // namespace

TEST(HandoverPolicySwitch, ReadsThePolicyWhenFirstShownAndLetsOnlyAManagerEdit) {
    // This record has a single required key and neither video_required nor photo_required, yet
    // video ends up ticked and photo unticked.
    Fixture owner(Record{{u"workspace_id"_s, u"w1"_s}, {u"required"_s, true}, {u"can_manage"_s, true}});
    EXPECT_TRUE(owner.proofs->calls.isEmpty()) << "nothing is read before the switch is shown";
    EXPECT_FALSE(owner.policySwitch->videoBox()->isEnabled());
    owner.showAndSettle();
    // Hiding and showing again does not read a second time: calls holds a single policy entry.
    owner.window.hide();
    owner.window.show();
    EXPECT_EQ(owner.proofs->calls, QStringList{u"policy"_s});
    EXPECT_EQ(owner.policySwitch->videoBox()->objectName(), u"handover-policy-video"_s);
    EXPECT_EQ(owner.policySwitch->photoBox()->objectName(), u"handover-policy-photo"_s);
    EXPECT_TRUE(owner.policySwitch->videoBox()->isChecked());
    EXPECT_FALSE(owner.policySwitch->photoBox()->isChecked());
    EXPECT_TRUE(owner.policySwitch->videoBox()->isEnabled());
    EXPECT_TRUE(owner.policySwitch->photoBox()->isEnabled());

    Fixture courier(policy(false, true, false));
    courier.showAndSettle();
    EXPECT_TRUE(courier.policySwitch->photoBox()->isChecked());
    EXPECT_FALSE(courier.policySwitch->photoBox()->isEnabled());
    EXPECT_FALSE(courier.policySwitch->videoBox()->isEnabled());

    // The answer would allow managing, but the read error wins, and the boxes stay disabled and
    // unticked.
    Fixture failed(policy(true, true, true));
    failed.proofs->policyError = std::make_exception_ptr(std::runtime_error("forbidden"));
    failed.showAndSettle();
    EXPECT_EQ(failed.policySwitch->errorText(), ownerOnly);
    EXPECT_FALSE(failed.policySwitch->videoBox()->isEnabled());
    EXPECT_FALSE(failed.policySwitch->videoBox()->isChecked());
}

TEST(HandoverPolicySwitch, ATickSavesThatKindWithTheOtherAsShownAndAFailureLeavesTheBoxes) {
    Fixture f(policy(false, true, true));
    f.showAndSettle();

    // hold keeps the save pending so the busy state and the disabled other box can be checked.
    f.proofs->hold = true;
    f.policySwitch->videoBox()->click();
    EXPECT_TRUE(f.policySwitch->isBusy());
    EXPECT_FALSE(f.policySwitch->photoBox()->isEnabled()) << "no second save while one runs";
    f.proofs->hold = false;
    ASSERT_TRUE(spinUntil([&] { return !f.policySwitch->isBusy(); }));
    ASSERT_EQ(f.proofs->savedPolicies.size(), 1);
    // Ticking video while photo is already on sends both as true.
    EXPECT_EQ(f.proofs->savedPolicies[0], (std::pair{true, true})); // (photo, video)
    EXPECT_EQ(f.policySwitch->requirements(), (HandoverRequirements{.video = true, .photo = true}));

    // Unticking photo now fails: the save is still sent with photo false and video true, but the
    // box goes back to ticked, is enabled again, and the error label is shown.
    f.proofs->saveError = std::make_exception_ptr(std::runtime_error("refused"));
    f.policySwitch->photoBox()->click();
    ASSERT_TRUE(spinUntil([&] { return !f.policySwitch->isBusy(); }));
    EXPECT_EQ(f.proofs->savedPolicies.last(), (std::pair{false, true}));
    EXPECT_EQ(f.policySwitch->errorText(), ownerOnly);
    EXPECT_TRUE(f.policySwitch->photoBox()->isChecked()) << "the box shows the policy still in force";
    EXPECT_TRUE(f.policySwitch->findChild<QLabel*>(u"handover-policy-error"_s)->isVisible());
    EXPECT_TRUE(f.policySwitch->photoBox()->isEnabled());
}
