#pragma once
// A world for the menu's globe: an "earth" at the origin with its spin and
// anchor bones, a "marker_point" along +Y, and the marker effects'
// blueprints (given as text: empty ones, or the menu level's own).
#include "support/InstantLoader.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/World.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/IdComp.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <gtest/gtest.h>

#include <string>

namespace VarnTest
{
// Printable names of the two bone hashes (tools/find_hash_name.py).
constexpr const char* EARTH_SPIN_BONE = "earth_spin_aenibav";
constexpr const char* EARTH_ANCHOR_BONE = "earth_anchor_tv8hapb";

class EarthGlobeWorld
{
public:
    explicit EarthGlobeWorld(const std::string& blueprints)
    {
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        EXPECT_TRUE(LoadBlueprintText(*m_game.GetBlueprints(), blueprints));
        m_world = m_game.Make();
        m_state = m_world->GetEntitiesState();
    }
    ~EarthGlobeWorld()
    {
        m_world = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }
    EarthGlobeWorld(const EarthGlobeWorld&) = delete;
    EarthGlobeWorld& operator=(const EarthGlobeWorld&) = delete;

    Varn::Entity Named(const char* name, const Varn::Math::Vector3<float>& at)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        m_state->Add<Varn::IdComp>(entity)->m_name = name;
        return entity;
    }
    // The earth at the origin with its two bones; the point to turn to
    // lies along +Y.
    void MakeScene()
    {
        m_earth = Named("earth", Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f));
        Named("marker_point", Varn::Math::Vector3<float>(0.0f, 20.0f, 0.0f));
        Varn::IntrusivePtr<Varn::Skeleton> skeleton =
            Varn::SkeletonResourceManager::Instance()->CreateSkeleton("earth.skeleton");
        skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        hierarchy.AddRootBone(EARTH_SPIN_BONE, Varn::Math::Transform());
        hierarchy.AddRootBone(EARTH_ANCHOR_BONE, Varn::Math::Transform());
        skeleton->SetHierarchy(hierarchy);
        Varn::SkeletonInstance* instance =
            m_world->GetSkeletonManager()->CreateSkeleton(m_earth, skeleton->GetHandle());
        ASSERT_NE(nullptr, instance);
        instance->UpdatePose();
    }
    uint32_t Effects(const char* blueprint) const
    {
        return m_world->GetEffectManager()->CountEffects(m_earth, Varn::IdString(blueprint));
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Varn::Entity m_earth;

private:
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};
} // namespace VarnTest
