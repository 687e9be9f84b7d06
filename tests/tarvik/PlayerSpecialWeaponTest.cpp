// labels: unit
// The player's bombs and missiles in a game world with players flying ships
// whose fixture script answers the charge callbacks and the parameter
// tables: the time warp that waits for the bombs' shared cooldown, slows the
// world only with the warp permission, lets go by itself in co-op after its
// unscaled limit and fades out after release; the missiles' EMP charge and
// its cooldown; and what the HUD's cooldown element hears of it all.
#include "support/LogCapture.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/CooldownRecorder.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/PlayerBombWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerMissileWeaponInstance.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"

#include "varn/cms/Router.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/input/InputEvent.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Tarvik::PlayerBombWeaponInstance;
using Tarvik::PlayerMissileWeaponInstance;
using Tarvik::WeaponInstance;

const char* const SPECIAL_BLUEPRINTS = R"(
EntityBlueprint
{
	name "special_ship"
}
EntityBlueprint
{
	name "special_marker"
}
)";

// The warp the fixture script answers: a quarter of the pace, no fade-in,
// half a second of fade-out.
const char* const SPECIAL_SCRIPT_GLOBALS = R"(
warpParams = { desaturation = 0.5, brightness = 1, contrast = 1, bloom_scale = 2, time_factor = 0.25,
               fade_in_time = 0, fade_out_time = 0.5, delay = 0 }
bombParams = { cooldown = 10 }
empParams = nil
)";

const char* const SPECIAL_SCRIPT = R"(
function S:OnWeaponChargeStart(name) record("start:" .. name) end
function S:OnWeaponChargeExecute(dt) record("execute") end
function S:OnWeaponChargeExit() record("exit") return 0 end
function S:GetTimeWarpParams() record("warp") return warpParams end
function S:GetBombParams() record("bomb") return bombParams end
)";

constexpr uint32_t WARP_PERMISSION = 0x80000;

class PlayerSpecialWeaponFixture : public VarnTest::LuaBridgeFixture
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), SPECIAL_BLUEPRINTS));
        LuaBridgeFixture::SetUp();
        Tarvik::SetLogicTime(0.0f);
        if (m_world->GetRouter() == nullptr)
            m_router->RegisterNode(m_world.get());
        m_world->GetRouter()->RegisterNode(m_hud.get());
        Run(SPECIAL_SCRIPT_GLOBALS, "tests/special/globals.lua");
    }
    void TearDown() override
    {
        m_weapon = nullptr;
        // The ships go before the world they live in.
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
            player->GetGameController()->SetSpaceshipCompound(nullptr);
        m_ships.clear();
        LuaBridgeFixture::TearDown();
    }
    // The world goes the way a mission ends: with the ships still in their
    // players' hands.
    void EndWorldWithShipsAboard()
    {
        m_weapon = nullptr;
        m_ships.clear();
        LuaBridgeFixture::TearDown();
    }
    void TestBody() override {}
    using LuaBridgeFixture::GiveScript;
    using LuaBridgeFixture::m_world;
    using LuaBridgeFixture::Run;
    using LuaBridgeFixture::TakeCalls;

    // A player flying a ship of its own; the first ship carries the weapon.
    Tarvik::PlayerControllerCompound* AddPilot(const char* name, bool keyboard = false)
    {
        Varn::User user;
        user.id = name;
        user.name = name;
        if (keyboard)
            user.controllers.push_back(Varn::ControllerId::Keyboard());
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_ships.empty()));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        const Varn::Entity ship = m_world->CreateRootEntityFromBlueprint(Varn::HashString("special_ship"),
                                                                         Varn::Math::Transform(), 0);
        controller->GetPlayerControllerComp()->m_controlledEnt = ship;
        m_ships.push_back(new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false));
        controller->SetSpaceshipCompound(m_ships.back());
        if (m_ships.size() == 1)
        {
            m_owner = ship;
            GiveScript(ship.id, SPECIAL_SCRIPT, "tests/special/ship.lua");
        }
        return controller;
    }

    // The kind's instance as the weapon manager makes it for the first ship,
    // switched on.
    template <class Instance>
    Instance* MakeWeapon(const char* name, Tarvik::WeaponDef* definition)
    {
        m_record = new Tarvik::Weapon();
        m_record->m_name = name;
        m_record->m_definition = definition;
        Tarvik::WeaponManager* weapons = m_world->GetWeaponManager();
        m_weapon = weapons->GetWeaponMemMgr().AddWeapon(m_owner.id, m_record.get());
        Instance* made = dynamic_cast<Instance*>(m_weapon.get());
        if (made != nullptr)
            made->StartFiring();
        return made;
    }
    PlayerBombWeaponInstance* MakeBombs(float multiplayerLimit = 5.0f)
    {
        auto* definition = new Tarvik::PlayerBombWeaponDef();
        definition->m_multiplayerTimeLimit = multiplayerLimit;
        definition->m_fireRate = 1.0f;
        return MakeWeapon<PlayerBombWeaponInstance>("bombs", definition);
    }

    // One step of the world's weapons and warps.
    void Step(float dt)
    {
        Tarvik::AdvanceLogicTime(dt);
        m_weapon->Update(dt);
        m_world->GetWorldFxManager()->UpdateTimeWarps(dt);
        m_world->GetRouter()->Update(dt);
    }
    void Charge(float dt)
    {
        m_weapon->RequestCharge();
        Step(dt);
    }
    void Release(float dt)
    {
        m_weapon->CancelRequest();
        Step(dt);
    }
    uint32_t WarpCount(size_t ship) const { return m_ships[ship]->m_timeWarpCount; }
    const VarnTest::CooldownRecorder::Kind& Slot(uint32_t slot) const { return m_hud->kinds[slot]; }

    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<VarnTest::CooldownRecorder> m_hud{new VarnTest::CooldownRecorder()};
    std::vector<Varn::IntrusivePtr<Tarvik::SpaceshipCompound>> m_ships;
    Varn::Entity m_owner;
    Varn::IntrusivePtr<Tarvik::Weapon> m_record;
    Varn::IntrusivePtr<WeaponInstance> m_weapon;
};

TEST(PlayerSpecialWeaponTest, TheWarpWaitsForTheSharedCooldownAndAnEarlyReleaseDoesNothing)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna");
    f.AddPilot("ben");
    PlayerBombWeaponInstance* bombs = f.MakeBombs();
    ASSERT_NE(nullptr, bombs) << "kind 9 is the player's bombs";
    Tarvik::WorldFxManager* fx = f.m_world->GetWorldFxManager();

    // A new weapon is ready at once: the warp begins in the first charge step.
    EXPECT_TRUE(bombs->CanCharge());
    f.Charge(0.1f);
    EXPECT_EQ("start:bombs warp", f.TakeCalls());
    EXPECT_TRUE(bombs->IsWarpRunning());
    EXPECT_EQ(1u, f.WarpCount(0));
    EXPECT_EQ(1u, f.WarpCount(1)) << "every player's ship keeps its own pace";
    ASSERT_NE(nullptr, fx->FindTimeWarp(f.m_owner.id));
    EXPECT_FLOAT_EQ(FLT_MAX, fx->FindTimeWarp(f.m_owner.id)->m_duration) << "a warp lasts until release";
    EXPECT_FLOAT_EQ(0.25f, f.m_world->GetTimeFactor());
    f.Charge(0.1f);
    EXPECT_EQ("execute", f.TakeCalls());

    f.Release(0.1f);
    EXPECT_EQ("bomb exit", f.TakeCalls());
    EXPECT_EQ(0u, f.WarpCount(0));
    EXPECT_EQ(nullptr, fx->FindTimeWarp(f.m_owner.id));
    const float released = Tarvik::GetLogicTime();
    EXPECT_FLOAT_EQ(released + 10.0f, PlayerBombWeaponInstance::GetSharedCooldownEnd());
    EXPECT_FLOAT_EQ(10.0f, f.Slot(Tarvik::COOLDOWN_BOMB).seconds);
    EXPECT_EQ(~uint64_t(0), f.Slot(Tarvik::COOLDOWN_BOMB).playerId) << "for every player";

    // Charged and released again within the cooldown: nothing at all.
    EXPECT_FALSE(bombs->CanCharge());
    bombs->NotifyChargeRefused();
    for (int step = 0; step < 5; ++step)
        f.Charge(0.5f);
    EXPECT_FALSE(bombs->IsWarpRunning());
    f.Release(0.1f);
    EXPECT_EQ("", f.TakeCalls()) << "no script call for a warp that never began";
    EXPECT_EQ(0u, f.WarpCount(0));
    EXPECT_EQ(0u, f.WarpCount(1));
    EXPECT_EQ(nullptr, fx->FindTimeWarp(f.m_owner.id));
    EXPECT_FLOAT_EQ(released + 10.0f, PlayerBombWeaponInstance::GetSharedCooldownEnd());
    EXPECT_FALSE(bombs->IsCharging()) << "the aim's markers come back";
    EXPECT_EQ(1u, f.Slot(Tarvik::COOLDOWN_BOMB).refusals);
    EXPECT_EQ(f.m_world->GetPlayers()[0]->GetInfo().id, f.Slot(Tarvik::COOLDOWN_BOMB).lastRefusedPlayer);

    // Held on past the cooldown's end, the warp begins in the first step after it.
    f.Charge(0.1f);
    Tarvik::SetLogicTime(PlayerBombWeaponInstance::GetSharedCooldownEnd() - 0.01f);
    f.Charge(0.0f);
    EXPECT_EQ("", f.TakeCalls());
    Tarvik::SetLogicTime(PlayerBombWeaponInstance::GetSharedCooldownEnd());
    f.Charge(0.0f);
    EXPECT_EQ("start:bombs warp", f.TakeCalls());
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, InCoopTheChargeLetsGoAfterTheLimitInUnscaledTime)
{
    struct Case
    {
        int players;
        int releaseStep; // 0: never
    };
    // 0.25 s steps at a quarter of the pace are a second each: the 2 s limit
    // is passed in the third step (0.25 + 1 + 1).
    for (const Case c : {Case{2, 3}, Case{1, 0}})
    {
        PlayerSpecialWeaponFixture f;
        f.SetUp();
        f.AddPilot("anna");
        if (c.players == 2)
            f.AddPilot("ben");
        PlayerBombWeaponInstance* bombs = f.MakeBombs(2.0f);
        ASSERT_NE(nullptr, bombs);
        f.Run("bombParams = nil");
        int released = 0;
        for (int step = 1; step <= 12 && released == 0; ++step)
        {
            f.Charge(0.25f);
            if (!bombs->IsWarpRunning())
                released = step;
        }
        EXPECT_EQ(c.releaseStep, released) << c.players << " players";
        if (c.releaseStep != 0)
        {
            EXPECT_EQ(WeaponInstance::MODE_IDLE, bombs->GetMode());
            EXPECT_EQ(0u, f.WarpCount(0));
            EXPECT_EQ(nullptr, f.m_world->GetWorldFxManager()->FindTimeWarp(f.m_owner.id));
        }
        f.TearDown();
    }
}

// A charge let go before the shared cooldown was over ends the charge:
// nothing keeps counting towards the co-op limit afterwards, so the bombs
// fire on and their aim markers show.
TEST(PlayerSpecialWeaponTest, InCoopAnEarlyReleaseLeavesTheBombsFiringWithTheirMarkers)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna");
    f.AddPilot("ben");
    PlayerBombWeaponInstance* bombs = f.MakeBombs(2.0f);
    ASSERT_NE(nullptr, bombs);
    f.Charge(0.1f);
    ASSERT_TRUE(bombs->IsWarpRunning());
    f.Release(0.1f);
    ASSERT_FALSE(bombs->CanCharge()) << "the ten seconds' cooldown runs";
    for (int step = 0; step < 3; ++step)
        f.Charge(0.25f);
    f.Release(0.1f);
    EXPECT_FALSE(bombs->IsCharging());

    // Well past the two seconds' limit, still before the cooldown's end.
    for (int step = 1; step <= 12; ++step)
    {
        f.m_weapon->RequestFire(Tarvik::SHOOT_ALWAYS);
        f.Step(0.25f);
        ASSERT_EQ(WeaponInstance::MODE_FIRE, bombs->GetMode()) << "step " << step;
    }
    EXPECT_FALSE(bombs->IsCharging());
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, WithoutTheWarpPermissionTheWorldKeepsItsPaceButTheCooldownStarts)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna")->SetPermission(WARP_PERMISSION, false);
    PlayerBombWeaponInstance* bombs = f.MakeBombs();
    ASSERT_NE(nullptr, bombs);

    f.Charge(0.1f);
    EXPECT_EQ("start:bombs warp", f.TakeCalls()) << "the script is still asked";
    EXPECT_EQ(1u, f.WarpCount(0));
    EXPECT_EQ(0u, f.m_world->GetWorldFxManager()->GetTimeWarpCount());
    EXPECT_FLOAT_EQ(1.0f, f.m_world->GetTimeFactor());
    EXPECT_FLOAT_EQ(0.0f, f.m_world->GetWorldFxManager()->GetTimeWarpBlend().desaturation);

    f.Release(0.1f);
    EXPECT_EQ("bomb exit", f.TakeCalls());
    EXPECT_EQ(0u, f.m_world->GetWorldFxManager()->GetTimeWarpCount()) << "nothing to fade out";
    EXPECT_FLOAT_EQ(Tarvik::GetLogicTime() + 10.0f, PlayerBombWeaponInstance::GetSharedCooldownEnd());
    EXPECT_FALSE(bombs->CanCharge());
    EXPECT_FLOAT_EQ(10.0f, f.Slot(Tarvik::COOLDOWN_BOMB).seconds);
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, AfterReleaseTheWarpFadesOutFromFullStrengthUnderAnEntityThatThenGoes)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna");
    ASSERT_NE(nullptr, f.MakeBombs());
    Tarvik::WorldFxManager* fx = f.m_world->GetWorldFxManager();
    f.Charge(0.1f);
    f.Charge(0.1f);
    ASSERT_EQ(1u, fx->GetTimeWarpCount());
    EXPECT_FLOAT_EQ(0.5f, fx->GetTimeWarpBlend().desaturation);
    EXPECT_FLOAT_EQ(2.0f, fx->GetTimeWarpBlend().bloomScale);

    // The release step's own update already runs the fade: 0.1 s at a
    // quarter of the pace is 0.4 s of the 0.5 s fade-out, weight 0.2.
    f.Release(0.1f);
    ASSERT_EQ(1u, fx->GetTimeWarpCount());
    EXPECT_EQ(nullptr, fx->FindTimeWarp(f.m_owner.id));
    EXPECT_NEAR(1.0f - 0.2f + 0.2f * 0.25f, f.m_world->GetTimeFactor(), 1e-5f);
    EXPECT_NEAR(0.1f, fx->GetTimeWarpBlend().desaturation, 1e-5f);

    f.Step(0.2f);
    EXPECT_EQ(0u, fx->GetTimeWarpCount()) << "the fade-out is over";
    EXPECT_FLOAT_EQ(1.0f, f.m_world->GetTimeFactor());
    EXPECT_FLOAT_EQ(0.0f, fx->GetTimeWarpBlend().desaturation);
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, TheMarkerRegrowsFromAThirdAfterEachBombOverTwoThirdsOfTheFirePeriod)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna");
    PlayerBombWeaponInstance* bombs = f.MakeBombs();
    ASSERT_NE(nullptr, bombs);
    f.Run("bombParams = nil");
    // A release restarts the fire period: one second long.
    f.Charge(0.1f);
    f.Release(0.0f);
    ASSERT_FLOAT_EQ(1.0f, bombs->GetFireRateEnd() - Tarvik::GetLogicTime());

    Varn::Entity shot;
    bombs->SpawnAmmo(shot, Varn::IdString("no_such_bomb"), Varn::IdString("att_bomb"),
                     Varn::Math::Vector3<float>::ZERO, Varn::Math::Quaternion<float>());
    const float steps[] = {0.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    const float scales[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        bombs->UpdateFire(steps[i]);
        EXPECT_NEAR(scales[i], bombs->GetMarkerScale(), 1e-5f) << i;
    }
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, TheTargetMarkerSitsOnTheNearestThingUnderTheCursorAndStaysWithoutAHit)
{
    using Vec3 = Varn::Math::Vector3<float>;
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    Tarvik::PlayerControllerCompound* pilot = f.AddPilot("anna", true);
    // The player's camera 50 over the ground looks straight down; the ship's
    // aim plane is 10 up.
    Varn::Math::Transform eye;
    eye.position = Vec3(0.0f, 0.0f, 50.0f);
    const Varn::Entity camera = f.m_world->CreateRootNodeEntity(eye);
    ASSERT_NE(nullptr, f.m_world->GetGraphicsProxyManager()->CreateCameraProxy(camera, "camera_0"));
    pilot->SetCameraEntity(camera);
    pilot->SetCursor(Varn::Math::Vector2<float>(0.5f, 0.5f));
    f.m_ships[0]->m_position = Vec3(0.0f, 0.0f, 10.0f);

    auto* definition = new Tarvik::PlayerBombWeaponDef();
    definition->m_targetEffect = Varn::IdString("special_marker");
    PlayerBombWeaponInstance* bombs = f.MakeWeapon<PlayerBombWeaponInstance>("bombs", definition);
    ASSERT_NE(nullptr, bombs);
    Varn::Node* marker = f.m_world->GetNode(bombs->GetTargetMarker());
    ASSERT_NE(nullptr, marker);

    Varn::Physics& physics = *f.m_world->GetPhysics();
    const uint8_t world = Varn::Physics::GroupIdFromName(Varn::UtfString("world"));
    auto box = [&](float size, float height, const Vec3& at)
    {
        Varn::SharedPtr<Varn::PhysicsBoxShape> shape = Varn::MakeShared<Varn::PhysicsBoxShape>();
        shape->m_x = size;
        shape->m_y = size;
        shape->m_z = height;
        const Varn::Entity owner = f.m_world->CreateRootNodeEntity(Varn::Math::Transform());
        ASSERT_NE(nullptr,
                  physics.CreateObject(owner.id, shape, world, Varn::PhysicsObject::CREATE_STATIC,
                                       physics.GetDefaultMaterial(), at, Varn::Math::Quaternion<float>(),
                                       Vec3(1.0f, 1.0f, 1.0f), 0xFFFFFFFFu));
    };
    // The ground's top at 0, a crate's top at 4 in its middle.
    box(6.0f, 2.0f, Vec3(0.0f, 0.0f, -1.0f));
    bombs->UpdateFire(0.1f);
    EXPECT_NEAR(0.3f, marker->GetPosition().z, 1e-3f) << "on the ground, a little over it";
    const float pulse = 0.9f + 0.1f * std::cos(3.0f * Tarvik::GetLogicTime());
    EXPECT_NEAR(pulse, marker->GetScale().x, 1e-4f) << "fully grown, pulsing";

    box(2.0f, 2.0f, Vec3(0.0f, 0.0f, 3.0f));
    bombs->UpdateFire(0.1f);
    EXPECT_NEAR(4.3f, marker->GetPosition().z, 1e-3f) << "the nearest hit wins";

    // The cursor at the screen's edge points past everything: the marker stays.
    pilot->SetCursor(Varn::Math::Vector2<float>(0.0f, 0.5f));
    bombs->UpdateFire(0.1f);
    EXPECT_NEAR(0.0f, marker->GetPosition().x, 1e-3f);
    EXPECT_NEAR(4.3f, marker->GetPosition().z, 1e-3f);
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, TimeWarpsWeighTheirDelayFadesAndBlendWithEachOther)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    Tarvik::WorldFxManager* fx = f.m_world->GetWorldFxManager();
    Tarvik::TimeWarpComp slow;
    slow.m_timeFactor = 0.5f;
    slow.m_brightness = 1.5f;
    slow.m_delay = 1.0f;
    slow.m_fadeInTime = 2.0f;
    slow.m_duration = 10.0f;
    slow.m_fadeOutTime = 4.0f;
    fx->SetTimeWarp(f.m_world->CreateRootNodeEntity(Varn::Math::Transform()).id, slow);
    struct Case
    {
        float advance; // unscaled seconds
        float factor;
        float brightness;
    };
    // Before the delay nothing; half-way up the fade-in w = 0.5; full; then
    // the fade-out's last second w = 0.25 (timer 10, 1 s before 11).
    const Case cases[] = {
        {0.5f, 1.0f, 1.0f}, {1.5f, 0.75f, 1.25f}, {4.0f, 0.5f, 1.5f}, {4.0f, 0.875f, 1.125f}};
    for (const Case& c : cases)
    {
        fx->UpdateTimeWarps(c.advance * f.m_world->GetTimeFactor());
        EXPECT_NEAR(c.factor, f.m_world->GetTimeFactor(), 1e-5f) << c.advance;
        EXPECT_NEAR(c.brightness, fx->GetTimeWarpBlend().brightness, 1e-5f) << c.advance;
    }

    // A second record: the slower factor wins, brightness deviations add.
    Tarvik::TimeWarpComp slower;
    slower.m_timeFactor = 0.2f;
    slower.m_brightness = 0.8f;
    slower.m_duration = 5.0f;
    fx->SetTimeWarp(f.m_world->CreateRootNodeEntity(Varn::Math::Transform()).id, slower);
    // A warp acts once its timer is past its delay (0 here): a step of no
    // time leaves it waiting.
    fx->UpdateTimeWarps(0.0f);
    EXPECT_NEAR(0.875f, f.m_world->GetTimeFactor(), 1e-5f);
    fx->UpdateTimeWarps(1e-5f * f.m_world->GetTimeFactor());
    EXPECT_NEAR(0.2f, f.m_world->GetTimeFactor(), 1e-5f);
    EXPECT_NEAR(1.0f + 0.125f - 0.2f, fx->GetTimeWarpBlend().brightness, 1e-5f);
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, TheEmpChargeWaitsForTheMissileCooldownThatGetEmpParamsSets)
{
    struct Case
    {
        const char* empScript; // the GetEmpParams method, or none
        bool cooling;          // a cooldown follows the release
    };
    const Case cases[] = {
        {"function S:GetEmpParams() return { cooldown = 8 } end", true},
        {"function S:GetEmpParams() return nil end", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        PlayerSpecialWeaponFixture f;
        f.SetUp();
        f.AddPilot("anna");
        f.GiveScript(f.m_owner.id, std::string(SPECIAL_SCRIPT) + c.empScript, "tests/special/emp.lua");
        PlayerMissileWeaponInstance* missiles =
            f.MakeWeapon<PlayerMissileWeaponInstance>("missiles", new Tarvik::PlayerMissileWeaponDef());
        ASSERT_NE(nullptr, missiles) << "kind 8 is the player's missiles";

        f.Charge(0.1f);
        f.Charge(0.1f);
        EXPECT_EQ("start:missiles execute execute", f.TakeCalls()) << c.empScript;
        f.Release(0.1f);
        EXPECT_EQ("exit", f.TakeCalls());
        EXPECT_EQ(!c.cooling, missiles->CanCharge()) << c.empScript;
        EXPECT_FLOAT_EQ(c.cooling ? 8.0f : 0.0f, f.Slot(Tarvik::COOLDOWN_MISSILE).seconds) << c.empScript;

        // Charged and let go within the cooldown: the script hears nothing.
        f.Charge(0.1f);
        f.Charge(0.1f);
        f.Release(0.1f);
        EXPECT_EQ(c.cooling ? "" : "start:missiles execute execute exit", f.TakeCalls()) << c.empScript;
        f.TearDown();
    }
}

TEST(PlayerSpecialWeaponTest, AParameterTableThatIsNoTableOrHoldsNoNumberIsAScriptErrorAndGivesNone)
{
    struct Case
    {
        const char* method; // GetBombParams's body, or none
        bool read;
        const char* logged; // in the script error report; "" for none
    };
    const Case cases[] = {
        {"return { cooldown = 3 }", true, ""},
        {"return nil", false, ""},
        {"return 5", false, "GetBombParams returned number, not a table"},
        {"return { cooldown = 'soon' }", false, "\"cooldown\" holds string, not a number"},
        {"return {}", false, "\"cooldown\" holds nil, not a number"},
        {"error('no parameters today')", false, "no parameters today"},
        {nullptr, false, ""},
    };
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    f.AddPilot("anna");
    const char* const keys[] = {"cooldown"};
    for (const Case& c : cases)
    {
        const std::string body =
            c.method != nullptr ? std::string("function S:GetBombParams() ") + c.method + " end" : "";
        f.GiveScript(f.m_owner.id, body, "tests/special/params.lua");
        const std::string before = VarnTest::LogText();
        float cooldown = -1.0f;
        EXPECT_EQ(c.read, Tarvik::CallOwnerScriptTable(f.m_world.get(), f.m_owner.id, "GetBombParams", keys,
                                                       1, &cooldown))
            << body;
        EXPECT_FLOAT_EQ(c.read ? 3.0f : -1.0f, cooldown) << body;
        if (c.logged[0] != 0)
        {
            EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(c.logged)) << body;
        }
    }
    f.TearDown();
}

TEST(PlayerSpecialWeaponTest, CooldownGlowFlashesAroundTheEndOfTheWindow)
{
    EXPECT_FLOAT_EQ(0.0f, Tarvik::CooldownGlow(1.0f));
    EXPECT_FLOAT_EQ(0.0f, Tarvik::CooldownGlow(0.2500001f));
    EXPECT_NEAR(0.5f + 12.0f * std::sin(0.5f * 3.14f), Tarvik::CooldownGlow(0.0f), 1e-4f);
    EXPECT_NEAR(1.0f + 12.0f * std::sin(3.14f), Tarvik::CooldownGlow(-0.2499999f), 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, Tarvik::CooldownGlow(-0.25f));
}
// A mission that ends with the bombs selected: the player's fighter mode
// puts the bombs away as the player goes, and their last aim looks the
// player up while it is being destroyed.
TEST(PlayerSpecialWeaponTest, AWorldEndingWithTheBombsSelectedLetsItsPlayerGoOnce)
{
    PlayerSpecialWeaponFixture f;
    f.SetUp();
    Tarvik::PlayerControllerCompound* pilot = f.AddPilot("anna", true);
    ASSERT_NE(nullptr, f.MakeBombs());
    pilot->GetPlayerControllerData()->spaceship_weapon = Varn::IdString("bombs");
    pilot->SetModeForState(0);
    ASSERT_EQ(Tarvik::PlayerModeType::FIGHTER, pilot->GetModeType());
    f.EndWorldWithShipsAboard();
    EXPECT_EQ(nullptr, f.m_world);
}
} // namespace
