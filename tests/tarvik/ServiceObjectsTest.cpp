// labels: unit
// The small script services: HUD items named by exact text and joined by
// "|" become one mask that ShowHud and HideHud post; a playlist change is
// kept by the sound server and posted even when it names the current one.
#include <gtest/gtest.h>

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/cms/Router.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::GuiService;

// Writes down the HUD and music requests that reach every node.
class Listener : public Varn::Cms::Node
{
public:
    Listener()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ShowHudMsg>(), [this](Varn::Cms::Message& message) {
            heard.push_back("show " + std::to_string(static_cast<Tarvik::ShowHudMsg&>(message).m_mask));
        });
        RegisterHandler(Varn::GetTypeId<Tarvik::HideHudMsg>(), [this](Varn::Cms::Message& message) {
            heard.push_back("hide " + std::to_string(static_cast<Tarvik::HideHudMsg&>(message).m_mask));
        });
        RegisterHandler(Varn::GetTypeId<Tarvik::MusicPlaylistChangeMsg>(), [this](Varn::Cms::Message& message) {
            const auto& change = static_cast<Tarvik::MusicPlaylistChangeMsg&>(message);
            heard.push_back("playlist " + std::string(change.m_playlist.c_str()));
        });
    }
    std::vector<std::string> heard;
};

TEST(ServiceObjectsTest, HudItemNamesAreMatchedByExactText)
{
    const struct
    {
        const char* names;
        uint32_t mask;
    } cases[] = {
        {"MONEY_BAR|MINIMAP", 0x21},
        {"MINIMAP|COOLDOWNS", 0x2020},
        {"minimap", 0},
        {"", 0},
        {"MONEY_BAR||BOGUS|HOLOTAGS", 0x81},
        {" MARKERS", 0},
        {"MONEY_BAR|MARKERS|HEALTH_CORE|MINIMAP|INTERMISSION|HOLOTAGS|COOLDOWNS", 0x20F5},
        {"MINIMAP|MINIMAP", 0x20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mask, GuiService::ParseHudItems(Varn::UtfString(c.names))) << c.names;
}

TEST(ServiceObjectsTest, ShowHudAndChangePlaylistPostTheirRequestsToEveryNode)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<Listener> listener(new Listener());
    Varn::IntrusivePtr<GuiService> gui(new GuiService(nullptr, nullptr));
    Varn::IntrusivePtr<Tarvik::SoundServer> server(new Tarvik::SoundServer(nullptr, nullptr));
    Varn::IntrusivePtr<Tarvik::SoundService> sound(new Tarvik::SoundService(nullptr, server.get(), nullptr));
    for (Varn::Cms::Node* node : {static_cast<Varn::Cms::Node*>(listener.get()),
                                  static_cast<Varn::Cms::Node*>(gui.get()),
                                  static_cast<Varn::Cms::Node*>(server.get())})
        router->RegisterNode(node);

    gui->ShowHud(Varn::UtfString("MONEY_BAR|MINIMAP"));
    gui->HideHud(Varn::UtfString("unknown"));
    sound->ChangePlaylist("battle");
    sound->ChangePlaylist("battle");
    sound->ChangePlaylist(nullptr);
    EXPECT_TRUE(listener->heard.empty()) << "posted, not sent";
    router->Update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"show 33", "hide 0", "playlist battle", "playlist battle"}),
              listener->heard);
    EXPECT_STREQ("battle", server->GetPlaylist().c_str());

    for (Varn::Cms::Node* node : {static_cast<Varn::Cms::Node*>(listener.get()),
                                  static_cast<Varn::Cms::Node*>(gui.get()),
                                  static_cast<Varn::Cms::Node*>(server.get())})
        router->UnregisterNode(node);
}
} // namespace
