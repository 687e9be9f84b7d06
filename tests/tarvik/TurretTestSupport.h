#pragma once
// A world for the turret manager: towers with a "yaw" bone at their node and
// a "pitch" bone 2 above it, target units of a side and a type, the target
// octrees rebuilt and the turrets updated frame by frame, with the reports
// of channels 103 and 104 taken out after each frame.
#include <gtest/gtest.h>

#include "support/InstantLoader.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/TurretMemMgr.h"

#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/game/AimVolume.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <cstdint>
#include <vector>

namespace VarnTest
{
// The skeleton resources of a test: made before the worlds, gone after them.
class TurretSkeletons
{
public:
    TurretSkeletons() : m_worker(new Varn::ResourceLoadWorker(1))
    {
        Varn::SkeletonResourceManager::CreateInstance(m_worker)->SetLoader(new VarnTest::InstantLoader());
        m_skeleton = Varn::SkeletonResourceManager::Instance()->CreateSkeleton("tower.skeleton");
        m_skeleton->Load();
        Varn::BoneHierarchyDef hierarchy;
        Varn::BoneHierarchyDef::BoneRef* yaw = hierarchy.AddRootBone("yaw", Varn::Math::Transform());
        Varn::Math::Transform pitch;
        pitch.position = Varn::Math::Vector3<float>(0.0f, 0.0f, 2.0f);
        yaw->AddChildBone("pitch", pitch);
        m_skeleton->SetHierarchy(hierarchy);
    }
    ~TurretSkeletons()
    {
        m_skeleton = nullptr;
        Varn::SkeletonResourceManager::DestroyInstance();
        m_worker = nullptr;
    }
    const Varn::IntrusivePtr<Varn::Skeleton>& Get() const { return m_skeleton; }

private:
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Skeleton> m_skeleton;
};

class TurretWorld
{
public:
    using Vec3 = Varn::Math::Vector3<float>;
    static constexpr uint32_t PLAYER_TEAM = 2;
    static constexpr uint32_t ENEMY_TEAM = 4;

    explicit TurretWorld(const TurretSkeletons& skeletons) : m_skeletons(skeletons)
    {
        Tarvik::SceneParams scene;
        scene.m_boundingBox = Varn::Math::Aabb<float>(Vec3(0.0f, 0.0f, 0.0f), Vec3(1000.0f, 1000.0f, 1000.0f));
        m_world = m_game.Make(scene);
        m_router.RegisterNode(m_world.get());
        m_state = m_world->GetEntitiesState();
        m_turrets = m_world->GetTurretManager();
    }

    // A node entity of the team with the tower skeleton; unposed, its bones
    // wait for the skeleton's first world pass, as those of a tower made this
    // frame do.
    Varn::Entity Tower(const Vec3& position, uint32_t team = PLAYER_TEAM, bool posed = true)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        m_state->Add<Tarvik::TeamComp>(entity)->m_team = team;
        Varn::SkeletonInstance* skeleton =
            m_world->GetSkeletonManager()->CreateSkeleton(entity, m_skeletons.Get()->GetHandle());
        EXPECT_NE(nullptr, skeleton);
        if (skeleton != nullptr && posed)
            skeleton->UpdatePose();
        return entity;
    }
    // A target of the team whose types are the bits of the mask.
    Varn::Entity Unit(const Vec3& position, uint64_t types, uint32_t team = ENEMY_TEAM)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        m_state->Add<Tarvik::TeamComp>(entity)->m_team = team;
        m_state->Add<Tarvik::TypeComp>(entity)->m_types = types;
        m_turrets->AddTarget(entity);
        return entity;
    }
    void Move(Varn::Entity entity, const Vec3& position)
    {
        Varn::Node* node = m_world->GetNode(entity);
        node->SetPosition(position);
        node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    }

    // A turret aiming with "pitch" and "yaw" over a spherical (or
    // cylindrical) band, after the listed type numbers in order.
    static Varn::SharedPtr<Tarvik::Turret> Definition(const char* name, const std::vector<uint32_t>& types,
                                                      float rangeMin, float rangeMax, float aimingRange,
                                                      bool cylindrical = false)
    {
        Varn::SharedPtr<Tarvik::Turret> turret = Varn::MakeShared<Tarvik::Turret>();
        turret->m_name = name;
        for (const uint32_t type : types)
            turret->m_target.m_ids.push_back(type);
        if (cylindrical)
        {
            Varn::SharedPtr<Tarvik::CylindricalAimVolume> volume = Varn::MakeShared<Tarvik::CylindricalAimVolume>();
            volume->m_rangeMin = rangeMin;
            volume->m_rangeMax = rangeMax;
            volume->m_aimingRange = aimingRange;
            turret->m_aimVolume = volume;
        }
        else
        {
            Varn::SharedPtr<Tarvik::SphericalAimVolume> volume = Varn::MakeShared<Tarvik::SphericalAimVolume>();
            volume->m_rangeMin = rangeMin;
            volume->m_rangeMax = rangeMax;
            volume->m_aimingRange = aimingRange;
            turret->m_aimVolume = volume;
        }
        turret->m_pitch = Varn::IdString("pitch");
        turret->m_yaw = Varn::IdString("yaw");
        turret->m_speed = 90.0f;
        return turret;
    }

    Tarvik::TurretState* Add(Varn::Entity tower, const Varn::SharedPtr<Tarvik::Turret>& turret,
                             uint32_t mode = Tarvik::TurretState::MODE_SEARCHING)
    {
        Tarvik::TurretState* state = m_turrets->GetTurretMemMgr().AddTurret(tower.id, turret);
        EXPECT_NE(nullptr, state);
        if (state != nullptr)
            state->m_mode = mode;
        return state;
    }

    struct Report
    {
        uint32_t entity;
        uint32_t status;
        uint32_t target;
        uint32_t name;
        bool operator==(const Report& other) const
        {
            return entity == other.entity && status == other.status && target == other.target &&
                   name == other.name;
        }
    };
    // The octrees as the previous frame's end left them, then the turrets.
    void Frame(float dt)
    {
        m_turrets->RebuildTargetOctrees();
        m_turrets->UpdateTurrets(dt);
        Varn::EventManager& events = *m_world->GetEventManager();
        m_reports.clear();
        m_resets.clear();
        Varn::ForEachEventRecord<Tarvik::TurretMsg>(
            events, Tarvik::TurretMsg::CHANNEL, [this](const Tarvik::TurretMsg& m)
            { m_reports.push_back({m.m_entityId, m.m_turretStatus, m.m_targetId, m.m_turretName.GetValue()}); });
        Varn::ForEachEventRecord<Tarvik::TurretResetMsg>(
            events, Tarvik::TurretResetMsg::CHANNEL, [this](const Tarvik::TurretResetMsg& m)
            { m_resets.push_back({m.m_entityId, 0, 0, m.m_turretName.GetValue()}); });
        events.Clear(Tarvik::TurretMsg::CHANNEL);
        events.Clear(Tarvik::TurretResetMsg::CHANNEL);
    }
    Varn::Bone* Bone(Varn::Entity tower, const char* name)
    {
        return m_world->GetSkeletonManager()->GetSkeleton(tower)->FindBone(Varn::IdString(name));
    }

    const TurretSkeletons& m_skeletons;
    GameWorld m_game;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Tarvik::TurretManager* m_turrets = nullptr;
    std::vector<Report> m_reports;
    std::vector<Report> m_resets;
};
} // namespace VarnTest
