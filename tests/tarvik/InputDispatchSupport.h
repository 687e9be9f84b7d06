#pragma once
// A two-player game world for the input dispatchers: the collection's
// records and the world's players made from them with their HUD elements,
// all on one router, and a node that records what the dispatchers post.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/client/GameInputDispatcher.h"
#include "tarvik/app/client/InputMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/cms/Router.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace VarnTest
{
const Varn::ControllerId KEYBOARD_ID = Varn::ControllerId::Keyboard();
const Varn::ControllerId MOUSE_ID = Varn::ControllerId::Mouse();
const Varn::ControllerId PAD_LEAD = Varn::ControllerId::Pad(0, 0);
const Varn::ControllerId PAD_SECOND = Varn::ControllerId::Pad(0, 1);
const Varn::ControllerId PAD_NEW = Varn::ControllerId::Pad(0, 2);

constexpr Varn::KeyCode KEY_LEFT = 37;
constexpr Varn::KeyCode KEY_RIGHT = 39;
constexpr Varn::KeyCode KEY_A = 'A';
constexpr Varn::KeyCode KEY_D = 'D';
constexpr Varn::KeyCode KEY_R = 'R';
constexpr Varn::KeyCode KEY_W = 'W';
constexpr Varn::KeyCode KEY_SPACE = 32;
constexpr Varn::KeyCode KEY_ESCAPE = 27;
constexpr Varn::KeyCode MOUSE_LEFT = 513;
constexpr Varn::KeyCode PAD_BUTTON_A = 260;
constexpr Varn::KeyCode PAD_BUTTON_B = 261;
constexpr Varn::KeyCode PAD_START = 266;

// The bindings of both players: two keys on move left, the left stick
// moving, the right stick aiming, the triggers shooting and building, 'R'
// and pad B rewinding.
inline Tarvik::PlayerKeyConfig TestBindings()
{
    using namespace Tarvik;
    PlayerKeyConfig config{PlayerKeyConfig::EmptyTag()};
    PlayerKeyConfig::KeyMap keyboard;
    keyboard[KEY_A] = {INPUT_MOVE_LEFT};
    keyboard[KEY_LEFT] = {INPUT_MOVE_LEFT};
    keyboard[KEY_D] = {INPUT_MOVE_RIGHT};
    keyboard[KEY_RIGHT] = {INPUT_MOVE_RIGHT};
    keyboard[KEY_W] = {INPUT_MOVE_UP};
    keyboard[KEY_CODE_AIM_X] = {INPUT_AIM_X};
    keyboard[KEY_CODE_AIM_Y] = {INPUT_AIM_Y};
    keyboard[KEY_SPACE] = {INPUT_SHOOT, INPUT_CHARGE};
    keyboard[KEY_ESCAPE] = {INPUT_PAUSE};
    keyboard[KEY_R] = {INPUT_REWIND};
    keyboard[MOUSE_LEFT] = {INPUT_SHOOT};
    PlayerKeyConfig::KeyMap pad;
    pad[PAD_LEFT_THUMB] = {INPUT_MOVE_LEFT, INPUT_MOVE_RIGHT, INPUT_MOVE_UP, INPUT_MOVE_DOWN};
    pad[PAD_RIGHT_THUMB] = {INPUT_AIM_X, INPUT_AIM_Y};
    pad[PAD_BUTTON_A] = {INPUT_SHOOT};
    pad[PAD_BUTTON_B] = {INPUT_REWIND};
    pad[PAD_START] = {INPUT_PAUSE};
    pad[GamePadPlugin::RIGHT_TRIGGER] = {INPUT_SHOOT};
    pad[GamePadPlugin::LEFT_TRIGGER] = {INPUT_BUILD};
    config.presets[PAD1] = pad;
    config.presets[PAD2] = pad;
    config.presets[KEYBOARD] = keyboard;
    config.presets[KEYBOARD2] = keyboard;
    return config;
}

inline Tarvik::PlayerInfo MakeInfo(const char* id, bool leading,
                                   const std::vector<Varn::ControllerId>& devices)
{
    Varn::User user;
    user.name = id;
    user.id = id;
    for (const Varn::ControllerId& device : devices)
        user.controllers.push_back(device);
    Tarvik::PlayerInfo info(user, leading);
    info.SetControllerPresets(TestBindings());
    return info;
}

// What the dispatchers post to every node.
class InputRecorder : public Varn::Cms::Node
{
public:
    InputRecorder()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ChangeControlerMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& change = static_cast<Tarvik::ChangeControlerMsg&>(message);
                            m_changes.emplace_back(change.m_playerId, change.m_preset);
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::PauseGameMsg>(),
                        [this](Varn::Cms::Message& message) {
                            m_pauses.push_back(static_cast<Tarvik::PauseGameMsg&>(message).m_screen.c_str());
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::RewindSpeedChangeMsg>(), [this](Varn::Cms::Message& message)
                        { m_speeds.push_back(static_cast<Tarvik::RewindSpeedChangeMsg&>(message).m_speed); });
    }
    std::vector<std::pair<uint64_t, int32_t>> m_changes;
    std::vector<std::string> m_pauses;
    std::vector<float> m_speeds;
};

// The world with its two players: the leading one on keyboard and mouse,
// the other on a pad, unless a test gives others.
class InputWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpWorld(MakeInfo("lead", true, {KEYBOARD_ID, MOUSE_ID}), MakeInfo("second", false, {PAD_SECOND}));
    }
    void TearDown() override
    {
        m_world->GetHudManager()->Shutdown();
        m_world->GetMissionService()->SetMission(nullptr);
    }

    // The collection's records, the world's players made from them, the
    // HUD elements of both and the recorder.
    void SetUpWorld(const Tarvik::PlayerInfo& lead, const Tarvik::PlayerInfo& second)
    {
        m_world = m_game.Make();
        m_router = new Varn::Cms::Router();
        m_router->RegisterNode(m_world.get());
        m_players.Lock();
        ASSERT_TRUE(m_players.AddPlayer(lead));
        ASSERT_TRUE(m_players.AddPlayer(second));
        m_players.Unlock();
        m_world->CreatePlayer(lead);
        m_world->CreatePlayer(second);
        Tarvik::HudManager* hud = m_world->GetHudManager();
        hud->SetWorld(m_world.get());
        hud->Init(nullptr, nullptr);
        m_router->RegisterNode(hud);
        hud->RegisterElements();
        m_recorder = new InputRecorder();
        m_router->RegisterNode(m_recorder.get());
    }

    Tarvik::Player& PlayerAt(size_t index) { return *m_world->GetPlayers()[index]; }
    Tarvik::PlayerControllerCompound& Controller(size_t index)
    {
        return *PlayerAt(index).GetGameController();
    }
    // What was posted comes out at the router's next update.
    void Flush() { m_router->Update(0.0f); }
    // The collection's change reaches the world's players.
    void RefreshWorld() { m_world->RefreshPlayerInfos(m_players); }
    Tarvik::PlayerInfo LeadingRecord()
    {
        m_players.Lock();
        Tarvik::PlayerInfo copy = *m_players.GetLeadingPlayer();
        m_players.Unlock();
        return copy;
    }

    GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Tarvik::PlayerInfoCollection m_players;
    Varn::IntrusivePtr<InputRecorder> m_recorder;
};
} // namespace VarnTest
