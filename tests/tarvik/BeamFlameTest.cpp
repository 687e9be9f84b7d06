// labels: unit
// Beams and flames in a game world: the beam's length from its stopping hits
// or its fallback, its effect entities kept across frames, its width and
// glow from the damage factor, chain lightning's bolts and the guard on a
// beam of neither side; the damage ramp; the flame's boxes growing out to
// their fractions of the range; the records' registered keys.
#include "support/LogCapture.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/ammo/BeamInstance.h"

#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/serialization/TypeDesc.h"
#include "varn/serialization/TypeRegistry.h"

#include <cmath>
#include <memory>
#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const BEAM_BLUEPRINTS = R"(
EntityBlueprint
{
	name "enemy_hit"
}
EntityBlueprint
{
	name "world_hit"
}
EntityBlueprint
{
	name "bolt"
}
EntityBlueprint
{
	name "bolt_hit"
}
)";

float FirstFloat(const Varn::RenderableProxy* proxy, const char* name)
{
    uint32_t count = 0;
    const float* values =
        proxy != nullptr ? proxy->GetCustomParams().Find(Varn::CustomParamBlock::WHOLE, Varn::IdString(name).GetValue(), count)
                         : nullptr;
    return values != nullptr && count > 0 ? values[0] : -1.0f;
}

class BeamFlameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BEAM_BLUEPRINTS));
        m_world = m_maker.Make();
        m_state = m_world->GetEntitiesState();
        m_beamDef = new Tarvik::BeamAmmoDef();
        m_beamDef->m_onEnemyHitEffect = Varn::IdString("enemy_hit");
        m_beamDef->m_onWorldHitEffect = Varn::IdString("world_hit");
    }

    Varn::Entity NodeEntity(const Vec3& at, uint32_t team)
    {
        Varn::Math::Transform transform;
        transform.position = at;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        m_state->Add<Tarvik::TeamComp>(entity)->m_team = team;
        return entity;
    }

    std::unique_ptr<Tarvik::BeamInstance> MakeBeam(uint32_t team = 2, float factor = 1.0f)
    {
        m_beam = NodeEntity(Vec3::ZERO, team);
        Tarvik::BeamComp comp;
        comp.m_definition = m_beamDef;
        comp.m_currentDamageFactor = factor;
        return std::make_unique<Tarvik::BeamInstance>(m_world.get(), m_world->GetAmmoManager(), comp, m_beam.id);
    }

    Varn::Node* NodeOf(uint32_t entity) const { return m_world->GetNode(Varn::Entity(entity)); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    Varn::IntrusivePtr<Tarvik::BeamAmmoDef> m_beamDef;
    Varn::Entity m_beam;
};

TEST_F(BeamFlameTest, TheBeamEndsAtItsFarthestStopHitOrTakesTheFallback)
{
    struct Case
    {
        const char* what;
        float hits[2];
        bool stops[2];
        float expectedScale;
    };
    // The beam mesh is four units long: the node's X scale is a quarter of the length.
    const Case cases[] = {
        {"a stop hit at 0.05 is lengthened to 0.1", {0.05f, -1.0f}, {true, false}, 0.025f},
        {"the farthest stop hit wins", {12.0f, 8.0f}, {true, true}, 3.0f},
        {"hits that let it through take the fallback", {3.0f, 6.0f}, {false, false}, 10.0f},
        {"no hit at all takes the fallback", {-1.0f, -1.0f}, {false, false}, 10.0f},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam();
        beam->SetFallbackLength(40.0f);
        for (int i = 0; i < 2; ++i)
            if (c.hits[i] >= 0.0f)
                beam->AddHit(c.hits[i], Varn::IdString(i == 0 ? "enemy_hit" : "world_hit"), c.stops[i]);
        beam->Update(0.0f);
        EXPECT_TRUE(beam->GetHits().empty()) << c.what;
        EXPECT_NEAR(c.expectedScale, NodeOf(m_beam.id)->GetScale().x, 1e-6f) << c.what;
    }
}

TEST_F(BeamFlameTest, AStopHitAtAlmostNoDistanceKeepsItsEffectAtTheMuzzle)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam();
    beam->AddHit(0.05f, Varn::IdString("enemy_hit"), true);
    beam->Update(0.0f);
    ASSERT_EQ(1u, beam->GetShownEffects().size());
    const Varn::Node* effect = NodeOf(beam->GetShownEffects()[0].first);
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(Vec3::ZERO, effect->GetPosition());
    // Under the beam's node, so that it follows the beam.
    EXPECT_EQ(NodeOf(m_beam.id), effect->m_parent);
}

TEST_F(BeamFlameTest, AnEffectStaysWhileItsBlueprintIsHitAndGoesWhenItIsNot)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam();
    beam->AddHit(8.5f, Varn::IdString("enemy_hit"), true);
    beam->Update(0.016f);
    ASSERT_EQ(1u, beam->GetShownEffects().size());
    const uint32_t first = beam->GetShownEffects()[0].first;

    // The next frame the same blueprint is hit farther on: the same entity,
    // moved, and placed inside the stretched beam (x / scale).
    beam->AddHit(12.5f, Varn::IdString("enemy_hit"), true);
    beam->Update(0.016f);
    ASSERT_EQ(1u, beam->GetShownEffects().size());
    EXPECT_EQ(first, beam->GetShownEffects()[0].first);
    EXPECT_NEAR(12.0f / (12.5f * 0.25f), NodeOf(first)->GetPosition().x, 1e-5f);

    // The world is hit instead: the enemy's effect goes in that frame.
    beam->AddHit(5.0f, Varn::IdString("world_hit"), true);
    beam->Update(0.016f);
    ASSERT_EQ(1u, beam->GetShownEffects().size());
    EXPECT_NE(first, beam->GetShownEffects()[0].first);
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(first)));

    // Stop takes the rest away.
    const uint32_t second = beam->GetShownEffects()[0].first;
    beam->Stop();
    EXPECT_TRUE(beam->GetShownEffects().empty());
    EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(second)));
}

// A beam whose definition names no hit effect: its hits still end it, and
// show no effect entity (nor report a missing blueprint).
TEST_F(BeamFlameTest, AHitThatNamesNoEffectShowsNoneAndStillEndsTheBeam)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam();
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        beam->AddHit(6.0f, Varn::IdString(), true);
        beam->Update(0.016f);
        ASSERT_EQ(1u, beam->GetShownEffects().size());
        EXPECT_EQ(Varn::Entity::INVALID_ID, beam->GetShownEffects()[0].first);
    }
    const std::string text = log.Take();
    EXPECT_EQ(std::string::npos, text.find("no entity blueprint")) << text;
    EXPECT_NEAR(6.0f * 0.25f, NodeOf(m_beam.id)->GetScale().x, 1e-5f);
}

TEST_F(BeamFlameTest, WidthGlowAndUVScaleFollowTheDamageFactor)
{
    m_beamDef->m_damageMaxBeamScale = 2.0f;
    m_beamDef->m_damageMaxBeamGlow = 4.0f;
    struct Case
    {
        const char* what;
        float factorMax;
        float factor;
        float width;
        float glow;
    };
    const Case cases[] = {
        {"a maximum of 1 never ramps", 1.0f, 3.0f, 1.5f, 1.0f},
        {"at the maximum: the full scale + 0.5 and glow", 3.0f, 3.0f, 2.5f, 4.0f},
        {"halfway", 3.0f, 2.0f, 2.0f, 2.5f},
    };
    for (const Case& c : cases)
    {
        m_beamDef->m_damageFactorMax = c.factorMax;
        std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam(2, c.factor);
        Varn::GraphicsProxyManager& proxies = *m_world->GetGraphicsProxyManager();
        ASSERT_NE(nullptr, proxies.CreateMeshProxy(m_beam, Varn::IdString("meshes/beam.mesh")));
        beam->AddHit(20.0f, Varn::IdString("world_hit"), true);
        beam->Update(0.0f);
        const Vec3 scale = NodeOf(m_beam.id)->GetScale();
        EXPECT_NEAR(5.0f, scale.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.width, scale.y, 1e-6f) << c.what;
        EXPECT_NEAR(c.width, scale.z, 1e-6f) << c.what;
        const Varn::RenderableProxy* proxy = proxies.GetRenderableProxy(m_beam);
        EXPECT_NEAR(c.glow, FirstFloat(proxy, "cGlowFactor"), 1e-6f) << c.what;
        EXPECT_NEAR(5.0f, FirstFloat(proxy, "cUVScale"), 1e-6f) << c.what;
        // Effects keep the beam's width whatever its length.
        const Vec3 effectScale = NodeOf(beam->GetShownEffects()[0].first)->GetScale();
        EXPECT_NEAR(c.width, effectScale.x, 1e-6f) << c.what;
    }
}

TEST_F(BeamFlameTest, ALengthlessBeamLeavesItsEffectsWhereTheyAre)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam();
    beam->SetFallbackLength(0.0f);
    beam->AddHit(3.0f, Varn::IdString("world_hit"), false);
    beam->Update(0.0f);
    ASSERT_EQ(1u, beam->GetShownEffects().size());
    const Vec3 position = NodeOf(beam->GetShownEffects()[0].first)->GetPosition();
    EXPECT_TRUE(std::isfinite(position.x));
    EXPECT_FLOAT_EQ(2.5f, position.x);
}

TEST_F(BeamFlameTest, BoltsPerVolleyFollowTheDamageFactor)
{
    struct Case
    {
        uint32_t count;
        float factor;
        float factorMax;
        uint32_t bolts;
    };
    const Case cases[] = {
        {4, 1.0f, 2.0f, 4}, // trunc(4 x 2 x 1 / 2) = 4
        {4, 0.4f, 2.0f, 1}, // trunc(1.6) = 1
        {4, 3.0f, 2.0f, 4}, // never more than the count
        {0, 1.0f, 2.0f, 0},
        {4, 1.0f, 0.0f, 0}, // no maximum: no division by it
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bolts, Tarvik::BeamInstance::GetLightningBoltCount(c.count, c.factor, c.factorMax))
            << c.count << " " << c.factor << " " << c.factorMax;
}

class BeamLightningTest : public BeamFlameTest
{
protected:
    void SetUp() override
    {
        BeamFlameTest::SetUp();
        m_beamDef->m_lightningCount = 4;
        m_beamDef->m_damageFactorMax = 2.0f;
        m_beamDef->m_lightningRadius = 2.0f;
        m_beamDef->m_lightningTime = 0.5f;
        m_beamDef->m_lightningBeamBlueprint = Varn::IdString("bolt");
        m_beamDef->m_lightningHitBlueprint = Varn::IdString("bolt_hit");

        // A player looking straight down from 60 units up.
        m_camera = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        NodeOf(m_camera.id)->SetPosition(Vec3(0.0f, 0.0f, 60.0f));
        NodeOf(m_camera.id)->UpdateAndGetDerivedPosition();
        Varn::CameraProxy* proxy = m_world->GetGraphicsProxyManager()->CreateCameraProxy(m_camera, "camera_0");
        ASSERT_NE(nullptr, proxy);
        proxy->Update();
        Varn::User user;
        user.id = "pilot";
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        ASSERT_NE(nullptr, player);
        player->GetGameController()->SetCameraEntity(m_camera);
        m_owner = new Tarvik::DamageOwner(player->GetInfo().id, Varn::IdString("laser"), 3, 0);

        // Five enemies around the spot the beam hits.
        for (int i = 0; i < 5; ++i)
        {
            const Varn::Entity unit = NodeEntity(Vec3(10.0f + static_cast<float>(i), 2.0f, 0.0f), 4);
            m_state->Add<Tarvik::TypeComp>(unit)->m_types = 1;
            m_world->GetTurretManager()->AddTarget(unit);
        }
    }

    // One frame in which the beam touches an enemy 10 units along X.
    void TouchEnemy(Tarvik::BeamInstance& beam)
    {
        beam.AddHit(10.5f, Varn::IdString("enemy_hit"), true);
        beam.Update(0.016f);
    }

    size_t Affectors() const { return m_world->GetAffectorManager()->GetAffectorCount(); }

    Varn::Entity m_camera;
    Varn::IntrusivePtr<Tarvik::DamageOwner> m_owner;
};

TEST_F(BeamLightningTest, FourBoltsAtFullFactorThenOneAtAFifth)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam(2, 1.0f);
    beam->SetOwner(m_owner);
    TouchEnemy(*beam);
    EXPECT_EQ(4u, Affectors());

    beam->SetCurrentDamageFactor(0.4f);
    TouchEnemy(*beam);
    EXPECT_EQ(5u, Affectors());
}

TEST_F(BeamLightningTest, AtMostOneVolleyPerCooldown)
{
    m_beamDef->m_lightningCooldownTime = 1.0f;
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam(2, 1.0f);
    beam->SetOwner(m_owner);
    TouchEnemy(*beam);
    EXPECT_EQ(4u, Affectors());
    TouchEnemy(*beam);
    EXPECT_EQ(4u, Affectors());
}

TEST_F(BeamLightningTest, ABeamOfNeitherSideIsLoggedAndThrowsNothing)
{
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam(1, 1.0f);
    beam->SetOwner(m_owner);
    LogCapture log;
    TouchEnemy(*beam);
    EXPECT_NE(std::string::npos, log.Take().find("octree"));
    EXPECT_EQ(0u, Affectors());
}

TEST_F(BeamFlameTest, TheDamageRampClimbsOnOneTargetAndFallsBackOnAnother)
{
    m_beamDef->m_damageFactorIncrease = 1.0f;
    m_beamDef->m_damageFactorDecrease = 0.5f;
    m_beamDef->m_damageFactorMax = 3.0f;
    std::unique_ptr<Tarvik::BeamInstance> beam = MakeBeam(2, 1.0f);
    Tarvik::AmmoManager& manager = *m_world->GetAmmoManager();
    // Two seconds on the same target: the first frame only sets the target.
    for (int frame = 0; frame < 20; ++frame)
    {
        beam->SetCurrentTarget(77);
        manager.UpdateDamageFactor(0.1f, *beam);
    }
    EXPECT_NEAR(2.9f, beam->GetCurrentDamageFactor(), 1e-4f);
    EXPECT_EQ(77u, beam->GetLastTarget());
    EXPECT_EQ(Varn::Entity::INVALID_ID, beam->GetCurrentTarget());

    // Another target: the ceiling drops to 1 and the factor falls by the decrease.
    beam->SetCurrentTarget(78);
    manager.UpdateDamageFactor(1.0f, *beam);
    EXPECT_NEAR(2.4f, beam->GetCurrentDamageFactor(), 1e-4f);
    // Never below 1.
    for (int frame = 0; frame < 10; ++frame)
        manager.UpdateDamageFactor(1.0f, *beam);
    EXPECT_FLOAT_EQ(1.0f, beam->GetCurrentDamageFactor());

    // A ramp already run by a hit this frame is skipped once.
    beam->SetRampSkip(true);
    beam->SetCurrentTarget(78);
    manager.UpdateDamageFactor(1.0f, *beam);
    EXPECT_FALSE(beam->GetRampSkip());
    EXPECT_EQ(78u, beam->GetCurrentTarget());
}

class FlameTest : public BeamFlameTest
{
protected:
    std::unique_ptr<Tarvik::FlameInstance> MakeFlame(uint32_t boxes, float rangeSpeed, float angleSpeed)
    {
        Varn::IntrusivePtr<Tarvik::FlameAmmoDef> def(new Tarvik::FlameAmmoDef());
        def->m_boxCount = boxes;
        def->m_range = 40.0f;
        def->m_diameter = 2.0f;
        def->m_rangeSpeed = rangeSpeed;
        def->m_angleSpeed = angleSpeed;
        m_flame = NodeEntity(Vec3(0.0f, 0.0f, 1.0f), 2);
        NodeOf(m_flame.id)->UpdateAndGetDerivedPosition();
        Tarvik::FlameComp comp;
        comp.m_definition = def;
        auto flame =
            std::make_unique<Tarvik::FlameInstance>(m_world.get(), m_world->GetAmmoManager(), comp, m_flame.id);
        flame->Launch(Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, nullptr);
        return flame;
    }
    Varn::Entity m_flame;
};

TEST_F(FlameTest, BoxesGrowToTheirFractionsOfTheRange)
{
    std::unique_ptr<Tarvik::FlameInstance> flame = MakeFlame(4, 0.25f, 90.0f);
    ASSERT_EQ(4u, flame->GetFlameData().m_flameBoxes.size());

    // After a second every box has grown by a quarter of the range, the
    // first only up to its fraction (and already full size).
    flame->Update(1.0f);
    const float reach1[] = {0.125f, 0.25f, 0.25f, 0.25f};
    const float nominal[] = {0.125f, 0.375f, 0.625f, 0.875f};
    for (size_t i = 0; i < 4; ++i)
    {
        const Tarvik::FlameData::FlameBox& box = flame->GetFlameData().m_flameBoxes[i];
        EXPECT_FLOAT_EQ(reach1[i], box.m_reach) << i;
        EXPECT_NEAR(40.0f * reach1[i], box.m_position.x, 1e-4f) << i;
        EXPECT_NEAR(1.0f, box.m_position.z, 1e-5f) << i;
        EXPECT_NEAR(10.0f * reach1[i] / nominal[i], box.m_extent.x, 1e-4f) << i;
    }

    for (int step = 0; step < 4; ++step)
        flame->Update(1.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        const Tarvik::FlameData::FlameBox& box = flame->GetFlameData().m_flameBoxes[i];
        EXPECT_FLOAT_EQ(nominal[i], box.m_reach) << i;
        EXPECT_NEAR(40.0f * nominal[i], box.m_position.x, 1e-4f) << i;
    }
    // At full reach: range / n long; the first Dm/4 wide, the last Dm wide and 2 Dm deep.
    const Tarvik::FlameData::FlameBox& first = flame->GetFlameData().m_flameBoxes.front();
    const Tarvik::FlameData::FlameBox& last = flame->GetFlameData().m_flameBoxes.back();
    EXPECT_NEAR(10.0f, first.m_extent.x, 1e-4f);
    EXPECT_NEAR(0.5f, first.m_extent.y, 1e-5f);
    EXPECT_NEAR(2.0f, last.m_extent.y, 1e-5f);
    EXPECT_NEAR(4.0f, last.m_extent.z, 1e-5f);
}

TEST_F(FlameTest, OuterBoxesLagBehindATurningNozzle)
{
    std::unique_ptr<Tarvik::FlameInstance> flame = MakeFlame(4, 10.0f, 45.0f);
    flame->Update(0.1f);
    // The nozzle turns a quarter about Z (to +Y) at once.
    const float half = std::sqrt(0.5f);
    NodeOf(m_flame.id)->SetOrientation(Varn::Math::Quaternion<float>(half, 0.0f, 0.0f, half));
    flame->Update(0.5f);
    // 22.5 degrees of turn this step, divided by the box's share of the length.
    const float expected[] = {1.0f, 0.5f, 1.0f / 3.0f, 0.25f};
    for (size_t i = 0; i < 4; ++i)
    {
        const Tarvik::FlameData::FlameBox& box = flame->GetFlameData().m_flameBoxes[i];
        const Vec3 forward = box.m_orient * Vec3(1.0f, 0.0f, 0.0f);
        const float turned = std::atan2(forward.y, forward.x);
        const float wanted = expected[i] * 3.14159265f * 0.5f;
        EXPECT_NEAR(wanted, turned, 2e-3f) << i;
    }
    // A box already along the nozzle with no turn speed keeps its orientation.
    std::unique_ptr<Tarvik::FlameInstance> still = MakeFlame(2, 1.0f, 0.0f);
    still->Update(0.1f);
    still->Update(0.1f);
    for (const Tarvik::FlameData::FlameBox& box : still->GetFlameData().m_flameBoxes)
        EXPECT_TRUE(std::isfinite(box.m_orient.w));
}

TEST_F(BeamFlameTest, TheRecordsRegisterTheirKeys)
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    struct Case
    {
        const char* type;
        const char* key;
        bool registered;
    };
    const Case cases[] = {
        {"BeamComp", "definition", true},
        {"BeamComp", "parent", true},
        {"BeamComp", "last_target", true},
        {"BeamComp", "current_target", true},
        {"BeamComp", "current_damage_factor", true},
        {"BeamComp", "desired_damage_factor", true},
        {"FlameComp", "definition", true},
        {"FlameComp", "parent", true},
        {"FlameComp", "flame_data", true},
        {"FlameData", "flame_boxes", true},
        {"FlameBox", "position", true},
        {"FlameBox", "orient", true},
        {"FlameBox", "extent", true},
        {"FlameBox", "reach", false},
    };
    for (const Case& c : cases)
    {
        const Varn::TypeDesc* type = registry.Find(Varn::HashString(c.type));
        ASSERT_NE(nullptr, type) << c.type;
        EXPECT_EQ(c.registered, type->m_fields.count(Varn::HashString(c.key)) != 0) << c.type << " " << c.key;
    }
}
} // namespace
