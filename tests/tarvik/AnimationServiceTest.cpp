// labels: unit
// What level scripts do to animations through the animation service:
// skeletal states started from their beginning whatever time is asked,
// stopped, looped and measured; the one node animation an entity plays;
// boss animations over an ownership tree, which a part without a skeleton
// cuts for starting but not for measuring; the script's animation listener.
// Missing skeletons, animations and stale ids answer -1 or false.
#include <gtest/gtest.h>

#include "tarvik/ServiceScriptSupport.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"

#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/Allocator.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/node/NodeAnimationMap.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"

#include <string>

namespace
{
using AnimState = Varn::SkeletonInstance::AnimationState;

// Skeleton "boss" of one bone with "walk" (2 s), "idle" (1 s) and "pose" (a
// single key frame, 0 s); node animations "fly" (5 s) and "boss/walk" (3 s).
class AnimationServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::AnimationService>("AnimationService");
        if (Varn::NodeAnimationLibrary::GetInstance() == nullptr)
        {
            Varn::NodeAnimationLibrary::CreateInstance();
            m_ownLibrary = true;
        }
        AddNodeAnimation("fly", 5.0f);
        AddNodeAnimation("boss/walk", 3.0f);

        m_skeleton = Varn::IntrusivePtr<Varn::Skeleton>(
            new Varn::Skeleton(nullptr, "boss", Varn::IdString("boss").GetValue(), nullptr));
        Varn::BoneHierarchyDef hierarchy;
        hierarchy.AddRootBone("hull", Varn::Math::Transform());
        m_skeleton->SetHierarchy(hierarchy);
        const struct
        {
            const char* name;
            float length;
        } animations[] = {{"walk", 2.0f}, {"idle", 1.0f}, {"pose", 0.0f}};
        for (const auto& a : animations)
        {
            Varn::SkeletalAnim* animation = m_skeleton->CreateAnimation(a.name, Varn::Vector<uint16_t>{0});
            Varn::Vector<Varn::Math::Transform> key(1);
            animation->AddKeyFrame(0.0f, key);
            animation->AddKeyFrame(a.length, key);
        }
        m_boss = Make("boss", true);
    }
    void TearDown() override
    {
        ServiceScriptFixture::TearDown();
        if (m_ownLibrary)
            Varn::NodeAnimationLibrary::DestroyInstance();
    }

    static void AddNodeAnimation(const char* name, float length)
    {
        Varn::IntrusivePtr<Varn::NodeAnimation> animation(
            new Varn::NodeAnimation(Varn::IdString(name), length));
        animation->AddKeyFrame(Varn::NodeAnimation::KeyFrame());
        Varn::NodeAnimationLibrary::GetInstance()->Add(animation);
    }
    Varn::Entity Make(const char* name, bool skeleton)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        if (skeleton)
        {
            EXPECT_NE(nullptr,
                      m_world->GetSkeletonManager()->GetSkeletonMemMgr().CreateInstance(entity, m_skeleton));
        }
        SetId(name, entity.id);
        return entity;
    }
    AnimState& State(Varn::Entity entity, const char* name)
    {
        AnimState* state = m_world->GetSkeleton(entity)->FindAnimationState(Varn::IdString(name));
        EXPECT_NE(nullptr, state) << name;
        return *state;
    }
    const Varn::NodeAnimationInstance* NodeAnim(Varn::Entity entity)
    {
        return m_world->GetNodeAnimationManager()->GetNodeAnimationMemMgr().GetInstance(entity);
    }
    void Own(Varn::Entity owner, Varn::Entity owned)
    {
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(owner, owned);
    }

    bool m_ownLibrary = false;
    Varn::IntrusivePtr<Varn::Skeleton> m_skeleton;
    Varn::Entity m_boss;
};

TEST_F(AnimationServiceTest, EveryStartBeginsAtZeroWithItsLoopAndFactorWhateverTimeIsAsked)
{
    const struct
    {
        const char* call;
        bool loop;
        float factor;
    } cases[] = {
        {"AnimationService:StartAnim(boss, 'walk')", true, 1.0f},
        {"AnimationService:StartAnim(boss, 'walk', false)", false, 1.0f},
        {"AnimationService:StartAnim(boss, 'walk', true, 0.5)", true, 0.5f},
        {"AnimationService:StartAnimAt(boss, 'walk', false, 2.5)", false, 1.0f},
        {"AnimationService:StartAnimAt(boss, 'walk', false, 2.5, 0.25)", false, 0.25f},
    };
    AnimState& walk = State(m_boss, "walk");
    for (const auto& c : cases)
    {
        walk.Disable();
        walk.SetTime(1.5f);
        walk.SetLoop(!c.loop);
        walk.SetSpeed(7.0f);
        Run(c.call);
        EXPECT_TRUE(walk.IsEnabled()) << c.call;
        EXPECT_EQ(0.0f, walk.GetTime()) << c.call;
        EXPECT_EQ(c.loop, walk.IsLooping()) << c.call;
        EXPECT_EQ(c.factor, walk.GetSpeed()) << c.call;
        EXPECT_EQ("true", Truth("AnimationService:IsAnimActive(boss, 'walk')")) << c.call;
    }
    EXPECT_EQ("false", Truth("AnimationService:IsAnimActive(boss, 'idle')"));
    EXPECT_EQ(0u, Text("tostring(AnimationService)").find("class Tarvik::AnimationService:"));
}

TEST_F(AnimationServiceTest, StatesStopLoopAndMeasureAndWhatIsMissingAnswersMinusOne)
{
    Run("AnimationService:StartAnim(boss, 'walk')\nAnimationService:StartAnim(boss, 'idle')\n"
        "AnimationService:SetAnimLooped(boss, 'walk', false)");
    EXPECT_FALSE(State(m_boss, "walk").IsLooping());
    Run("AnimationService:StopAnim(boss, 'walk')");
    EXPECT_FALSE(State(m_boss, "walk").IsEnabled());
    EXPECT_TRUE(State(m_boss, "idle").IsEnabled());
    Run("AnimationService:StartAnim(boss, 'walk')\nAnimationService:StopAnims(boss)");
    for (const char* name : {"walk", "idle", "pose"})
        EXPECT_FALSE(State(m_boss, name).IsEnabled()) << name;

    // A factor that is no number, a stale id, no skeleton, no such state.
    Make("plain", false);
    Run("AnimationService:StartAnim(boss, 'walk', true, 0/0)\n"
        "AnimationService:StartAnim(boss, 'walk', true, math.huge)\n"
        "AnimationService:StartAnim(boss + 65536, 'walk')\n"
        "AnimationService:StartAnim(plain, 'walk')\nAnimationService:StartAnim(boss, 'run')\n"
        "AnimationService:StopAnims(plain)");
    EXPECT_FALSE(State(m_boss, "walk").IsEnabled());
    EXPECT_EQ("false", Truth("AnimationService:IsAnimActive(plain, 'walk')"));

    const struct
    {
        const char* call;
        double seconds;
    } durations[] = {
        {"AnimationService:GetAnimDuration(boss, 'walk')", 2.0},
        {"AnimationService:GetAnimDuration(boss, 'run')", -1.0},
        {"AnimationService:GetAnimDuration(plain, 'walk')", -1.0},
        {"AnimationService:GetAnimDuration(boss + 65536, 'walk')", -1.0},
        {"AnimationService:GetNodeAnimDuration(plain, 'fly')", 5.0},
        {"AnimationService:GetNodeAnimDuration(INVALID_ID, 'fly')", 5.0},
        {"AnimationService:GetNodeAnimDuration(boss, 'walk')", -1.0},
    };
    for (const auto& d : durations)
        EXPECT_EQ(d.seconds, Number(d.call)) << d.call;
    EXPECT_TRUE(Fails("AnimationService:StartAnim(boss, 'walk', 'yes')"));
}

TEST_F(AnimationServiceTest, AnEntityPlaysOneNodeAnimationAndStoppingRemovesWhateverItIs)
{
    const Varn::Entity plain = Make("plain", false);
    Run("AnimationService:StartNodeAnim(plain, 'nowhere', true)");
    EXPECT_EQ(nullptr, NodeAnim(plain));
    Run("AnimationService:StartNodeAnim(plain, 'fly', true)\n"
        "AnimationService:StartNodeAnim(plain, 'boss/walk', false)");
    ASSERT_NE(nullptr, NodeAnim(plain));
    EXPECT_EQ(Varn::IdString("fly"), NodeAnim(plain)->m_animation->GetId()) << "the second start is refused";
    EXPECT_NE(0, NodeAnim(plain)->m_flags & Varn::NodeAnimationInstance::LOOP);
    Run("AnimationService:StopNodeAnim(plain, 'some other name')");
    EXPECT_EQ(nullptr, NodeAnim(plain));
    Run("AnimationService:StopNodeAnim(plain, 'fly')\nAnimationService:StartNodeAnim(plain + 65536, 'fly', "
        "true)");
    EXPECT_EQ(nullptr, NodeAnim(plain));
}

TEST_F(AnimationServiceTest, BossAnimationsRunOverTheOwnershipTree)
{
    const Varn::Entity gun = Make("gun", true);
    Own(m_boss, gun);
    Run("AnimationService:StartBossAnim(boss, 'walk', true)");
    for (const Varn::Entity part : {m_boss, gun})
    {
        EXPECT_TRUE(State(part, "walk").IsEnabled()) << part.id;
        EXPECT_TRUE(State(part, "walk").IsLooping()) << part.id;
        ASSERT_NE(nullptr, NodeAnim(part)) << part.id;
        EXPECT_EQ(Varn::IdString("boss/walk"), NodeAnim(part)->m_animation->GetId());
    }
    Run("AnimationService:SetBossAnimFactor(boss, 'walk', 0.5)");
    EXPECT_EQ(0.5f, State(gun, "walk").GetSpeed());
    Run("AnimationService:SetBossAnimFactor(boss, 'walk', 0/0)");
    EXPECT_EQ(0.5f, State(gun, "walk").GetSpeed());
    Run("AnimationService:StopBossAnim(boss, 'walk')");
    for (const Varn::Entity part : {m_boss, gun})
    {
        EXPECT_FALSE(State(part, "walk").IsEnabled()) << part.id;
        EXPECT_EQ(nullptr, NodeAnim(part)) << part.id;
    }

    // A skeletal animation without length is not started; its node
    // animation would be, but "boss/pose" does not exist.
    Run("AnimationService:StartBossAnim(boss, 'pose', false)");
    EXPECT_FALSE(State(m_boss, "pose").IsEnabled());
    EXPECT_EQ(nullptr, NodeAnim(m_boss));
}

TEST_F(AnimationServiceTest, APartWithoutSkeletonStopsTheStartButNotTheMeasure)
{
    const Varn::Entity frame = Make("frame", false);
    const Varn::Entity gun = Make("gun", true);
    Own(frame, gun);
    Run("AnimationService:StartBossAnim(frame, 'walk', true)");
    EXPECT_FALSE(State(gun, "walk").IsEnabled());
    EXPECT_EQ(nullptr, NodeAnim(gun));
    // The gun's node animation (3 s) is longer than its skeletal one (2 s).
    EXPECT_EQ(3.0, Number("AnimationService:GetBossAnimDuration(frame, 'walk')"));
    EXPECT_EQ(1.0, Number("AnimationService:GetBossAnimDuration(frame, 'idle')"));
    EXPECT_EQ(-1.0, Number("AnimationService:GetBossAnimDuration(frame, 'run')"));
    EXPECT_EQ(-1.0, Number("AnimationService:GetBossAnimDuration(frame + 65536, 'walk')"));

    // Ownership that loops back ends the walk.
    Own(m_boss, gun);
    Own(gun, m_boss);
    Run("AnimationService:StartBossAnim(boss, 'idle', false)\nAnimationService:StopBossAnim(gun, 'idle')");
    EXPECT_FALSE(State(m_boss, "idle").IsEnabled());
    EXPECT_EQ(3.0, Number("AnimationService:GetBossAnimDuration(gun, 'walk')"));
}
// The listener an entity's script makes calls its function with the name of
// each skeletal animation that stops and of the node animation that ends; a
// new one replaces the old; a destroyed one, or one whose record went, is
// heard by nothing (neither the skeleton nor a node animation keeps it).
TEST_F(AnimationServiceTest, TheScriptsAnimationListenerHearsStopsAndNodeAnimationEnds)
{
    Bind<Tarvik::EntityService>("EntityService");
    GiveScript(m_boss.id,
               "function S:OnAnim(name) record('a:' .. name) end\n"
               "function S:OnOther(name) record('b:' .. name) end\nS.NotAFunction = 3",
               "tests/bridge/listener.lua");
    const char* const playWalkAndFly = "AnimationService:StartAnim(boss, 'walk')\n"
                                       "AnimationService:StopAnim(boss, 'walk')\n"
                                       "AnimationService:StartNodeAnim(boss, 'fly', false)\n"
                                       "AnimationService:StopNodeAnim(boss, 'fly')";
    const struct
    {
        const char* listen;
        const char* heard;
    } cases[] = {
        {"EntityService:CreateAnimationListener(boss, 'OnAnim')", "a:walk a:fly"},
        {"EntityService:CreateAnimationListener(boss, 'OnOther')", "b:walk b:fly"},
        {"EntityService:CreateAnimationListener(boss, 'NotAFunction')", ""},
        {"EntityService:CreateAnimationListener(boss, "
         "'OnAnim')\nEntityService:DestroyAnimationListener(boss)",
         ""},
        {"EntityService:CreateAnimationListener(boss + 65536, 'OnAnim')", ""},
    };
    for (const auto& c : cases)
    {
        Run(c.listen);
        Run(playWalkAndFly);
        EXPECT_EQ(c.heard, TakeCalls()) << c.listen;
    }

    // Destroyed while a node animation it listens to plays, and the record
    // removed while both listen.
    Run("EntityService:CreateAnimationListener(boss, 'OnAnim')\nAnimationService:StartNodeAnim(boss, 'fly', "
        "true)\n"
        "EntityService:DestroyAnimationListener(boss)\nAnimationService:StopNodeAnim(boss, 'fly')");
    Run("EntityService:CreateAnimationListener(boss, 'OnAnim')\nAnimationService:StartNodeAnim(boss, 'fly', "
        "true)\n"
        "AnimationService:StartAnim(boss, 'walk')");
    m_manager->RemoveEntity(m_boss.id);
    Run(playWalkAndFly);
    EXPECT_EQ("", TakeCalls());

    // No skeleton: no listener; a name no function could have is an error.
    const Varn::Entity plain = Make("plain", false);
    GiveScript(plain.id, "function S:OnAnim(name) record('p:' .. name) end", "tests/bridge/plain.lua");
    Run("EntityService:CreateAnimationListener(plain, 'OnAnim')");
    ASSERT_NE(nullptr, m_manager->FindInstance(plain.id));
    EXPECT_EQ(nullptr, m_manager->FindInstance(plain.id)->GetAnimationListener());
    EXPECT_TRUE(Fails("EntityService:CreateAnimationListener(plain, '')"));
    EXPECT_TRUE(Fails("EntityService:CreateAnimationListener(plain, string.rep('x', 256))"));
}
} // namespace
