// labels: unit
// The gameplay managers' answers to routed messages and event channels: HUD
// masks, marker visibility and removal, the controls help screen, pad
// vibrations, highlight counting and recording, and the clean-up of the
// records of destroyed entities.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudControlsScreens.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/mission/Mission.h"

#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/menu/Menu.h"
#include "varn/user/ClipRecorder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::HudManager;

// A clip recorder whose one group records the highlights it is given.
class RecordingClipRecorder : public Varn::ClipRecorder
{
public:
    struct Session : Varn::ClipRecorderSession
    {
        void OpenGroup() override { ++opened; }
        void CloseGroup(bool) override { ++closed; }
        void SetVideoHighlight(const Varn::UtfString& id, int32_t before, int32_t after) override
        {
            highlights.push_back(std::string(id.c_str()) + " " + std::to_string(before) + " " +
                                 std::to_string(after));
        }
        int opened = 0;
        int closed = 0;
        std::vector<std::string> highlights;
    };

    void Init(const Varn::Vector<Varn::GameHighlight>&) override {}
    void Update() override {}
    Varn::ClipRecorderSession* CreateSession(const Varn::UtfString& name) override
    {
        groups.push_back(name.c_str());
        return &session;
    }
    void ReleaseSession(const Varn::UtfString&) override { ++released; }

    Session session;
    std::vector<std::string> groups;
    int released = 0;
};

class ManagerHandlersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_world = m_maker.Make();
        m_router.RegisterNode(m_world.get());
        Tarvik::SetLogicTime(0.0f);
    }
    void TearDown() override
    {
        m_router.UnregisterNode(m_world.get());
        m_world = nullptr;
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }

    void AddPlayers(int count)
    {
        static const char* const IDS[] = {"anna", "bert"};
        for (int i = 0; i < count; ++i)
        {
            Varn::User user;
            user.id = IDS[i];
            user.name = IDS[i];
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
        }
    }

    // An entity on a root node at the position.
    Varn::Entity At(float x, float y, float z)
    {
        Varn::Math::Transform transform;
        transform.position = Varn::Math::Vector3<float>(x, y, z);
        return m_world->CreateRootNodeEntity(transform);
    }
    // A camera at the origin looking down -z (out to 100).
    void AddCamera() { m_world->GetGraphicsProxyManager()->CreateCameraProxy(At(0, 0, 0), "main"); }

    template <class Record>
    void Write(uint32_t channel, const std::vector<Record>& records)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        const uint64_t bytes = sizeof(Record) * records.size();
        std::memcpy(events.BeginWrite(channel, bytes), records.data(), bytes);
        events.EndWrite(channel);
    }
    void Clear(uint32_t channel) { m_world->GetEventManager()->Clear(channel); }

    template <class Msg, class... Args>
    static void Deliver(Varn::Cms::Node& node, Args&&... args)
    {
        Msg message(std::forward<Args>(args)...);
        node.HandleMessage(message);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

// ---- HUD ----

TEST_F(ManagerHandlersTest, MarkerVisibilityFlipsOnceAndAHiddenMarkerLeavesEveryMarkerElement)
{
    AddPlayers(2);
    HudManager& hud = *m_world->GetHudManager();
    hud.SetWorld(m_world.get());
    hud.Init(nullptr, nullptr);
    ASSERT_EQ(2u, hud.GetMarkerElements().size());
    ASSERT_NE(nullptr, hud.GetMinimap());
    Tarvik::MarkerComp marker;
    marker.m_iconPath = "icons/tank";
    hud.RegisterMarkerInfo(7, marker);
    for (const auto& element : hud.GetMarkerElements())
        element->AddMarker(7);

    // The visibility it already has: nothing happens.
    Deliver<Tarvik::ChangeMarkerVisibleMsg>(hud, 7u, true);
    EXPECT_TRUE(hud.FindMarker(7)->marker.m_visible);
    for (const auto& element : hud.GetMarkerElements())
        EXPECT_TRUE(element->HasMarker(7));

    Deliver<Tarvik::ChangeMarkerVisibleMsg>(hud, 7u, false);
    EXPECT_FALSE(hud.FindMarker(7)->marker.m_visible);
    for (const auto& element : hud.GetMarkerElements())
        EXPECT_FALSE(element->HasMarker(7));
    EXPECT_EQ("icons/tank", std::string(hud.FindMarker(7)->marker.m_iconPath.c_str()));

    // Shown again: only the flag; an item an element made meanwhile stays.
    hud.GetMarkerElements()[1]->AddMarker(7);
    Deliver<Tarvik::ChangeMarkerVisibleMsg>(hud, 7u, true);
    EXPECT_TRUE(hud.FindMarker(7)->marker.m_visible);
    EXPECT_FALSE(hud.GetMarkerElements()[0]->HasMarker(7));
    EXPECT_TRUE(hud.GetMarkerElements()[1]->HasMarker(7));

    // An entity without a marker gets no record.
    Deliver<Tarvik::ChangeMarkerVisibleMsg>(hud, 8u, false);
    EXPECT_EQ(nullptr, hud.FindMarker(8));
    hud.Shutdown();
}

TEST_F(ManagerHandlersTest, DestroyedEntitiesLoseTheirMarkersOnceTheHudIsInitialised)
{
    AddPlayers(1);
    HudManager& hud = *m_world->GetHudManager();
    hud.SetWorld(m_world.get());
    for (uint32_t entity : {5u, 7u, 9u})
        hud.RegisterMarkerInfo(entity, Tarvik::MarkerComp());
    Write<uint32_t>(0, {7, 12});
    hud.Events(0);
    EXPECT_NE(nullptr, hud.FindMarker(7)) << "not before Init";

    hud.Init(nullptr, nullptr);
    hud.GetMarkerElements()[0]->AddMarker(7);
    hud.GetMarkerElements()[0]->AddMarker(9);
    hud.Events(0);
    EXPECT_EQ(nullptr, hud.FindMarker(7));
    EXPECT_FALSE(hud.GetMarkerElements()[0]->HasMarker(7));
    EXPECT_TRUE(hud.GetMarkerElements()[0]->HasMarker(9));
    ASSERT_EQ(2u, hud.GetMarkerRecords().size());
    EXPECT_EQ(5u, hud.GetMarkerRecords()[0].entity);
    EXPECT_EQ(9u, hud.GetMarkerRecords()[1].entity);
    EXPECT_EQ(8u, m_world->GetEventManager()->GetSize(0)) << "the channel is left for the others";
    hud.Shutdown();
}

TEST_F(ManagerHandlersTest, ShowAndHideHudMessagesSwitchTheElementsOfTheirMask)
{
    AddPlayers(1);
    HudManager& hud = *m_world->GetHudManager();
    hud.SetWorld(m_world.get());
    hud.Init(nullptr, nullptr);
    const uint64_t player = m_world->GetPlayers()[0]->GetInfo().id;
    const auto menu = hud.GetPlayerElement(Tarvik::HudActionMenu::ELEMENT_ID, player);
    const auto cutscene = hud.GetElement(Tarvik::HudCutscene::ELEMENT_ID);
    const auto markers = hud.GetPlayerElement(Tarvik::HudMarkers::ELEMENT_ID, player);
    ASSERT_TRUE(menu && cutscene && markers);

    Deliver<Tarvik::ShowHudMsg>(hud, Tarvik::HudActionMenu::ELEMENT_ID | Tarvik::HudMarkers::ELEMENT_ID);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(markers->IsShown());
    EXPECT_FALSE(cutscene->IsShown());
    Deliver<Tarvik::HideHudMsg>(hud, Tarvik::HudMarkers::ELEMENT_ID | Tarvik::HudCutscene::ELEMENT_ID);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_FALSE(markers->IsShown());
    EXPECT_FALSE(cutscene->IsShown());
    hud.Shutdown();
}

TEST(ControlsScreenTest, ThePlatformTheLastControllerAndTheConfirmButtonChooseTheScreen)
{
    struct Case
    {
        int32_t platform;
        uint8_t lastKind;
        uint32_t confirm;
        const char* screen;
    };
    const Case cases[] = {
        {0, Varn::CONTROLLER_KEYBOARD, 260, HudManager::CONTROLS_SCREEN_KEYBOARD},
        {0, Varn::CONTROLLER_MOUSE, 260, HudManager::CONTROLS_SCREEN_KEYBOARD},
        {1, Varn::CONTROLLER_KEYBOARD, 261, HudManager::CONTROLS_SCREEN_KEYBOARD},
        {0, Varn::CONTROLLER_PAD, 260, HudManager::CONTROLS_SCREEN_GAMEPAD},
        {0, Varn::CONTROLLER_PAD, 261, HudManager::CONTROLS_SCREEN_GAMEPAD_ASIAN},
        {0, Varn::CONTROLLER_INVALID, 260, HudManager::CONTROLS_SCREEN_GAMEPAD},
        // "xbone" counts among the platforms with a keyboard...
        {2, Varn::CONTROLLER_KEYBOARD, 260, HudManager::CONTROLS_SCREEN_KEYBOARD},
        {2, Varn::CONTROLLER_PAD, 260, HudManager::CONTROLS_SCREEN_GAMEPAD},
        // ... the consoles from code 3 on show a pad screen whatever was used last.
        {3, Varn::CONTROLLER_KEYBOARD, 260, HudManager::CONTROLS_SCREEN_GAMEPAD},
        {5, Varn::CONTROLLER_MOUSE, 261, HudManager::CONTROLS_SCREEN_GAMEPAD_ASIAN},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.screen, HudManager::ChooseControlsScreen({c.platform, c.lastKind, c.confirm}))
            << "platform " << c.platform << ", kind " << int(c.lastKind) << ", confirm " << c.confirm;
}

TEST_F(ManagerHandlersTest, TheControlsMessageShowsTheChosenScreenOfTheHudMenu)
{
    Varn::GuiManager::CreateInstance();
    {
        Varn::GuiScene scene(true);
        AddPlayers(1);
        HudManager& hud = *m_world->GetHudManager();
        hud.SetWorld(m_world.get());
        hud.Init(&scene, nullptr);
        ASSERT_NE(nullptr, hud.GetMenu());
        EXPECT_EQ(3u, hud.GetMenu()->GetScreens().size());
        Varn::MenuScreen* keyboard = hud.GetMenu()->FindScreen(Varn::IdString(HudManager::CONTROLS_SCREEN_KEYBOARD));
        Varn::MenuScreen* pad = hud.GetMenu()->FindScreen(Varn::IdString(HudManager::CONTROLS_SCREEN_GAMEPAD));
        Varn::MenuScreen* asian =
            hud.GetMenu()->FindScreen(Varn::IdString(HudManager::CONTROLS_SCREEN_GAMEPAD_ASIAN));
        EXPECT_NE(nullptr, dynamic_cast<Tarvik::HudControlsScreenKeyboard*>(keyboard));
        EXPECT_NE(nullptr, dynamic_cast<Tarvik::HudControlsScreenGamepad*>(pad));
        ASSERT_NE(nullptr, dynamic_cast<Tarvik::HudControlsScreenGamepadAsian*>(asian));
        EXPECT_EQ(&hud, static_cast<Tarvik::HudControlsScreen*>(asian)->GetOwner());

        hud.SetControlsScreenInputsSource([] { return HudManager::ControlsScreenInputs{3, 0, 260}; });
        Deliver<Tarvik::ShowControlsScreenMsg>(hud);
        ASSERT_NE(nullptr, hud.GetMenu()->GetPendingScreen());
        EXPECT_EQ(pad, hud.GetMenu()->GetPendingScreen());
        hud.Shutdown();
        EXPECT_EQ(nullptr, hud.GetMenu());
    }
    Varn::GuiManager::DestroyInstance();
}

// ---- Vibrations ----

TEST_F(ManagerHandlersTest, VibrationsForTheSecondPlayerNeedTwoPlayersAndAllNeedTheKey)
{
    struct Case
    {
        int players;
        const char* vibrations;
        uint32_t target;
        bool queued;
    };
    const Case cases[] = {
        {1, "1", 2, false}, {2, "1", 2, true},  {1, "1", 1, true},
        {1, "1", 4, true},  {2, "0", 1, false}, {2, "0", 2, false},
    };
    for (const Case& c : cases)
    {
        m_config->Set("vibrations", c.vibrations);
        VarnTest::GameWorld maker;
        Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
        for (int i = 0; i < c.players; ++i)
        {
            Varn::User user;
            user.id = i == 0 ? "anna" : "bert";
            world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
        }
        Tarvik::VibrationManager& vibrations = *world->GetVibrationManager();
        Deliver<Tarvik::VibrateMsg>(vibrations, 0.5f, 0.25f, 1.5f, c.target);
        ASSERT_EQ(c.queued ? 1u : 0u, vibrations.GetPendingRequests().size())
            << c.players << " players, vibrations " << c.vibrations << ", target " << c.target;
        if (c.queued)
        {
            const Tarvik::VibrationManager::Request& request = vibrations.GetPendingRequests()[0];
            EXPECT_EQ(0.5f, request.left);
            EXPECT_EQ(0.25f, request.right);
            EXPECT_EQ(1.5f, request.duration);
            EXPECT_EQ(c.target, request.target);
            vibrations.Update(0.1f, 0.1f, 0);
            EXPECT_TRUE(vibrations.GetPendingRequests().empty()) << "without a pad the queue empties";
        }
    }
}

TEST_F(ManagerHandlersTest, TurningVibrationsOffLaterStopsTheQueue)
{
    Tarvik::VibrationManager& vibrations = *m_world->GetVibrationManager();
    ASSERT_TRUE(vibrations.IsEnabled());
    m_config->Set("vibrations", "0");
    EXPECT_FALSE(vibrations.IsEnabled());
    vibrations.Queue(1, 1, 1, 1);
    EXPECT_TRUE(vibrations.GetPendingRequests().empty());
}

// ---- Highlights ----

class HighlightTest : public ManagerHandlersTest
{
protected:
    void SetUp() override
    {
        ManagerHandlersTest::SetUp();
        for (const char* type : {"ground_unit", "air_unit", "ground_unit_infantry"})
            Tarvik::TypeIds::GetId(type);
        AddCamera();
        m_manager = new Tarvik::HighlightManager(m_world.get(), &m_recorder);
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
    }
    void TearDown() override
    {
        m_world->GetMissionService()->SetMission(nullptr);
        m_manager = nullptr;
        m_mission.reset();
        ManagerHandlersTest::TearDown();
    }

    static uint64_t Types(std::initializer_list<const char*> names)
    {
        uint64_t mask = 0;
        for (const char* name : names)
            mask |= uint64_t(1) << Tarvik::TypeIds::GetId(name);
        return mask;
    }
    Varn::Entity Unit(float z, uint64_t types)
    {
        const Varn::Entity entity = At(0, 0, z);
        m_world->GetEntitiesState()->Add<Tarvik::TypeComp>(entity)->m_types = types;
        return entity;
    }
    // A core in view with its health record, named the mission's core.
    Varn::Entity Core(float health, float z = -20.0f)
    {
        const Varn::Entity core = At(0, 0, z);
        Tarvik::HealthComp record;
        record.m_health = health;
        record.m_maxHealth = 100.0f;
        m_world->GetHealthMemMgr()->Create(core, record);
        m_mission->SetCoreId(core);
        return core;
    }
    const std::vector<std::string>& Recorded() const { return m_recorder.session.highlights; }

    RecordingClipRecorder m_recorder;
    Varn::IntrusivePtr<Tarvik::HighlightManager> m_manager;
    std::unique_ptr<Tarvik::Mission> m_mission;
};

TEST_F(HighlightTest, TheUpdateOpensTheGroupAndAHighlightBlocksTheNextForItsAfterTime)
{
    Deliver<Tarvik::RecordHighlightEventMsg>(*m_manager, 3.0f, 2.0f, Varn::UtfString("Boss destroyed"));
    EXPECT_TRUE(Recorded().empty()) << "no group before the first update";

    m_manager->Update(0.016f, 0.016f, 0);
    ASSERT_EQ(1u, m_recorder.groups.size());
    EXPECT_EQ(0u, m_recorder.groups[0].find("Zentaph_Highlights_"));
    EXPECT_EQ(std::string("Zentaph_Highlights_YYYY_MM_DD_HH_MM").size(), m_recorder.groups[0].size());
    EXPECT_EQ(1, m_recorder.session.opened);

    Tarvik::SetLogicTime(10.0f);
    Deliver<Tarvik::RecordHighlightEventMsg>(*m_manager, 3.9f, 2.5f, Varn::UtfString("Boss destroyed"));
    Tarvik::SetLogicTime(12.0f);
    Deliver<Tarvik::RecordHighlightEventMsg>(*m_manager, 1.0f, 1.0f, Varn::UtfString("Second"));
    Tarvik::SetLogicTime(12.5f);
    Deliver<Tarvik::RecordHighlightEventMsg>(*m_manager, 1.0f, 1.0f, Varn::UtfString("Third"));
    EXPECT_EQ((std::vector<std::string>{"Boss destroyed 3 2", "Third 1 1"}), Recorded());
    EXPECT_EQ(12.5f, m_manager->GetLastHighlightTime());
    EXPECT_EQ(13.5f, m_manager->GetNextHighlightTime());

    // Switched off: nothing is recorded, and the group stays open.
    m_config->Set("g_shadowplay", "0");
    Tarvik::SetLogicTime(20.0f);
    Deliver<Tarvik::RecordHighlightEventMsg>(*m_manager, 1.0f, 1.0f, Varn::UtfString("Off"));
    EXPECT_EQ(2u, Recorded().size());

    m_manager = nullptr;
    EXPECT_EQ(1, m_recorder.session.closed);
    EXPECT_EQ(1, m_recorder.released);
}

TEST_F(HighlightTest, WithHighlightsOffFromTheStartNoGroupIsMade)
{
    m_config->Set("g_shadowplay", "0");
    // One manager at a time owns the key's change callback.
    m_manager = nullptr;
    m_manager = new Tarvik::HighlightManager(m_world.get(), &m_recorder);
    m_manager->Update(0.016f, 0.016f, 0);
    EXPECT_TRUE(m_recorder.groups.empty());
    EXPECT_FALSE(m_manager->IsActive());
}

TEST_F(HighlightTest, AnInfantryUnitKilledByMeleeInViewIsAMeleeKillButNoDestruction)
{
    m_manager->Update(0.0f, 0.0f, 0);
    const Varn::Entity infantry = Unit(-10, Types({"ground_unit", "ground_unit_infantry"}));
    const Varn::Entity tank = Unit(-15, Types({"ground_unit"}));
    const Varn::Entity flyer = Unit(-30, Types({"air_unit"}));
    const Varn::Entity behind = Unit(10, Types({"air_unit"}));
    const Varn::Entity untyped = At(0, 0, -12);
    const Varn::IdString melee("melee");
    const Varn::IdString laser("laser");
    Write<Tarvik::DestroyMsg>(Tarvik::DestroyMsg::CHANNEL, {{infantry.id, melee, 1.0f},
                                                            {tank.id, laser, 1.0f},
                                                            {flyer.id, melee, 1.0f},
                                                            {behind.id, melee, 1.0f},
                                                            {untyped.id, melee, 1.0f}});
    m_manager->Events(0);
    EXPECT_EQ(2u, m_manager->GetMeleeKills().ages.size()) << "the infantry and the flyer";
    EXPECT_EQ(2u, m_manager->GetDestructions().ages.size()) << "the tank and the flyer";
    EXPECT_EQ(5u * sizeof(Tarvik::DestroyMsg),
              m_world->GetEventManager()->GetSize(Tarvik::DestroyMsg::CHANNEL));
}

TEST_F(HighlightTest, FifteenMeleeKillsWithinTheirWindowMakeAnOverkill)
{
    m_manager->Update(0.0f, 0.0f, 0);
    const Varn::Entity tank = Unit(-15, Types({"ground_unit"}));
    const Tarvik::DestroyMsg kill{tank.id, Varn::IdString("melee"), 1.0f};
    Write<Tarvik::DestroyMsg>(Tarvik::DestroyMsg::CHANNEL, std::vector<Tarvik::DestroyMsg>(14, kill));
    m_manager->Events(0);
    m_manager->Update(1.0f, 1.0f, 0);
    EXPECT_TRUE(Recorded().empty()) << "14 kills";
    Clear(Tarvik::DestroyMsg::CHANNEL);
    Write<Tarvik::DestroyMsg>(Tarvik::DestroyMsg::CHANNEL, {kill});
    m_manager->Events(0);
    m_manager->Update(1.0f, 1.0f, 0);
    EXPECT_EQ((std::vector<std::string>{"Overkill 5 5"}), Recorded());
    EXPECT_TRUE(m_manager->GetMeleeKills().ages.empty());
}

TEST_F(HighlightTest, JointBreaksCountOnlyInView)
{
    m_manager->Update(0.0f, 0.0f, 0);
    Write<uint32_t>(113, {At(0, 0, -5).id, At(0, 0, 5).id, 0xFFFFFFFFu});
    m_manager->Events(1);
    EXPECT_EQ(1u, m_manager->GetJointBreaks().ages.size());
}

TEST_F(HighlightTest, ALuckyWinNeedsMoreDamageAndTimeThanTheLimitsAndALowCore)
{
    struct Case
    {
        std::vector<float> damages;
        float health;
        float coreZ;
        bool recorded;
    };
    const Case cases[] = {
        // One event of 150 three seconds old: 150 and 3 stay below 200 and 5.
        {{150.0f}, 5.0f, -20.0f, false},
        // 250 is enough damage, but 3 seconds are too short.
        {{250.0f}, 5.0f, -20.0f, false},
        // Two of 120: 240 and 6 pass the limits.
        {{120.0f, 120.0f}, 5.0f, -20.0f, true},
        // A core at half health is no lucky win.
        {{120.0f, 120.0f}, 50.0f, -20.0f, false},
        // A core out of view.
        {{120.0f, 120.0f}, 5.0f, 20.0f, false},
        {{}, 5.0f, -20.0f, false},
    };
    for (const Case& c : cases)
    {
        m_manager = nullptr;
        m_manager = new Tarvik::HighlightManager(m_world.get(), &m_recorder);
        m_recorder.session.highlights.clear();
        m_manager->Update(0.0f, 0.0f, 0);
        const Varn::Entity core = Core(c.health, c.coreZ);
        std::vector<Tarvik::DamageMsg> damage;
        for (float amount : c.damages)
            damage.push_back({core.id, amount, Varn::IdString("laser"), 0});
        // Damage of another entity does not count.
        damage.push_back({At(0, 0, -5).id, 500.0f, Varn::IdString("laser"), 0});
        Write<Tarvik::DamageMsg>(Tarvik::DamageMsg::CHANNEL, damage);
        m_manager->Events(0);
        Clear(Tarvik::DamageMsg::CHANNEL);
        EXPECT_EQ(c.damages.size(), m_manager->GetCoreDamage().size());
        m_manager->Update(3.0f, 3.0f, 0);
        Tarvik::SetLogicTime(Tarvik::GetLogicTime() + 10.0f);
        Deliver<Tarvik::MissionSuccessMsg>(*m_manager);
        EXPECT_EQ(c.recorded ? std::vector<std::string>{"Lucky win 5 1"} : std::vector<std::string>{},
                  Recorded())
            << c.damages.size() << " events, health " << c.health << ", core at z " << c.coreZ;
    }
}

// ---- Records of destroyed entities ----

class CountedWeapon : public Tarvik::WeaponInstance
{
public:
    explicit CountedWeapon(int& released) : Tarvik::WeaponInstance(nullptr, 0, nullptr), m_released(released) {}
    ~CountedWeapon() override { ++m_released; }

private:
    int& m_released;
};

TEST_F(ManagerHandlersTest, DestroyedEntitiesLeaveTheManagersRecords)
{
    const uint32_t gone = 21;
    const uint32_t stays = 22;
    Tarvik::World& world = *m_world;
    for (uint32_t entity : {stays, gone})
    {
        const auto added = world.GetNoSaveManager()->Add(entity);
        EXPECT_TRUE(added.second);
        EXPECT_EQ(entity, *added.first);
        world.GetTowerManager()->AddTower(entity);
        world.GetTowerManager()->SetLaserFence(entity, Tarvik::LaserFenceComp());
        world.GetTurretManager()->GetTurretMemMgr().AddTurret(entity, Varn::MakeShared<Tarvik::Turret>());
    }
    // Sorted and unique: the second add of an id finds it in its place.
    const auto again = world.GetNoSaveManager()->Add(stays);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(1, again.first - world.GetNoSaveManager()->GetEntities().begin());
    Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    state->Add<Tarvik::LifeTimeComp>(Varn::Entity(gone))->m_time.timeLimit = 4.0f;
    world.GetLifeTimeManager()->RegisterFromStore(Varn::Entity(gone), *state,
                                                  VarnTest::IndexOf<Tarvik::LifeTimeComp>());
    EXPECT_EQ(nullptr, state->Get<Tarvik::LifeTimeComp>(Varn::Entity(gone))) << "the record holds it now";
    int released = 0;
    Tarvik::WeaponMemMgr& weapons = world.GetWeaponManager()->GetWeaponMemMgr();
    for (int i = 0; i < 2; ++i)
        weapons.AddInstance(gone, Varn::IntrusivePtr<Tarvik::WeaponInstance>(new CountedWeapon(released)),
                            Tarvik::WeaponMemMgr::LIST_BURST);

    Write<uint32_t>(0, {gone, 999});
    world.GetLifeTimeManager()->Events(0);
    world.GetNoSaveManager()->Events(0);
    world.GetTowerManager()->Events(0);
    world.GetTurretManager()->Events(0);
    world.UpdateControllers(0.0f);

    EXPECT_TRUE(world.GetLifeTimeManager()->GetRecords().empty());
    EXPECT_EQ((Varn::Vector<uint32_t>{stays}), world.GetNoSaveManager()->GetEntities());
    EXPECT_EQ(nullptr, world.GetTowerManager()->GetTowerMemMgr().Find(gone));
    ASSERT_EQ(1u, world.GetTowerManager()->GetTowerMemMgr().GetSize());
    EXPECT_EQ(stays, world.GetTowerManager()->GetTowerMemMgr().GetAt(0)->GetEntityId());
    EXPECT_EQ(nullptr, world.GetTowerManager()->GetLaserFence(gone));
    EXPECT_NE(nullptr, world.GetTowerManager()->GetLaserFence(stays));
    EXPECT_FALSE(world.GetTurretManager()->GetTurretMemMgr().Contains(gone));
    EXPECT_TRUE(world.GetTurretManager()->GetTurretMemMgr().Contains(stays));
    EXPECT_EQ(2, released);
    EXPECT_EQ(nullptr, world.GetWeaponManager()->GetWeaponMemMgr().Find(gone));
    EXPECT_EQ(8u, m_world->GetEventManager()->GetSize(0)) << "no manager clears the channel";
}
} // namespace
