// Bone hierarchies, skeletal animation on skeleton instances (time, loop,
// end, listeners, weighted blending), attachments and bone constraints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SkeletonTestSupport.h"
#include "support/TestEnv.h"
#include "varn/entity/NodeManager.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"

using namespace Varn;
using namespace SkeletonTestSupport;

namespace
{
Math::Transform At(const Vec3& position, const Quat& orientation = Quat())
{
    return Math::Transform{orientation, position, Vec3(1, 1, 1)};
}

// A, B(A), C, D(C): A at (0, 1, 0) turned 90 degrees about Z, B 2 along
// A's x, C at (5, 0, 0), D at (0, 0, 1) under C.
BoneHierarchyDef FourBones()
{
    BoneHierarchyDef hierarchy;
    BoneHierarchyDef::BoneRef* a =
        hierarchy.AddRootBone("A", At(Vec3(0, 1, 0), AxisAngle(90, Vec3(0, 0, 1))));
    a->AddChildBone("B", At(Vec3(2, 0, 0)));
    BoneHierarchyDef::BoneRef* c = hierarchy.AddRootBone("C", At(Vec3(5, 0, 0)));
    c->AddChildBone("D", At(Vec3(0, 0, 1)));
    return hierarchy;
}

TEST(BoneHierarchyTest, ParentsPrecedeChildrenAndNamesFindBones)
{
    BoneHierarchyDef hierarchy = FourBones();
    const char* stored[] = {"A", "C", "B", "D"};
    ASSERT_EQ(4u, hierarchy.GetBoneCount());
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(IdString(stored[i]), hierarchy.GetBones()[i].nameId) << i;
        EXPECT_EQ(i, hierarchy.FindBoneIndex(IdString(stored[i]).GetValue())) << stored[i];
    }
    const uint16_t order[] = {0, 2, 1, 3};
    for (uint16_t creation = 0; creation < 4; ++creation)
        EXPECT_EQ(order[creation], hierarchy.GetOrderIndex(creation)) << creation;
    EXPECT_EQ(1, hierarchy.FindBoneDef(IdString("D").GetValue())->depth);
    EXPECT_EQ(0xFFFF, hierarchy.FindBoneIndex(IdString("E").GetValue()));
    EXPECT_EQ(nullptr, hierarchy.FindBoneRef(IdString("E").GetValue()));
    EXPECT_STREQ("B", hierarchy.FindBoneRef(IdString("B").GetValue())->GetBoneName());
    EXPECT_EQ(4u, hierarchy.GetBoneRefs().size());

    // The inverse binding pose undoes the binding pose relative to the
    // skeleton: B sits at (0, 3, 0) turned 90 degrees about Z.
    const BoneHierarchyDef::BoneRecord& b = *hierarchy.FindBoneDef(IdString("B").GetValue());
    ExpectNear(Vec3(0, -3, 0), b.inversePosition, "B inverse position");
    ExpectSameRotation(AxisAngle(-90, Vec3(0, 0, 1)), b.inverseOrientation, "B inverse orientation");

    // A parent unknown when the bone is added gives a root; a copy has
    // references of its own.
    BoneHierarchyDef copy = hierarchy;
    EXPECT_NE(nullptr, copy.AddBone("orphan", IdString("nobody").GetValue(), At(Vec3(1, 2, 3))));
    EXPECT_EQ(0, copy.FindBoneDef(IdString("orphan").GetValue())->depth);
    ExpectNear(Vec3(-1, -2, -3), copy.FindBoneDef(IdString("orphan").GetValue())->inversePosition,
               "root formula");
    EXPECT_EQ(4u, hierarchy.GetBoneCount());
    EXPECT_NE(nullptr, copy.FindBoneRef(IdString("A").GetValue())->AddChildBone("A2", At(Vec3())));
    EXPECT_EQ(0xFFFF, hierarchy.FindBoneIndex(IdString("A2").GetValue()))
        << "the copy's references add to the copy";
}

TEST(BoneHierarchyTest, DuplicatesAndTooManyBonesAreRefused)
{
    BoneHierarchyDef hierarchy = FourBones();
    const std::string before = VarnTest::LogText();
    EXPECT_NE(nullptr,
              hierarchy.FindBoneRef(IdString("B").GetValue())->AddAttachment("muzzle", At(Vec3(1, 0, 0))));
    EXPECT_EQ(nullptr, hierarchy.FindBoneRef(IdString("D").GetValue())->AddAttachment("muzzle", At(Vec3())));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Attachment already added"));
    EXPECT_EQ(nullptr, hierarchy.AddRootBone("A", At(Vec3())));
    ASSERT_EQ(1u, hierarchy.GetAttachments().size());
    EXPECT_EQ(IdString("B").GetValue(), hierarchy.GetAttachments()[0].parent);

    BoneHierarchyDef big;
    for (uint32_t i = 0; i < BoneHierarchyDef::MAX_BONES; ++i)
        ASSERT_NE(nullptr, big.AddRootBone(("bone" + std::to_string(i)).c_str(), At(Vec3())));
    const std::string full = VarnTest::LogText();
    EXPECT_EQ(nullptr, big.AddRootBone("one too many", At(Vec3())));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(full).find("254"));
}

class SkeletonInstanceTest : public testing::Test
{
protected:
    class Recorder : public SkeletonInstance::Listener
    {
    public:
        void OnAnimationStarted(IdString name) override
        {
            events.push_back(std::string("+") + name.GetString());
        }
        void OnAnimationStopped(IdString name) override
        {
            events.push_back(std::string("-") + name.GetString());
        }
        std::vector<std::string> events;
    };

    void SetUp() override
    {
        m_skeleton = IntrusivePtr<Skeleton>(new Skeleton(nullptr, UtfString("four"), 1, nullptr));
        BoneHierarchyDef hierarchy = FourBones();
        hierarchy.FindBoneRef(IdString("B").GetValue())->AddAttachment("tip", At(Vec3(1, 0, 0)));
        m_skeleton->SetHierarchy(hierarchy);
        // "slide": B offset by (0, 0, 2) over 2 s; D turned 90 degrees about
        // X at 2 s. "grow": B scaled by 3 and turned about Y at 1 s.
        SkeletalAnim* slide = m_skeleton->CreateAnimation("slide", Vector<uint16_t>{1, 3});
        Vector<Math::Transform> key(2);
        slide->AddKeyFrame(0.0f, key);
        key[0].position = Vec3(0, 0, 2);
        key[1].orientation = AxisAngle(90, Vec3(1, 0, 0));
        slide->AddKeyFrame(2.0f, key);
        SkeletalAnim* grow = m_skeleton->CreateAnimation("grow", Vector<uint16_t>{1});
        Vector<Math::Transform> one(1);
        grow->AddKeyFrame(0.0f, one);
        one[0].scale = Vec3(3, 3, 3);
        one[0].orientation = AxisAngle(90, Vec3(0, 1, 0));
        grow->AddKeyFrame(1.0f, one);
        m_instance =
            IntrusivePtr<SkeletonInstance>(new SkeletonInstance(AllocatorCore::Instance(), m_skeleton));
        m_instance->AddListener(&m_recorder);
    }

    Bone& BoneNamed(const char* name) { return *m_instance->FindBone(IdString(name)); }

    IntrusivePtr<Skeleton> m_skeleton;
    IntrusivePtr<SkeletonInstance> m_instance;
    Recorder m_recorder;
};

TEST_F(SkeletonInstanceTest, SlotsFollowTheHierarchyAndPoseInOnePass)
{
    EXPECT_EQ(4u, m_instance->GetBoneCount());
    EXPECT_EQ(5, m_instance->GetSlotCount());
    const int16_t parents[] = {-1, -1, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(parents[i], m_instance->GetParentIndices()[i]) << i;
    EXPECT_EQ(IdString("C"), m_instance->GetBoneByCreationIndex(2)->GetNameId());
    EXPECT_EQ(nullptr, m_instance->GetBone(4));
    ExpectNear(Vec3(0, 3, 0), BoneNamed("B").GetDerivedTransform().position, "B");
    ExpectNear(Vec3(0, 4, 0), m_instance->FindNode(IdString("tip"))->GetDerivedTransform().position, "tip");
    ExpectNear(Vec3(1, 0, 0), m_instance->FindNode(IdString("tip"))->GetInitialPosition(), "tip binding");

    // Posed by hand: the bone and its own derived transform at once.
    BoneNamed("A").SetOrientation(Quat());
    EXPECT_EQ(Bone::CHANGED_BY_HAND, BoneNamed("A").GetFlags());
    BoneNamed("B").UpdateDerived();
    ExpectNear(Vec3(2, 1, 0), BoneNamed("B").GetDerivedTransform().position, "B after A turned back");
    // A last bound beyond the slots stops at them.
    m_instance->UpdateDerived(0, 0x7FFF);
    ExpectNear(Vec3(3, 1, 0), m_instance->FindNode(IdString("tip"))->GetDerivedTransform().position, "tip");

    // Run-time attachments: unique names, identity binding, reallocated slots.
    Attachment* added = BoneNamed("D").CreateAttachment("flag");
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(6, m_instance->GetSlotCount());
    ExpectSameRotation(Quat(), added->GetInitialOrientation(), "run-time attachment");
    EXPECT_EQ(nullptr, BoneNamed("D").CreateAttachment("B")) << "a bone's name";
    EXPECT_EQ(nullptr, added->CreateAttachment("sub"));
    m_instance->UpdateDerived(0, 0x7FFF);
    ExpectNear(Vec3(5, 0, 1), added->GetDerivedTransform().position, "flag on D");
    ExpectNear(Vec3(3, 1, 0), m_instance->FindNode(IdString("tip"))->GetDerivedTransform().position,
               "tip after the arrays moved");
}

TEST_F(SkeletonInstanceTest, TimeLoopEndAndListeners)
{
    AnimationState* slide = m_instance->FindAnimationState(IdString("slide"));
    ASSERT_NE(nullptr, slide);
    EXPECT_EQ(nullptr, m_instance->FindAnimationState(IdString("none")));

    // Looping, length 2: 1.9 + 0.3 shows the last frame at 2.2, then wraps.
    slide->SetLoop(true);
    slide->Enable();
    slide->Enable();
    EXPECT_EQ(1u, m_instance->GetActiveStates().size()) << "enabled twice, listed once";
    slide->SetTime(1.9f);
    m_instance->UpdateAnimations(0.3f);
    EXPECT_NEAR(2.2f, slide->GetTime(), 1e-5f);
    m_instance->ApplyAnimations();
    ExpectNear(Vec3(2, 0, 2), BoneNamed("B").GetPosition(), "held at the last frame");
    m_instance->UpdateAnimations(0.1f);
    EXPECT_NEAR(0.3f, slide->GetTime(), 1e-5f);
    m_instance->ApplyAnimations();
    ExpectNear(Vec3(2, 0, 0.3f), BoneNamed("B").GetPosition(), "wrapped");

    // Not looping: 1.5 + 0.5 at speed 2 is 2.5 and still active; the next
    // update ends it at 2 + the step and disables it.
    slide->SetLoop(false);
    slide->SetSpeed(2.0f);
    slide->SetTime(1.5f);
    m_instance->UpdateAnimations(0.5f);
    EXPECT_NEAR(2.5f, slide->GetTime(), 1e-5f);
    EXPECT_TRUE(slide->IsEnabled());
    m_instance->UpdateAnimations(0.1f);
    EXPECT_TRUE(slide->IsEnded());
    EXPECT_FALSE(slide->IsEnabled());
    EXPECT_NEAR(2.2f, slide->GetTime(), 1e-5f);
    EXPECT_TRUE(m_instance->GetActiveStates().empty());
    const std::vector<std::string> heard = {"+slide", "+slide", "-slide"};
    EXPECT_EQ(heard, m_recorder.events);

    // A negative time counts as 0; frozen states keep their time.
    slide->Enable();
    slide->SetTime(-1.0f);
    m_instance->ApplyAnimations();
    ExpectNear(Vec3(2, 0, 0), BoneNamed("B").GetPosition(), "before the start");
    slide->SetFrozen(true);
    m_instance->UpdateAnimations(1.0f);
    EXPECT_FLOAT_EQ(-1.0f, slide->GetTime());
}

TEST_F(SkeletonInstanceTest, TwoAnimationsAtHalfWeightKeepUnitRotationsAndPositiveScales)
{
    AnimationState* slide = m_instance->FindAnimationState(IdString("slide"));
    AnimationState* grow = m_instance->FindAnimationState(IdString("grow"));
    for (AnimationState* state : {slide, grow})
    {
        state->SetWeight(0.5f);
        state->Enable();
    }
    slide->SetTime(2.0f);
    grow->SetTime(1.0f);
    m_instance->ApplyAnimations();
    const Bone& b = BoneNamed("B");
    // Offsets at half weight: (0, 0, 2) / 2 on the binding position; the
    // scale half way from 1 to 3; the rotation half way to 90 about Y.
    ExpectNear(Vec3(2, 0, 1), b.GetPosition(), "position");
    ExpectNear(Vec3(2, 2, 2), b.GetLocalTransform().scale, "scale");
    ExpectSameRotation(AxisAngle(45, Vec3(0, 1, 0)), b.GetOrientation(), "orientation");
    const Quat& q = BoneNamed("D").GetOrientation();
    EXPECT_NEAR(1.0f, q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1e-5f) << "unit";
    ExpectSameRotation(AxisAngle(45, Vec3(1, 0, 0)), q, "D half way");

    // At weight 1 alone: binding then the key-framed offset.
    grow->Disable();
    slide->SetWeight(1.0f);
    m_instance->ApplyAnimations();
    ExpectNear(Vec3(2, 0, 2), b.GetPosition(), "full weight");
    ExpectNear(Vec3(1, 1, 1), b.GetLocalTransform().scale, "reset to the binding scale");
    ExpectSameRotation(AxisAngle(90, Vec3(1, 0, 0)), BoneNamed("D").GetOrientation(), "D");
}

TEST_F(SkeletonInstanceTest, BoneNodesFollowBonesUnderTheOwnerNode)
{
    NodeManager nodes(nullptr);
    Node* owner = nodes.GetRootNode()->CreateChild(false);
    owner->SetPosition(Vec3(10, 0, 0));
    EXPECT_EQ(nullptr, m_instance->GetBoneNode(IdString("tip"))) << "no owner yet";
    m_instance->SetOwnerNode(owner);
    EXPECT_EQ(nullptr, m_instance->GetBoneNode(IdString("nothing")));
    Node* tip = m_instance->GetBoneNode(IdString("tip"));
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(tip, m_instance->GetBoneNode(IdString("tip")));
    EXPECT_EQ(m_instance->FindNode(IdString("tip")), m_instance->FindByBoneNode(tip));
    Node* carried = nodes.GetRootNode()->CreateChild(false);
    BoneNamed("D").AttachNode(carried);

    BoneNamed("C").SetPosition(Vec3(6, 0, 0));
    m_instance->UpdatePose();
    ExpectNear(Vec3(10, 4, 0), tip->GetDerivedPosition(), "tip in the world");
    ExpectNear(Vec3(16, 0, 1), m_instance->GetWorldTransforms()[3].position, "D in the world");
    nodes.Update();
    ExpectNear(Vec3(16, 0, 1), carried->GetDerivedPosition(), "node on D");

    m_instance->SetOwnerNode(nullptr);
    EXPECT_EQ(nodes.GetRootNode(), carried->m_parent) << "children of bone nodes go to the root";
    m_instance = nullptr;
}

// Constraints: single axes drop the other axes, ranges from files limit
// their axis whichever bound comes first, two-axis solves return exact
// products, a constraint without axes logs.
TEST(SkeletonConstraintTest, LimitsTurnBonesBackIntoRange)
{
    using Desc = SkeletonConstraintDesc;
    const float rad = PI / 180.0f;
    Desc::BoneConstraint pitch;
    // "pitch -30:60" as read from a file: sign inverted, order kept.
    pitch.min[Desc::PITCH] = 30 * rad;
    pitch.max[Desc::PITCH] = -60 * rad;
    pitch.limited[Desc::PITCH] = 1;
    ExpectSameRotation(AxisAngle(20, Vec3(0, 1, 0)), Desc::Solve(pitch, AxisAngle(20, Vec3(0, 1, 0))),
                       "inside");
    ExpectSameRotation(AxisAngle(30, Vec3(0, 1, 0)), Desc::Solve(pitch, AxisAngle(80, Vec3(0, 1, 0))),
                       "above");
    ExpectSameRotation(AxisAngle(-60, Vec3(0, 1, 0)), Desc::Solve(pitch, AxisAngle(-100, Vec3(0, 1, 0))),
                       "below");
    ExpectSameRotation(AxisAngle(20, Vec3(0, 1, 0)),
                       Desc::Solve(pitch, AxisAngle(20, Vec3(0, 1, 0)) * AxisAngle(15, Vec3(1, 0, 0))),
                       "roll dropped");

    // Two axes: an exact product inside both limits comes back unchanged.
    struct Case
    {
        uint32_t left, right;
        Vec3 leftAxis, rightAxis;
    } cases[] = {{Desc::PITCH, Desc::ROLL, Vec3(0, 1, 0), Vec3(1, 0, 0)},
                 {Desc::YAW, Desc::ROLL, Vec3(0, 0, 1), Vec3(1, 0, 0)},
                 {Desc::YAW, Desc::PITCH, Vec3(0, 0, 1), Vec3(0, 1, 0)}};
    for (const Case& c : cases)
    {
        Desc::BoneConstraint two;
        for (uint32_t axis : {c.left, c.right})
        {
            two.min[axis] = -45 * rad;
            two.max[axis] = 45 * rad;
            two.limited[axis] = 1;
        }
        const std::string name = std::to_string(c.left) + "/" + std::to_string(c.right);
        const Quat inside = AxisAngle(30, c.leftAxis) * AxisAngle(-20, c.rightAxis);
        ExpectSameRotation(inside, Desc::Solve(two, inside), name + " inside");
        const Quat outside = AxisAngle(30, c.leftAxis) * AxisAngle(70, c.rightAxis);
        ExpectSameRotation(AxisAngle(30, c.leftAxis) * AxisAngle(45, c.rightAxis), Desc::Solve(two, outside),
                           name + " outside");
    }

    const std::string before = VarnTest::LogText();
    Desc::BoneConstraint none;
    ExpectSameRotation(Quat(), Desc::Solve(none, AxisAngle(30, Vec3(0, 0, 1))), "no axis");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Invalid axes contraint permutation"));
}

TEST_F(SkeletonInstanceTest, ConstraintSetsTurnBonesAndReportMovement)
{
    SkeletonConstraintDesc set("turret");
    SkeletonConstraintDesc::BoneConstraint yaw;
    yaw.min[SkeletonConstraintDesc::YAW] = -0.5f;
    yaw.max[SkeletonConstraintDesc::YAW] = 0.5f;
    yaw.limited[SkeletonConstraintDesc::YAW] = 1;
    EXPECT_TRUE(set.AddBoneConstraint(IdString("D").GetValue(), yaw));
    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(set.AddBoneConstraint(IdString("D").GetValue(), yaw));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Bone D already has defined constraint."));

    // At its binding orientation inside the limits: unchanged, not moved.
    EXPECT_FALSE(set.Apply(BoneNamed("D")));
    EXPECT_FALSE(set.Apply(BoneNamed("B"))) << "no constraint";
    BoneNamed("D").SetOrientation(AxisAngle(90, Vec3(0, 0, 1)));
    EXPECT_TRUE(set.Apply(BoneNamed("D")));
    ExpectSameRotation(Quat(std::cos(0.25f), 0, 0, std::sin(0.25f)), BoneNamed("D").GetOrientation(),
                       "clamped");
}
} // namespace
