// labels: unit
// The player controller compound bound into a world: binding to a new or a
// given entity, the controlled entity, the camera wrapper, and the player.
#include <gtest/gtest.h>

#include "WorldTestSupport.h"

#include <new>
#include <utility>

#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Player.h"
#include "varn/entity/PlayerControllerCompound.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

namespace
{
using Varn::Entity;
using Varn::IntrusivePtr;
using Varn::PlayerControllerComp;
using Varn::PlayerControllerCompound;

// Counts the binding hooks; the camera entity is set as a game controller would.
class RecordingCompound : public PlayerControllerCompound
{
public:
    using PlayerControllerCompound::PlayerControllerCompound;

    void OnEntityCreated() override { ++created; }
    void OnEntityBound(Entity entity) override { bound.push_back(entity.id); }
    void LookThrough(Entity camera) { m_cameraEntity = camera; }

    int created = 0;
    std::vector<uint32_t> bound;
};

class PlayerControllerCompoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = WorldTest::MakeWorld();
        compound = IntrusivePtr<RecordingCompound>(new RecordingCompound(world.get()));
    }

    IntrusivePtr<Varn::World> world;
    IntrusivePtr<RecordingCompound> compound;
};

TEST_F(PlayerControllerCompoundTest, NewCompoundIsUnbound)
{
    EXPECT_EQ(Entity::INVALID_ID, compound->GetEntity().id);
    EXPECT_EQ(Entity::INVALID_ID, compound->GetCameraEntity().id);
    EXPECT_EQ(Entity::INVALID_ID, compound->GetControlledEntity().id);
    EXPECT_EQ(nullptr, compound->GetPlayerControllerComp());
    EXPECT_EQ(world.get(), compound->GetWorld());
    EXPECT_STREQ("Node", compound->GetTypeName());
}

TEST_F(PlayerControllerCompoundTest, BindingWithoutAnEntityMakesOneWithTheComponent)
{
    const Entity entity = compound->BindEntity(Entity());
    EXPECT_TRUE(world->IsEntityAlive(entity));
    EXPECT_EQ(entity, compound->GetEntity());
    EXPECT_EQ(1, compound->created);
    EXPECT_TRUE(compound->bound.empty());
    PlayerControllerComp* comp = compound->GetPlayerControllerComp();
    ASSERT_NE(nullptr, comp);
    EXPECT_EQ(comp, world->GetEntitiesState()->Get<PlayerControllerComp>(entity));
    EXPECT_EQ(Entity::INVALID_ID, comp->m_controlledEnt.id);
    EXPECT_FALSE(comp->m_userData);
    EXPECT_EQ(Entity::INVALID_ID, compound->GetControlledEntity().id);

    const Entity ship = world->CreateEntity();
    comp->m_controlledEnt = ship;
    EXPECT_EQ(ship, compound->GetControlledEntity());

    // Binding again without an entity always makes a new one.
    const Entity second = compound->BindEntity(Entity());
    EXPECT_NE(entity, second);
    EXPECT_EQ(2, compound->created);
    EXPECT_EQ(Entity::INVALID_ID, compound->GetControlledEntity().id);
}

TEST_F(PlayerControllerCompoundTest, BindingAGivenEntityTakesItAsItIs)
{
    const Entity plain = world->CreateEntity();
    EXPECT_EQ(plain, compound->BindEntity(plain));
    EXPECT_EQ(std::vector<uint32_t>{plain.id}, compound->bound);
    EXPECT_EQ(0, compound->created);
    EXPECT_EQ(nullptr, compound->GetPlayerControllerComp());

    const Entity loaded = world->CreateEntity();
    const Entity ship = world->CreateEntity();
    world->GetEntitiesState()->Add<PlayerControllerComp>(loaded)->m_controlledEnt = ship;
    compound->BindEntity(loaded);
    EXPECT_EQ(ship, compound->GetControlledEntity());
    EXPECT_EQ(2u, compound->bound.size());
}

TEST_F(PlayerControllerCompoundTest, CameraWrapperIsBuiltForTheCameraEntity)
{
    const int32_t references = world->GetEntitiesState()->GetRefCount();
    alignas(Varn::_Camera) unsigned char storage[sizeof(Varn::_Camera)];

    // No camera entity yet: the wrapper makes nothing for the invalid id.
    Varn::_Camera* camera = compound->GetCamera(storage);
    ASSERT_EQ(static_cast<void*>(storage), static_cast<void*>(camera));
    EXPECT_EQ(nullptr, camera->GetNode());
    EXPECT_EQ(nullptr, world->GetGraphicsProxyManager()->GetCameraProxy(Entity()));
    camera->~_Camera();

    const Entity eye = world->CreateEntity();
    compound->LookThrough(eye);
    camera = compound->GetCamera(storage);
    EXPECT_EQ(eye, camera->GetEntity());
    EXPECT_EQ(world->GetNode(eye), camera->GetNode());
    EXPECT_NE(nullptr, camera->GetNode());
    EXPECT_NE(nullptr, world->GetGraphicsProxyManager()->GetCameraProxy(eye));
    camera->~_Camera();
    EXPECT_EQ(references, world->GetEntitiesState()->GetRefCount());
}

TEST_F(PlayerControllerCompoundTest, PlayerTakesItsDevicesAndRegistersWithItsCompound)
{
    Varn::Vector<Varn::ControllerId> devices;
    devices.push_back(Varn::ControllerId::Keyboard());
    devices.push_back(Varn::ControllerId::Mouse());
    IntrusivePtr<Varn::Player> player(new Varn::Player(IntrusivePtr<PlayerControllerCompound>(compound.get()),
                                                       "pilot", std::move(devices)));
    EXPECT_EQ(player.get(), compound->GetPlayer());
    EXPECT_STREQ("pilot", player->GetName().c_str());
    ASSERT_EQ(2u, player->GetDevices().size());
    EXPECT_EQ(Varn::ControllerId::Mouse().type, player->GetDevices()[1].type);
    EXPECT_EQ(2, compound->GetRefCount());
    player = nullptr;
    EXPECT_EQ(1, compound->GetRefCount());
    EXPECT_EQ(nullptr, compound->GetPlayer());
}
} // namespace
