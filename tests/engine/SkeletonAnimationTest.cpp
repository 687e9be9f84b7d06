// Skeleton instances on entities (groups, node binding, the bone pass, bone
// parents) and node animations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/resource/ResourceLoadWorker.h"

using namespace Varn;
using Quat = Math::Quaternion<float>;
using Vec3 = Math::Vector3<float>;

namespace
{
void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what = "")
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

class CompletingLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

class SkeletonAnimationTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterEntityTypes(); }

    void SetUp() override
    {
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        // The manager owns its loader.
        SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new CompletingLoader());
        m_skeletons.reset(new SkeletonManager(&m_nodes, SkeletonResourceManager::Instance()));
    }
    void TearDown() override
    {
        m_skeletons.reset();
        SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }

    // Bones: "root" at (0, 1, 0), "arm" (child of root) at (2, 0, 0); an
    // attachment "hand" on the arm at (0, 0, 3); an animation "wave" of 1 s
    // moving the arm from its binding pose by up to (2, 0, 0).
    IntrusivePtr<Skeleton> MakeSkeleton(const char* name)
    {
        IntrusivePtr<Skeleton> skeleton = SkeletonResourceManager::Instance()->CreateSkeleton(name);
        skeleton->Load();
        BoneHierarchyDef hierarchy;
        Math::Transform at;
        at.position = Vec3(0, 1, 0);
        BoneHierarchyDef::BoneRef* root = hierarchy.AddRootBone("root", at);
        at.position = Vec3(2, 0, 0);
        BoneHierarchyDef::BoneRef* arm = root->AddChildBone("arm", at);
        at.position = Vec3(0, 0, 3);
        arm->AddAttachment("hand", at);
        skeleton->SetHierarchy(hierarchy);
        SkeletalAnim* wave = skeleton->CreateAnimation("wave", Vector<uint16_t>{1});
        Vector<Math::Transform> key(1);
        wave->AddKeyFrame(0.0f, key);
        key[0].position = Vec3(2, 0, 0);
        wave->AddKeyFrame(1.0f, key);
        skeleton->CreateAnimation("idle", Vector<uint16_t>());
        return skeleton;
    }

    Node* NodeFor(Entity e, const Vec3& position)
    {
        Node* node = m_nodes.GetRootNode()->CreateChild(false);
        node->SetPosition(position);
        node->AttachEntity(e);
        return node;
    }

    IntrusivePtr<ResourceLoadWorker> m_worker;
    NodeManager m_nodes{nullptr};
    std::unique_ptr<SkeletonManager> m_skeletons;
};

TEST_F(SkeletonAnimationTest, InstancesAreGroupedAndFollowTheirNode)
{
    const IntrusivePtr<Skeleton> skeleton = MakeSkeleton("skeletons/grouped.skeleton");
    const Entity e = Entity::Make(1, 0);
    SkeletonInstance* instance = m_skeletons->CreateSkeleton(e, skeleton->GetHandle());
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(nullptr, instance->GetOwnerNode());

    const std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, m_skeletons->CreateSkeleton(e, skeleton->GetHandle()));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("entity already has it's own skeleton"));
    EXPECT_EQ(instance, m_skeletons->GetSkeleton(e));
    EXPECT_EQ(nullptr,
              m_skeletons->CreateSkeleton(Entity::Make(2, 0), IdString("no such skeleton").GetValue()));

    // Attached after it was made, the instance binds; detached, it lets go.
    Node* node = NodeFor(e, Vec3(0, 0, 0));
    EXPECT_EQ(node, instance->GetOwnerNode());
    node->DetachEntity(e);
    EXPECT_EQ(nullptr, instance->GetOwnerNode());

    EXPECT_EQ(1u, m_skeletons->GetSkeletonMemMgr().GetGroups().size());
    m_skeletons->DestroySkeleton(e);
    EXPECT_TRUE(m_skeletons->GetSkeletonMemMgr().GetGroups().empty());
    ASSERT_NE(nullptr, m_skeletons->CreateSkeleton(e, skeleton->GetHandle()));
    EXPECT_EQ(1u, m_skeletons->GetSkeletonMemMgr().GetGroups().size());
}

TEST_F(SkeletonAnimationTest, BonePassSplitsGroupsOverTasks)
{
    const struct
    {
        uint32_t groups;
        uint32_t processors;
        std::vector<uint32_t> sizes;
    } cases[] = {{3, 8, {1, 1, 1}}, {10, 4, {3, 3, 2, 2}}, {5, 1, {5}}, {5, 0, {5}}, {0, 4, {}}};
    for (const auto& c : cases)
    {
        const Vector<uint32_t> plan = SkeletonManager::PlanBoneTasks(c.groups, c.processors);
        EXPECT_EQ(c.sizes, std::vector<uint32_t>(plan.begin(), plan.end()))
            << c.groups << "/" << c.processors;
    }

    // Ten skeletons, two instances each, bone nodes written by four tasks.
    std::vector<Entity> entities;
    for (uint32_t s = 0; s < 10; ++s)
    {
        const IntrusivePtr<Skeleton> skeleton = MakeSkeleton(("skeletons/split" + std::to_string(s)).c_str());
        for (uint32_t i = 0; i < 2; ++i)
        {
            const Entity e = Entity::Make(10 + 2 * s + i, 0);
            NodeFor(e, Vec3(float(s), 0, 0));
            SkeletonInstance* instance = m_skeletons->CreateSkeleton(e, skeleton->GetHandle());
            ASSERT_NE(nullptr, instance);
            instance->GetBoneNode(IdString("hand"));
            instance->GetBone(1)->SetPosition(Vec3(2, float(s), 0));
            entities.push_back(e);
        }
    }
    m_skeletons->UpdateBones(4);
    for (Entity e : entities)
    {
        SkeletonInstance* instance = m_skeletons->GetSkeleton(e);
        Node* hand = instance->GetBoneNode(IdString("hand"));
        const float s = float((e.GetIndex() - 10) / 2);
        // root (0, 1, 0) + arm (2, s, 0) + hand (0, 0, 3).
        ExpectNear(Vec3(2, 1 + s, 3), hand->GetPosition(), "bone node local");
    }
    m_nodes.Update();
    m_skeletons->UpdateFromNodes();
    SkeletonInstance* last = m_skeletons->GetSkeleton(entities.back());
    ExpectNear(Vec3(9, 1, 0), last->GetWorldTransforms()[0].position, "root bone in the world");
    ExpectNear(Vec3(11, 10, 3), last->GetBoneNode(IdString("hand"))->GetDerivedPosition(), "world");
}

TEST_F(SkeletonAnimationTest, AnimationsComeFromAndGoBackToComponents)
{
    const IntrusivePtr<Skeleton> skeleton = MakeSkeleton("skeletons/animated.skeleton");
    const Entity e = Entity::Make(1, 0);
    NodeFor(e, Vec3(0, 0, 0));
    EntitiesState state;
    state.Add<SkeletonDescComp>(e)->m_handle = skeleton->GetHandle();
    AnimationComp* animations = state.Add<AnimationComp>(e);
    animations->AddAnimation("wave", false, 0.25f, 0.5f);
    animations->AddAnimation("missing", true, 0.0f, 1.0f);
    m_skeletons->CreateFromComponents(state, e);
    EXPECT_EQ(nullptr, state.Get<SkeletonDescComp>(e));
    EXPECT_EQ(nullptr, state.Get<AnimationComp>(e));

    SkeletonInstance* instance = m_skeletons->GetSkeleton(e);
    ASSERT_NE(nullptr, instance);
    AnimationState* wave = instance->FindAnimationState(IdString("wave"));
    ASSERT_NE(nullptr, wave);
    EXPECT_TRUE(wave->IsEnabled());
    EXPECT_FALSE(instance->FindAnimationState(IdString("idle"))->IsEnabled());
    EXPECT_FLOAT_EQ(0.5f, wave->GetWeight()) << "the missing state counts in the weight";
    EXPECT_FLOAT_EQ(0.25f, wave->GetTime()) << "a stored world resumes where it was";

    // 1 s at speed 0.5: time 0.75, the offset three quarters of the way, at
    // half weight.
    m_skeletons->Update(1.0f);
    ExpectNear(Vec3(2.75f, 0, 0), instance->GetBone(1)->GetPosition(), "animated arm");

    // Stored: the entity's list holds exactly the playing states.
    EntitiesState stored;
    stored.Add<AnimationComp>(e)->AddAnimation("wave", true, 0.0f, 1.0f);
    m_skeletons->StoreToComponents(stored);
    EXPECT_EQ(skeleton->GetHandle(), stored.Get<SkeletonDescComp>(e)->m_handle);
    const AnimationComp* written = stored.Get<AnimationComp>(e);
    ASSERT_EQ(1u, written->m_animations.size());
    EXPECT_EQ(UtfString("wave"), written->m_animations[0].m_animName);
    EXPECT_FLOAT_EQ(0.75f, written->m_animations[0].m_animTime);
    EXPECT_FLOAT_EQ(0.5f, written->m_animations[0].m_animFactor);

    // A description naming no skeleton makes nothing but is consumed too.
    const Entity other = Entity::Make(2, 0);
    state.Add<SkeletonDescComp>(other)->m_handle = IdString("skeletons/none").GetValue();
    state.Add<AnimationComp>(other);
    m_skeletons->CreateFromComponents(state, other);
    EXPECT_EQ(nullptr, m_skeletons->GetSkeleton(other));
    EXPECT_EQ(nullptr, state.Get<SkeletonDescComp>(other));
    EXPECT_EQ(nullptr, state.Get<AnimationComp>(other));
}

TEST_F(SkeletonAnimationTest, APlayingAnimationIsReportedOnceATenthOfASecondIn)
{
    const IntrusivePtr<Skeleton> skeleton = MakeSkeleton("skeletons/reported.skeleton");
    const Entity e = Entity::Make(1, 0);
    NodeFor(e, Vec3(0, 0, 0));
    EntitiesState state;
    state.Add<SkeletonDescComp>(e)->m_handle = skeleton->GetHandle();
    state.Add<AnimationComp>(e)->AddAnimation("wave", true, 0.0f, 1.0f);
    m_skeletons->CreateFromComponents(state, e);
    LogCapture logs;
    m_skeletons->Update(0.05f);
    EXPECT_EQ(std::string::npos, logs.Take().find("Skeleton ")) << "not yet a tenth of a second in";
    LogCapture later;
    m_skeletons->Update(0.1f);
    m_skeletons->Update(0.1f);
    const std::string text = later.Take();
    EXPECT_NE(std::string::npos, text.find("Skeleton skeletons/reported.skeleton: wave at 0.15 s")) << text;
    EXPECT_EQ(text.find("Skeleton "), text.rfind("Skeleton ")) << "reported once";
}

TEST_F(SkeletonAnimationTest, EntitiesOnBonesAreStoredWithTheBoneName)
{
    const IntrusivePtr<Skeleton> skeleton = MakeSkeleton("skeletons/carrier.skeleton");
    const Entity carrier = Entity::Make(1, 0);
    const Entity carried = Entity::Make(2, 0);
    NodeFor(carrier, Vec3(5, 0, 0));
    SkeletonInstance* instance = m_skeletons->CreateSkeleton(carrier, skeleton->GetHandle());
    Node* node = m_nodes.GetRootNode()->CreateChild(false);
    node->AttachEntity(carried);
    node->SetPosition(Vec3(0, 2, 0));
    instance->FindNode(IdString("hand"))->AttachNode(node);
    m_skeletons->UpdateBones(2);
    m_nodes.Update();
    const Vec3 world = node->GetDerivedPosition();
    ExpectNear(Vec3(7, 3, 3), world, "under the hand");

    EntitiesState state;
    NodeManager::StoreNodeComponents(state, &m_nodes, m_skeletons.get());
    const ParentComp* parent = state.Get<ParentComp>(carried);
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(carrier.GetId(), parent->m_parent);
    EXPECT_EQ(IdString("hand"), parent->m_bone);
    ExpectNear(Vec3(0, 2, 0), state.Get<PositionComp>(carried)->m_position, "relative to the bone");

    // The carried entity leaves and comes back from its components.
    node->Destroy();
    NodeManager::ApplyEntityNodeComponents(carried, state, &m_nodes, m_skeletons.get());
    m_skeletons->UpdateBones(2);
    m_nodes.Update();
    ASSERT_NE(nullptr, m_nodes.GetNode(carried));
    ExpectNear(world, m_nodes.GetNode(carried)->GetDerivedPosition(), "restored");
}

class EndListener : public NodeAnimationInstance::Listener
{
public:
    void OnAnimationEnded(Entity entity, IdString animation) override
    {
        ended.push_back({entity, animation});
    }
    std::vector<std::pair<Entity, IdString>> ended;
};

IntrusivePtr<NodeAnimation> SlideAnimation(float length)
{
    IntrusivePtr<NodeAnimation> animation(new NodeAnimation(IdString("slide"), length));
    NodeAnimation::KeyFrame start;
    NodeAnimation::KeyFrame end;
    end.time = length;
    end.translation = Vec3(1, 0, 0);
    animation->AddKeyFrame(start);
    animation->AddKeyFrame(end);
    return animation;
}

TEST_F(SkeletonAnimationTest, NodeAnimationsEndLoopAndPause)
{
    NodeAnimationManager animations(&m_nodes);
    NodeAnimationMemMgr& store = animations.GetNodeAnimationMemMgr();
    const Entity once = Entity::Make(1, 0), looping = Entity::Make(2, 0), paused = Entity::Make(3, 0);
    Node* onceNode = NodeFor(once, Vec3(10, 0, 0));
    Node* loopNode = NodeFor(looping, Vec3(0, 0, 0));
    Node* pausedNode = NodeFor(paused, Vec3(0, 0, 0));

    EndListener listener;
    store.CreateInstance(once, SlideAnimation(2.0f), false)->AddListener(&listener);
    store.CreateInstance(looping, SlideAnimation(1.0f), true);
    store.CreateInstance(paused, SlideAnimation(1.0f), false)->m_paused = 1;
    EXPECT_EQ(nullptr, store.CreateInstance(once, SlideAnimation(2.0f), false)) << "one per entity";
    EXPECT_EQ(nullptr, store.CreateInstance(Entity::Make(9, 0), SlideAnimation(2.0f), false)) << "no node";

    for (int frame = 1; frame <= 4; ++frame)
    {
        animations.Update(0.5f);
        ExpectNear(Vec3(10 + 0.25f * frame, 0, 0), onceNode->GetPosition(), "once");
        ExpectNear(Vec3(0, 0, 0), pausedNode->GetPosition(), "paused");
    }
    ASSERT_EQ(1u, listener.ended.size());
    EXPECT_EQ(once, listener.ended[0].first);
    EXPECT_EQ(IdString("slide"), listener.ended[0].second);
    EXPECT_EQ(nullptr, store.GetInstance(once));
    // Two passes of (1, 0, 0): the base moves on at each loop.
    ExpectNear(Vec3(2, 0, 0), loopNode->GetPosition(), "looping");
    ASSERT_NE(nullptr, store.GetInstance(looping));
}
} // namespace
