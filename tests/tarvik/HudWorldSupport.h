#pragma once
// The HUD design fixture with the elements that follow the world: the GUI
// materials they name (with the picture sizes the GUI reads), a camera for
// each player looking straight down from a height, and entities with a
// node, a box and health.
#include "HudStatusSupport.h"
#include "support/InstantLoader.h"
#include "support/TestEnv.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/math/Transform.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreMaterial.h>

#include <cstring>

namespace VarnTest
{
class HudWorldTest : public HudStatusTest
{
protected:
    struct Picture
    {
        const char* name;
        float width;
        float height;
    };

    void SetUp() override
    {
        m_worker = new Varn::ResourceLoadWorker(1);
        Varn::MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        HudStatusTest::SetUp();
        for (const Picture& picture : PICTURES)
            AddMaterial(picture.name, picture.width, picture.height);
    }
    void TearDown() override
    {
        HudStatusTest::TearDown();
        Varn::MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }
    static void AddMaterial(const char* name, float width, float height)
    {
        Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
        Varn::IntrusivePtr<Varn::Material> material =
            materials->CreateResourceOfKind<Varn::Material>(name, nullptr, Ogre::MaterialPtr());
        materials->LoadAsync(Varn::IntrusivePtr<Varn::Resource>(material.get()));
        EXPECT_TRUE(Eventually([&] { return material->IsLoaded(); })) << name;
        Varn::GuiManager::Instance()->GetMetaCache().Set(Varn::IdString(name), Varn::Math::Vector2<float>(width, height));
    }
    // A camera at the height over (x, y), looking straight down: world x to
    // the right of the view, world y up it.
    Varn::CameraProxy& AddCamera(Tarvik::PlayerControllerCompound& controller, float x, float y, float height,
                                 const Varn::Math::Quaternion<float>& turn = Varn::Math::Quaternion<float>())
    {
        Varn::Math::Transform at;
        at.position = Varn::Math::Vector3<float>(x, y, height);
        at.orientation = turn;
        const Varn::Entity camera = m_world->CreateRootNodeEntity(at);
        controller.SetCameraEntity(camera);
        const std::string name = "camera" + std::to_string(camera.id);
        Varn::CameraProxy* proxy =
            m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, Varn::UtfString(name.c_str()));
        proxy->SetAspectRatio(16.0f / 9.0f);
        proxy->SetFarClip(1000.0f);
        proxy->Update();
        return *proxy;
    }
    // An entity at the point with a box of the half-size around it.
    Varn::Entity MakeEntity(const Varn::Math::Vector3<float>& position, float half = 1.0f)
    {
        Varn::Math::Transform at;
        at.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(at);
        if (half > 0.0f)
            m_world->GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(
                Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(half, half, half)));
        m_world->GetBoundsManager()->Update();
        return entity;
    }
    Tarvik::HealthInstance& AddHealth(Varn::Entity entity, float health, float maximum = 100.0f)
    {
        Tarvik::HealthComp comp;
        comp.m_health = health;
        comp.m_maxHealth = maximum;
        Tarvik::HealthInstance* record = m_world->GetHealthManager()->CreateRecord(entity, comp);
        record->m_health = health;
        return *record;
    }
    void SetControlled(Tarvik::PlayerControllerCompound& controller, Varn::Entity ship)
    {
        m_world->GetEntitiesState()->GetOrAdd<Varn::PlayerControllerComp>(controller.GetEntity())->m_controlledEnt = ship;
    }
    // One damage report in the health manager's channel.
    void WriteDamage(uint32_t entity, float fraction, float damage)
    {
        struct
        {
            uint32_t entity;
            float health;
            uint32_t weak;
            float damage;
        } record{entity, fraction, 0, damage};
        Varn::EventManager* events = m_world->GetEventManager();
        void* at = events->BeginWrite(109, sizeof(record));
        std::memcpy(at, &record, sizeof(record));
        events->EndWrite(109);
    }

    static constexpr Picture PICTURES[] = {
        {"hud/bars/unit_health", 64, 8},        {"hud/unit_health_highlight", 80, 12},
        {"marker/blue", 32, 32},                {"marker/red", 32, 32},
        {"marker/gold", 32, 32},                {"hud/minimaps/story_default", 400, 200},
        {"hud/minimap_player_0", 8, 8},         {"hud/minimap_player_1", 8, 8},
        {"hud/minimap_tower_ground", 6, 6},     {"hud/minimap_tower_air", 6, 6},
        {"hud/minimap_path_start", 6, 6},       {"hud/minimap_target", 6, 6},
        {"gui/default", 16, 16},                {"hud/intermission_frame_side", 20, 80},
        {"hud/intermission_frame_center", 100, 80}, {"hud/unit_icons/missing_icon", 64, 64},
        {"hud/unit_icons/small_buggy", 64, 64},
    };
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
};
} // namespace VarnTest
