// The mission HUD built from arbitrary "gui/hud/hud" text: the input is cut
// at a line "%%" into the text of the HUD's template, read by the GUI
// loader, and a script of routed messages (show and hide by any mask, marker
// visibility, the controls screen, cut-scene stripes). The HUD is built for
// one and for two players on scenes of two shapes and runs 30 ticks with a
// message before each. The template is data: nothing of it may crash or
// fail a check.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"


#include <string>

namespace
{
struct HudFuzzWorld
{
    VarnFuzz::BlueprintSlot blueprints;
    Tarvik::World* world = nullptr;

    explicit HudFuzzWorld(int32_t players)
    {
        world = VarnFuzz::MakeKeptWorld(blueprints);
        static const char* const IDS[] = {"anna", "bert"};
        for (int32_t i = 0; i < players; ++i)
        {
            Varn::User user;
            user.id = IDS[i];
            user.name = IDS[i];
            Tarvik::Player* player = world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
            Tarvik::Player::ScreenRect rect;
            rect.left = players == 2 ? 0.5f * static_cast<float>(i) : 0.0f;
            rect.width = players == 2 ? 0.5f : 1.0f;
            player->SetScreenRect(rect);
        }
        world->GetHudManager()->SetWorld(world);
    }
};

HudFuzzWorld& Worlds(int32_t players)
{
    static HudFuzzWorld* const one = new HudFuzzWorld(1);
    static HudFuzzWorld* const two = new HudFuzzWorld(2);
    return players == 1 ? *one : *two;
}

class Script
{
public:
    explicit Script(const std::string& bytes) : m_bytes(bytes) {}
    uint8_t Byte() { return m_bytes.empty() ? 0 : static_cast<uint8_t>(m_bytes[m_at++ % m_bytes.size()]); }
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return value;
    }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

void Deliver(Tarvik::HudManager& hud, Script& script)
{
    const uint8_t kind = script.Byte();
    const uint32_t value = script.Word();
    switch (kind % 6)
    {
    case 0:
    {
        Tarvik::ShowHudMsg message(value);
        hud.HandleMessage(message);
        break;
    }
    case 1:
    {
        Tarvik::HideHudMsg message(value);
        hud.HandleMessage(message);
        break;
    }
    case 2:
    {
        Tarvik::ChangeMarkerVisibleMsg message(value % 8, (value & 0x100) != 0);
        hud.HandleMessage(message);
        break;
    }
    case 3:
    {
        Tarvik::ShowControlsScreenMsg message;
        hud.HandleMessage(message);
        break;
    }
    case 4:
    {
        Tarvik::CutsceneStripesChangedMsg message((value & 1) != 0);
        hud.HandleMessage(message);
        break;
    }
    default:
        hud.ForgetEntity(value % 8);
        break;
    }
}

void Run(int32_t players, const std::string& text, const std::string& script, float width, float height)
{
    Varn::GuiManager::CreateInstance();
    {
        Varn::MemoryStream stream;
        if (VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            Varn::GuiDatabase::Instance()->LoadFromStream(stream);
        Varn::GuiScene scene(true);
        scene.SetScreenSize(Varn::Math::Vector2<float>(width, height));
        Tarvik::HudManager& hud = *Worlds(players).world->GetHudManager();
        for (uint32_t entity = 0; entity < 8; entity += 2)
            hud.RegisterMarkerInfo(entity, Tarvik::MarkerComp());
        hud.Init(&scene, nullptr);
        Script messages(script);
        Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
        for (int32_t tick = 0; tick < 30; ++tick)
        {
            Deliver(hud, messages);
            hud.Update(1.0f / 30.0f, 1.0f / 30.0f, 0);
            hud.UpdateMenus(1.0 / 30.0, scene.GetLastTransforms());
            state.Reset();
            scene.Update(1.0f / 30.0f, state);
        }
        hud.Shutdown();
    }
    Varn::GuiManager::DestroyInstance();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    Worlds(1);
    Worlds(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t textEnd = 0;
    size_t scriptStart = 0;
    VarnFuzz::FindSeparator(data, size, textEnd, scriptStart);
    const std::string text(reinterpret_cast<const char*>(data), textEnd);
    const std::string script =
        scriptStart == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data) + scriptStart, size - scriptStart);
    Run(1, text, script, 1280.0f, 720.0f);
    Run(2, text, script, 720.0f, 1280.0f);
    return 0;
}
