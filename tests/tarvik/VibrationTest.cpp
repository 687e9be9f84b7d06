// labels: unit
// Pad vibrations: entities and messages queue them for a ship colour or a
// player, each frame every player's pad gets the clamped sums of what is
// meant for it, and stopping silences the pads.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayMsgs.h"

#include "varn/app/config/Config.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/input/Controller.h"
#include "varn/input/InputContext.h"

#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Motors = std::vector<std::pair<float, float>>;

// A pad that records the motor speeds it is given.
class RecordingPad : public Varn::Pad
{
public:
    explicit RecordingPad(Varn::ControllerId id) : m_id(id) {}
    Varn::ControllerId GetId() const override { return m_id; }
    void GetStick(int32_t, float& x, float& y) const override { x = y = 0.0f; }
    bool IsButtonDown(Varn::KeyCode) const override { return false; }
    float GetTrigger(int32_t) const override { return 0.0f; }
    void SetVibration(float low, float high) override { motors.emplace_back(low, high); }
    void SetLightColor(float, float, float) override {}
    void Update(float) override {}

    Motors motors;

private:
    Varn::ControllerId m_id;
};

class PadInput : public Varn::InputContext
{
public:
    RecordingPad& AddPad(uint32_t index)
    {
        auto pad = std::make_unique<RecordingPad>(Varn::ControllerId::Pad(0, index));
        RecordingPad& added = *pad;
        m_pads[index] = std::move(pad);
        return added;
    }
    bool Update(float) override { return true; }
    Varn::Pad* FindPad(const Varn::ControllerId& id) override
    {
        const auto found = m_pads.find(id.GetPadIndex());
        return id.type == Varn::CONTROLLER_PAD && found != m_pads.end() ? found->second.get() : nullptr;
    }
    Varn::Keyboard* GetKeyboard() override { return nullptr; }
    Varn::Mouse* GetMouse() override { return nullptr; }
    Varn::Controller* GetController(const Varn::ControllerId& id) override { return FindPad(id); }
    void GetControllers(Varn::Vector<Varn::Controller*>&) override {}
    bool Init() override { return true; }

private:
    std::map<uint32_t, std::unique_ptr<RecordingPad>> m_pads;
};

class VibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        m_config->Set("vibrations", "1");
        m_world = m_maker.Make();
        vibrations().SetInputContext(&m_input);
    }
    void TearDown() override
    {
        m_world = nullptr;
        m_config->Set("vibrations", "1");
    }

    Tarvik::VibrationManager& vibrations() { return *m_world->GetVibrationManager(); }

    // A player with the keyboard and, when pad >= 0, that pad; the first is the lead.
    Tarvik::Player* AddPlayer(int pad, int32_t colour)
    {
        Varn::User user;
        user.id = m_world->GetPlayerCount() == 0 ? "anna" : "bert";
        user.controllers.push_back(Varn::ControllerId::Keyboard());
        if (pad >= 0)
            user.controllers.push_back(Varn::ControllerId::Pad(0, static_cast<uint32_t>(pad)));
        Tarvik::PlayerInfo info(user, m_world->GetPlayerCount() == 0);
        info.SetColorIndex(colour);
        return m_world->CreatePlayer(info);
    }

    // An entity of a blueprint with a VibrateComp for the named ship colour.
    void SpawnExplosion(const char* player, float left, float right)
    {
        const std::string name = std::string("test_explosion_") + player + std::to_string(left) + std::to_string(right);
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(),
                                                "EntityBlueprint\n{\n\tname \"" + name +
                                                    "\"\n\tVibrateComp\n\t{\n\t\tleft \"" + std::to_string(left) +
                                                    "\"\n\t\tright \"" + std::to_string(right) +
                                                    "\"\n\t\tduration \"0.5\"\n\t\tplayer \"" + player +
                                                    "\"\n\t}\n}\n"));
        m_world->CreateRootEntityFromBlueprint(VarnTest::Hash(name.c_str()), Varn::Math::Transform(), 0);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    PadInput m_input;
};

TEST_F(VibrationTest, ShipColoursPickThePadAndTheLeadPlayersColourSwapsThem)
{
    struct Case
    {
        int32_t leadColour;
        const char* player;
        Motors lead;
        Motors other;
    };
    const Case cases[] = {
        {0, "blue", {{0.5f, 0.25f}}, {{0, 0}}},     {0, "green", {{0, 0}}, {{0.5f, 0.25f}}},
        {1, "blue", {{0, 0}}, {{0.5f, 0.25f}}},     {1, "green", {{0.5f, 0.25f}}, {{0, 0}}},
        {1, "both", {{0.5f, 0.25f}}, {{0.5f, 0.25f}}},
    };
    for (const Case& c : cases)
    {
        SetUp();
        RecordingPad& leadPad = m_input.AddPad(10);
        RecordingPad& otherPad = m_input.AddPad(11);
        AddPlayer(10, c.leadColour);
        AddPlayer(11, 1 - c.leadColour);
        SpawnExplosion(c.player, 0.5f, 0.25f);
        vibrations().Update(0.1f, 0.1f, 0);
        EXPECT_EQ(c.lead, leadPad.motors) << c.leadColour << " " << c.player;
        EXPECT_EQ(c.other, otherPad.motors) << c.leadColour << " " << c.player;
        TearDown();
    }
}

TEST_F(VibrationTest, WithOnePlayerABlueShipDropsGreenRequests)
{
    RecordingPad& pad = m_input.AddPad(3);
    AddPlayer(3, 0);
    SpawnExplosion("green", 1, 1);
    EXPECT_TRUE(vibrations().GetPendingRequests().empty());
    // An entity's own component is queued and taken off the entity.
    const Varn::Entity entity = m_world->CreateEntity();
    Varn::EntitiesState& state = *m_world->GetEntitiesState();
    Tarvik::VibrateComp* own = state.Add<Tarvik::VibrateComp>(entity);
    own->m_left = 0.25f;
    own->m_duration = 1.0f;
    vibrations().RegisterFromStore(entity, state, VarnTest::IndexOf<Tarvik::VibrateComp>());
    EXPECT_EQ(nullptr, state.Get<Tarvik::VibrateComp>(entity));
    vibrations().Update(0.1f, 0.1f, 0);
    EXPECT_EQ((Motors{{0.25f, 0.0f}}), pad.motors);
}

TEST_F(VibrationTest, OverlappingVibrationsAddUpClampedAndEndAfterTheirDuration)
{
    RecordingPad& pad = m_input.AddPad(0);
    AddPlayer(0, 0);
    vibrations().Queue(0.75f, 0.5f, 0.15f, 1);
    vibrations().Queue(0.5f, -2.0f, 0.05f, 4);
    vibrations().Update(0.1f, 0.1f, 0); // the second runs out, counted once more
    vibrations().Update(0.1f, 0.1f, 0); // the first runs out
    vibrations().Update(0.1f, 0.1f, 0);
    EXPECT_EQ((Motors{{1.0f, 0.0f}, {0.75f, 0.5f}, {0.0f, 0.0f}}), pad.motors);
    EXPECT_TRUE(vibrations().GetPendingRequests().empty());
}

TEST_F(VibrationTest, AVibrationForBothWithOnePadRunsDownOncePerFrame)
{
    RecordingPad& pad = m_input.AddPad(0);
    AddPlayer(0, 0);
    AddPlayer(-1, 1); // keyboard only
    vibrations().Queue(0.5f, 0.5f, 0.25f, 4);
    for (int frame = 0; frame < 3; ++frame)
        vibrations().Update(0.1f, 0.1f, 0);
    EXPECT_EQ(3u, pad.motors.size());
    EXPECT_TRUE(vibrations().GetPendingRequests().empty()) << "0.25 s are over after three frames of 0.1 s";

    // Nobody with a pad: the queue empties at once.
    SetUp();
    AddPlayer(-1, 0);
    vibrations().Queue(0.5f, 0.5f, 10.0f, 4);
    vibrations().Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(vibrations().GetPendingRequests().empty());
}

TEST_F(VibrationTest, StopSilencesThePadsAndTurningVibrationsOffDropsRequests)
{
    RecordingPad& lead = m_input.AddPad(0);
    RecordingPad& other = m_input.AddPad(1);
    AddPlayer(0, 0);
    AddPlayer(1, 1);
    vibrations().Queue(1.0f, 1.0f, 5.0f, 4);
    vibrations().Update(0.1f, 0.1f, 0);
    vibrations().Stop();
    EXPECT_EQ((Motors{{1, 1}, {0, 0}}), lead.motors);
    EXPECT_EQ((Motors{{1, 1}, {0, 0}}), other.motors);
    EXPECT_TRUE(vibrations().GetPendingRequests().empty());

    m_config->Set("vibrations", "0");
    vibrations().Queue(1.0f, 1.0f, 5.0f, 1);
    Tarvik::VibrateMsg message(1, 1, 5, 4);
    vibrations().HandleMessage(message);
    EXPECT_TRUE(vibrations().GetPendingRequests().empty());
    // Stopping still silences the pads while vibrations are off.
    vibrations().Stop();
    EXPECT_EQ((Motors{{1, 1}, {0, 0}, {0, 0}}), lead.motors);
}
} // namespace
