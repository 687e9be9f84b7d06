#pragma once
// The HUD design fixture "gui/hud/hud" loaded into a GUI scene of the
// design's size, a root "hud" with one group per player, and a world whose
// players hold money, for the status elements, the money bar and the
// crosshair.
#include <gtest/gtest.h>

#include "../engine/GuiSupport.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Message.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <string>
#include <vector>

namespace VarnTest
{
class HudStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = Varn::Config::Acquire();
        Varn::GuiManager::CreateInstance();
        LoadHud(ReadFile(GuiFixturePath("hud/hud.gui")));
        m_scene.reset(new Varn::GuiScene(false));
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        m_root = m_scene->CreateEmptyInstance("hud", Varn::Math::Vector2<float>(1920.0f, 1080.0f), 10.0f);
        m_world = m_maker.Make();
    }
    void TearDown() override
    {
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
            player->GetGameController()->SetSpaceshipCompound(nullptr);
        m_world = nullptr;
        m_scene.reset();
        Varn::GuiManager::DestroyInstance();
        m_config->Clear();
        m_config = nullptr;
        Varn::Config::Release();
    }
    static void LoadHud(const std::string& text)
    {
        Varn::MemoryStream stream;
        FillStream(stream, text);
        Varn::GuiDatabase::Instance()->LoadFromStream(stream);
    }
    // A player with a controller entity (which holds the money), and its group.
    Tarvik::PlayerControllerCompound& AddPlayer(const char* name)
    {
        Varn::User user;
        user.id = name;
        user.name = name;
        user.controllers.push_back(Varn::ControllerId::Keyboard());
        user.controllers.push_back(Varn::ControllerId::Mouse());
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayers().empty()));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        Varn::GuiGroupDef area("player");
        area.m_size[0] = 1920.0f;
        area.m_size[1] = 1080.0f;
        const std::string group = "p" + std::to_string(m_groups.size());
        m_groups.push_back(static_cast<Varn::GuiGroup*>(m_root->CreateItem(area, group.c_str(), nullptr)));
        return *controller;
    }
    Tarvik::PlayerControllerCompound& Controller(size_t index) const
    {
        return *m_world->GetPlayers()[index]->GetGameController();
    }
    static void Deliver(Varn::Cms::Node& node, Varn::Cms::Message* message)
    {
        Varn::IntrusivePtr<Varn::Cms::Message> held(message);
        node.HandleMessage(*held);
    }

    Varn::IntrusivePtr<Varn::Config> m_config;
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiGroup* m_root = nullptr;
    std::vector<Varn::GuiGroup*> m_groups;
    GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};
} // namespace VarnTest
