// Skeleton resources from their files: an Ogre ".skeleton" (converted from
// XML by OgreXMLConverter) for bones and animations, an ".att" beside it for
// attachments and constraint sets; a damaged file fails the resource.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SkeletonTestSupport.h"
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonLoader.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreResourceGroupManager.h>

using namespace Varn;
using namespace SkeletonTestSupport;

namespace
{
class SkeletonFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/skeletons", "FileSystem", "Skeletons");
        groups.initialiseResourceGroup("Skeletons");
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        // Loads waited for on this thread run their render half on the pool.
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        SkeletonResourceManager::CreateInstance(m_worker);
    }
    void TearDown() override
    {
        SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    IntrusivePtr<Skeleton> Load(const char* name)
    {
        SkeletonResourceManager* manager = SkeletonResourceManager::Instance();
        const uint32_t handle = manager->CreateSkeleton(name)->GetHandle();
        return manager->LoadSkeleton(handle);
    }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(SkeletonFilesTest, BonesAnimationsAndAttachmentsComeFromBothFiles)
{
    const std::string before = VarnTest::LogText();
    IntrusivePtr<Skeleton> skeleton = Load("four_bones");
    ASSERT_NE(nullptr, skeleton.get());
    ASSERT_TRUE(skeleton->IsLoaded());
    const std::string log = VarnTest::LogSince(before);

    // Ogre's bones in handle order, then "scene_node" for attachments
    // without a parent; stored parents first.
    const BoneHierarchyDef& hierarchy = skeleton->GetHierarchy();
    const char* stored[] = {"A", "C", "scene_node", "B", "D"};
    ASSERT_EQ(5u, hierarchy.GetBoneCount());
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(IdString(stored[i]), hierarchy.GetBones()[i].nameId) << i;
    ExpectNear(Vec3(0, 2, 0), skeleton->GetBindingPose()[3].position, "B binding");
    ExpectSameRotation(AxisAngle(90, Vec3(0, 0, 1)), skeleton->GetBindingPose()[4].orientation, "D binding");

    // Attachments: a missing parent (or an unknown one) hangs on
    // "scene_node"; a missing name reads as the lookup error text; a
    // malformed offset drops the entry with a log line.
    const char* names[] = {"hatch", "antenna", "side",
                           "roll",  "lost",    "PTree::GetChild error - incorrect path"};
    const char* parents[] = {"scene_node", "scene_node", "B", "D", "scene_node", "scene_node"};
    ASSERT_EQ(6u, hierarchy.GetAttachments().size());
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(IdString(names[i]), hierarchy.GetAttachments()[i].nameId) << i;
        EXPECT_EQ(IdString(parents[i]).GetValue(), hierarchy.GetAttachments()[i].parent) << names[i];
    }
    EXPECT_NE(std::string::npos,
              log.find("Attachment broken in four_bones refused: its offset is not three numbers"));

    IntrusivePtr<SkeletonInstance> instance(new SkeletonInstance(AllocatorCore::Instance(), skeleton));
    ExpectNear(Vec3(0, 0.5f, 0), instance->FindNode(IdString("hatch"))->GetInitialPosition(), "hatch");
    ExpectSameRotation(AxisAngle(90, Vec3(0, 1, 0)),
                       instance->FindNode(IdString("side"))->GetInitialOrientation(), "90 0 0 turns about Y");
    ExpectSameRotation(AxisAngle(90, Vec3(1, 0, 0)),
                       instance->FindNode(IdString("roll"))->GetInitialOrientation(), "0 0 90 turns about X");

    // "still" moves nothing: an animation without tracks or key frames.
    const SkeletalAnim* still = skeleton->FindAnimation(IdString("still").GetValue());
    ASSERT_NE(nullptr, still);
    EXPECT_TRUE(still->GetTrackBones().empty());
    EXPECT_TRUE(still->GetKeyFrames().empty());
    // "move": B keyed at {0, 1} and D at {0, 0.5} share three key frames.
    const SkeletalAnim* move = skeleton->FindAnimation(IdString("move").GetValue());
    ASSERT_NE(nullptr, move);
    ASSERT_EQ(2u, move->GetTrackBones().size());
    EXPECT_EQ(1, move->GetTrackBones()[0]);
    EXPECT_EQ(3, move->GetTrackPositions()[0]) << "B's sorted position";
    ASSERT_EQ(3u, move->GetKeyFrames().size());
    const float times[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(times[i], move->GetKeyFrames()[i].time);
    const SkeletalAnim::KeyFrame& middle = move->GetKeyFrames()[1];
    ExpectNear(Vec3(1, 0, 0), middle.transforms[0].position, "B half way at 0.5");
    ExpectSameRotation(AxisAngle(90, Vec3(0, 1, 0)), middle.transforms[1].orientation, "D keyed at 0.5");
    ExpectNear(Vec3(2, 0, 0), move->GetKeyFrames()[2].transforms[0].position, "B at 1");
    EXPECT_FLOAT_EQ(1.0f, move->GetLength());

    // Constraint sets: the unnamed block takes the skeleton's name; a
    // malformed limit drops its bone; a second set of a name keeps the first.
    EXPECT_NE(std::string::npos, log.find("Constraint of bone D in four_bones refused"));
    EXPECT_NE(std::string::npos, log.find("Skeleton constraint already exists. Using old one: turret_set"));
    SkeletonConstraintDesc set;
    ASSERT_TRUE(
        SkeletonResourceManager::Instance()->FindConstraintSet(IdString("four_bones").GetValue(), set));
    EXPECT_EQ(1u, set.GetBoneConstraintCount());
    const SkeletonConstraintDesc::BoneConstraint* pitch = set.FindBoneConstraint(IdString("B").GetValue());
    ASSERT_NE(nullptr, pitch);
    EXPECT_NEAR(30 * PI / 180, pitch->min[SkeletonConstraintDesc::PITCH], 1e-5f);
    EXPECT_NEAR(-60 * PI / 180, pitch->max[SkeletonConstraintDesc::PITCH], 1e-5f);
    SkeletonConstraintDesc turret;
    ASSERT_TRUE(
        SkeletonResourceManager::Instance()->FindConstraintSet(IdString("turret_set").GetValue(), turret));
    EXPECT_NE(nullptr, turret.FindBoneConstraint(IdString("D").GetValue()));
    EXPECT_EQ(nullptr, turret.FindBoneConstraint(IdString("A").GetValue()));

    // The stored -30:60 limits pitch to [-60, 30] degrees.
    Bone* b = instance->FindBone(IdString("B"));
    b->SetOrientation(AxisAngle(80, Vec3(0, 1, 0)));
    EXPECT_TRUE(set.Apply(*b));
    ExpectSameRotation(AxisAngle(30, Vec3(0, 1, 0)), b->GetOrientation(), "above the range");
    b->SetOrientation(AxisAngle(-50, Vec3(0, 1, 0)));
    EXPECT_FALSE(set.Apply(*b));
    ExpectSameRotation(AxisAngle(-50, Vec3(0, 1, 0)), b->GetOrientation(), "inside the range");

    // Unloading lets the animations and poses go; an instance still alive
    // keeps playing what it holds, its bindings read as the identity.
    AnimationState* playing = instance->FindAnimationState(IdString("move"));
    playing->Enable();
    SkeletonResourceManager::Instance()->UnloadAll();
    EXPECT_EQ(ResourceState::Unloaded, skeleton->GetState());
    EXPECT_TRUE(skeleton->GetAnimations().empty());
    EXPECT_EQ(0u, skeleton->GetBoneCount());
    instance->UpdateAnimations(0.25f);
    instance->ApplyAnimations();
    EXPECT_FLOAT_EQ(0.25f, playing->GetTime());
    ExpectNear(Vec3(0, 0, 0), b->GetInitialPosition(), "binding after the unload");
}

TEST_F(SkeletonFilesTest, DamagedOrMissingFiles)
{
    const std::string before = VarnTest::LogText();
    IntrusivePtr<Skeleton> damaged = Load("damaged");
    ASSERT_NE(nullptr, damaged.get());
    EXPECT_FALSE(damaged->IsLoaded());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Skeleton damaged.skeleton refused: no file header"));

    // Neither file: an empty skeleton, loaded.
    IntrusivePtr<Skeleton> none = Load("nothing_here");
    ASSERT_NE(nullptr, none.get());
    EXPECT_TRUE(none->IsLoaded());
    EXPECT_EQ(0u, none->GetBoneCount());
}

TEST_F(SkeletonFilesTest, SampleWalkerLoadsWithItsTurretLimits)
{
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        VARN_TEST_DATA_DIR "/../../data/data/models", "FileSystem", "SampleModels");
    IntrusivePtr<Skeleton> walker = Load("skinned_walker");
    ASSERT_TRUE(walker->IsLoaded());
    EXPECT_EQ(4u, walker->GetBoneCount()) << "body, arm, turret and scene_node";
    ASSERT_NE(nullptr, walker->FindAnimation(IdString("walk").GetValue()));
    ASSERT_NE(nullptr, walker->FindAnimation(IdString("idle").GetValue()));
    EXPECT_EQ(4u, walker->FindAnimation(IdString("walk").GetValue())->GetKeyFrames().size());
    SkeletonConstraintDesc turret;
    ASSERT_TRUE(
        SkeletonResourceManager::Instance()->FindConstraintSet(IdString("skinned_walker").GetValue(), turret));
    const SkeletonConstraintDesc::BoneConstraint* limits =
        turret.FindBoneConstraint(IdString("turret").GetValue());
    ASSERT_NE(nullptr, limits);
    EXPECT_TRUE(limits->limited[SkeletonConstraintDesc::YAW] &&
                limits->limited[SkeletonConstraintDesc::PITCH]);

    // Skinning: a bone's pose after its inverse binding pose, by the mesh's
    // bone index (the creation index). Half a second into "walk" the arm
    // has swung 45 degrees about X around its base at (0, 0, 1); the body
    // holds still.
    IntrusivePtr<SkeletonInstance> walking(new SkeletonInstance(AllocatorCore::Instance(), walker));
    AnimationState* walk = walking->FindAnimationState(IdString("walk"));
    walk->Enable();
    walk->SetTime(0.5f);
    walking->ApplyAnimations();
    walking->UpdateDerived(0, 0x7FFF);
    const auto skin = [&](uint16_t boneIndex, const Vec3& vertex)
    {
        const Math::Transform& binding = walker->GetBindingTransform(boneIndex);
        const Math::Transform& pose =
            walking->GetDerivedTransforms()[walker->GetHierarchy().GetOrderIndex(boneIndex)];
        const Vec3 bound = binding.orientation * Vec3(binding.scale.x * vertex.x, binding.scale.y * vertex.y,
                                                      binding.scale.z * vertex.z) +
                           binding.position;
        return pose.orientation * bound + pose.position;
    };
    const float c = std::cos(PI / 4), s = std::sin(PI / 4);
    ExpectNear(Vec3(0.15f, 0.15f * c - s, 1 + 0.15f * s + c), skin(1, Vec3(0.15f, 0.15f, 2)), "arm tip");
    ExpectNear(Vec3(0.5f, 0.5f, 1), skin(0, Vec3(0.5f, 0.5f, 1)), "body corner");

    // The turret turned too far is brought back within 90 degrees of yaw.
    IntrusivePtr<SkeletonInstance> instance(new SkeletonInstance(AllocatorCore::Instance(), walker));
    Bone* bone = instance->FindBone(IdString("turret"));
    bone->SetOrientation(AxisAngle(150, Vec3(0, 0, 1)));
    EXPECT_TRUE(turret.Apply(*bone));
    ExpectSameRotation(AxisAngle(90, Vec3(0, 0, 1)), bone->GetOrientation(), "yaw limit");
}

// The turret manager looks a skeleton's limits up under the skeleton's own
// name: a set the sample files under any other name leaves its bones
// turning without limits.
TEST_F(SkeletonFilesTest, EverySampleAimSetIsFiledUnderItsSkeleton)
{
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
        VARN_TEST_DATA_DIR "/../../data/data/models", "FileSystem", "SampleModels");
    struct Case
    {
        const char* skeleton;
        const char* bone;
    };
    const Case cases[] = {{"sample_turret", "turret_pitch"},     {"skinned_walker", "turret"},
                          {"boss_highway_tank", "turret_pitch"}, {"offensive_drone", "turret_pitch"},
                          {"sample_gunship", "turret_pitch"},    {"tower_air_basic", "turret_pitch"},
                          {"tower_air_laser", "turret_pitch"},   {"tower_air_missile", "turret_pitch"},
                          {"tower_artillery", "turret_pitch"},   {"tower_flamer_artillery", "turret_pitch"},
                          {"tower_railgun", "turret_pitch"},     {"tower_shockwave", "turret_pitch"},
                          {"unit_artillery", "turret_pitch"}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Load(c.skeleton)->IsLoaded()) << c.skeleton;
        SkeletonConstraintDesc set;
        ASSERT_TRUE(SkeletonResourceManager::Instance()->FindConstraintSet(IdString(c.skeleton).GetValue(), set))
            << c.skeleton;
        const SkeletonConstraintDesc::BoneConstraint* limits = set.FindBoneConstraint(IdString(c.bone).GetValue());
        ASSERT_NE(nullptr, limits) << c.skeleton;
        EXPECT_TRUE(limits->limited[SkeletonConstraintDesc::PITCH]) << c.skeleton;
    }
}

TEST(AttachmentTreeTest, AttachmentsWithoutSkeletonMakeTheSceneNode)
{
    PTree tree;
    BoneHierarchyDef hierarchy;
    Vector<SkeletonConstraintDesc> sets;
    PTree& attachments = tree.GetOrAddChild("Attachments");
    attachments.AddChild("a", "").AddChild("name", "one");
    PTree& two = attachments.AddChild("b", "");
    two.AddChild("name", "two");
    two.AddChild("parent", "ghost");
    tree.AddChild("Constraints", "").AddChild("c", "").AddChild("roll", "5:x");
    SkeletonLoader::ReadAttachmentTree(tree, "bare", hierarchy, sets);
    ASSERT_EQ(1u, hierarchy.GetBoneCount());
    EXPECT_EQ(IdString("scene_node"), hierarchy.GetBones()[0].nameId);
    EXPECT_EQ(2u, hierarchy.GetAttachments().size());
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ(UtfString("bare"), sets[0].GetName());
    EXPECT_EQ(0u, sets[0].GetBoneConstraintCount()) << "a limit that is not two numbers";
}
} // namespace
