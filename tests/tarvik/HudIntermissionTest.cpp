// The intermission panel on the HUD design fixture: the start sequence that
// hides the status elements for a moment, the unit row of the coming waves
// and the survival countdown.
#include <gtest/gtest.h>

#include "HudWorldSupport.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/UniquePtr.h"

#include <memory>
#include <set>
#include <string>

namespace
{
using Tarvik::HudIntermission;

// An element that only keeps its shown flag.
class PlainElement : public Tarvik::Hud
{
public:
    explicit PlainElement(uint32_t bit) : Hud(bit) {}
};

class HudIntermissionTest : public VarnTest::HudWorldTest
{
protected:
    void SetUp() override
    {
        HudWorldTest::SetUp();
        AddPlayer("one");
        m_hud = m_world->GetHudManager();
        m_hud->SetWorld(m_world.get());
        m_panel = new HudIntermission(m_hud, m_root, m_world.get());
        m_hud->AddElement(m_panel);
    }
    void TearDown() override
    {
        m_panel = nullptr;
        HudWorldTest::TearDown();
    }
    template <class M, class... A>
    void Send(A&&... arguments)
    {
        Varn::IntrusivePtr<Varn::Cms::Message> message(new M(std::forward<A>(arguments)...));
        m_panel->HandleMessage(*message);
    }
    void AnnouncePath(const char* name)
    {
        Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> path(new Tarvik::PathInfoDataMsg());
        path->m_pathName = name;
        path->m_splineName = Tarvik::INVALID_SPLINE_NAME;
        path->m_pathType = 1;
        m_panel->HandleMessage(*path);
    }
    void AnnounceUnits(const char* path, const char* blueprint, uint32_t count)
    {
        Varn::IntrusivePtr<Tarvik::WavesInfoMsg> waves(new Tarvik::WavesInfoMsg());
        Tarvik::WaveInfo wave;
        wave.m_waveName = path;
        wave.AddUnits(Varn::IdString(blueprint), count);
        waves->m_wavesInfo.push_back(wave);
        m_panel->HandleMessage(*waves);
    }

    Tarvik::HudManager* m_hud = nullptr;
    Varn::IntrusivePtr<HudIntermission> m_panel;
};

TEST_F(HudIntermissionTest, TheStartHidesTheStatusElementsForThreeSecondsAndBringsBackExactlyThose)
{
    std::vector<Varn::IntrusivePtr<PlainElement>> elements;
    for (uint32_t bit : {0x1u, 0x10u, 0x20u, 0x80u, 0x100u, 0x2000u, 0x400u})
    {
        elements.emplace_back(new PlainElement(bit));
        m_hud->AddElement(elements.back());
    }
    for (size_t i = 0; i < elements.size(); ++i)
        if (i != 3) // the path units (0x80) are not shown
            elements[i]->ShowIfHidden();
    Send<Tarvik::IntermissionStartMsg>();
    EXPECT_EQ(0x2031u, m_panel->GetHiddenMask());
    EXPECT_TRUE(m_panel->IsShown());
    EXPECT_TRUE(m_panel->GetMenuHeader()->IsVisible());
    const auto shown = [&]
    {
        std::set<uint32_t> bits;
        for (const auto& element : elements)
            if (element->IsShown())
                bits.insert(element->GetItemBit());
        return bits;
    };
    EXPECT_EQ((std::set<uint32_t>{0x100, 0x400}), shown());

    // Real time counts: game time does not end the phases.
    m_panel->Update(10.0f, 1.9f);
    EXPECT_TRUE(m_panel->IsHeaderPhase());
    m_panel->Update(0.0f, 0.2f);
    EXPECT_TRUE(m_panel->IsRestorePhase());
    EXPECT_FALSE(m_panel->GetMenuHeader()->IsVisible());
    m_panel->Update(0.0f, 0.9f);
    EXPECT_EQ((std::set<uint32_t>{0x100, 0x400}), shown());
    m_panel->Update(0.0f, 0.1f);
    EXPECT_FALSE(m_panel->IsRestorePhase());
    EXPECT_EQ((std::set<uint32_t>{0x1, 0x10, 0x20, 0x100, 0x400, 0x2000}), shown()) << "0x80 stays hidden";

    // Hidden in the first phase, the elements come back at once.
    Send<Tarvik::IntermissionStartMsg>();
    EXPECT_EQ((std::set<uint32_t>{0x100, 0x400}), shown());
    m_panel->HideIfShown();
    EXPECT_FALSE(m_panel->IsHeaderPhase());
    EXPECT_EQ((std::set<uint32_t>{0x1, 0x10, 0x20, 0x100, 0x400, 0x2000}), shown());
    EXPECT_FALSE(m_panel->GetPanel()->IsVisible());
}

TEST_F(HudIntermissionTest, TheRowSumsTheUnitsOfTheShownPaths)
{
    AnnouncePath("north");
    AnnouncePath("north"); // announced twice: counted twice
    AnnouncePath("south");
    AnnounceUnits("north", "units/ground/small_buggy", 3);
    AnnounceUnits("south", "units/ground/small_buggy", 1);
    AnnounceUnits("south", "tank", 0);
    AnnounceUnits("east", "units/air/drone", 9); // no path shown
    Send<Tarvik::IntermissionStartMsg>();
    m_panel->Update(0.0f, 2.0f);
    m_panel->Update(0.0f, 1.0f);
    ASSERT_EQ(2u, m_panel->GetUnitItems().size());
    std::set<std::string> icons;
    std::set<std::string> counts;
    for (Varn::GuiItem* entry : m_panel->GetUnitItems())
    {
        auto* group = dynamic_cast<Varn::GuiGroup*>(entry);
        ASSERT_NE(nullptr, group);
        const auto* image = dynamic_cast<const Varn::GuiImage*>(group->GetItem("image"));
        ASSERT_TRUE(image != nullptr && image->GetMaterial());
        icons.insert(image->GetMaterial()->GetName().c_str());
        const auto* counter = dynamic_cast<const Varn::GuiTextLine*>(group->GetItem("counter"));
        ASSERT_NE(nullptr, counter);
        counts.insert(counter->GetContent().c_str());
    }
    EXPECT_EQ((std::set<std::string>{"hud/unit_icons/small_buggy", "hud/unit_icons/missing_icon"}), icons);
    EXPECT_EQ((std::set<std::string>{"7", "0"}), counts);
    EXPECT_TRUE(m_panel->GetUnitGroup()->IsVisible());
    EXPECT_FLOAT_EQ(2 * 64.0f + 2 * 10.0f, m_panel->GetUnitGroup()->GetSize().x);

    // The end forgets it all; an empty sum hides the row.
    Send<Tarvik::IntermissionEndMsg>();
    EXPECT_TRUE(m_panel->GetShownPaths().empty());
    EXPECT_TRUE(m_panel->GetUnitsByPath().empty());
    m_panel->ShowIfHidden();
    EXPECT_TRUE(m_panel->GetUnitItems().empty());
    EXPECT_FALSE(m_panel->GetUnitGroup()->IsVisible());
}

TEST_F(HudIntermissionTest, TheSurvivalCountdownShowsItsTimeAndTheHintNeedsAFirstMission)
{
    m_panel->ShowSurvivalTimer();
    EXPECT_TRUE(m_panel->IsSurvivalTimerShown());
    for (const auto& c : {std::make_pair(7.25f, "07.|25"), std::make_pair(0.999f, "00.|99")})
    {
        m_panel->SetSurvivalTime(c.first);
        EXPECT_EQ(std::string(c.second),
                  std::string(m_panel->GetSurvivalTimeText().c_str()) + "|" + m_panel->GetSurvivalHundredthsText().c_str());
    }
    m_panel->ResetSurvivalTimer();
    EXPECT_EQ(std::string("--."), m_panel->GetSurvivalTimeText().c_str());
    m_panel->HideSurvivalTimer();
    EXPECT_FALSE(m_panel->IsSurvivalTimerShown());
    // No campaign mission runs here: the hint is not used and stays hidden.
    EXPECT_FALSE(m_panel->IsHintUsed());
    m_panel->Update(31.0f, 31.0f);
    EXPECT_FALSE(m_panel->IsHintShown());
}
// The hint belongs to the first mission of a campaign, not to a survival
// flow, whichever campaign runs it.
TEST_F(HudIntermissionTest, TheHintIsForAFirstMissionThatIsNoSurvival)
{
    Tarvik::CampaignsDb::CreateInstance();
    const std::shared_ptr<void> campaigns(nullptr, [](void*) { Tarvik::CampaignsDb::DestroyInstance(); });
    for (const char* name : {"story", "main_survival"})
    {
        Tarvik::CampaignFlow flow;
        flow.campaign_name = name;
        Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
        rule->name = "first";
        flow.MissionInfos.push_back(rule);
        ASSERT_TRUE(Tarvik::CampaignsDb::Instance()->AddCampaign(flow)) << name;
    }
    Tarvik::Mission mission(m_world.get(), nullptr);
    m_world->GetMissionService()->SetMission(&mission);
    const std::shared_ptr<void> detach(nullptr, [this](void*) { m_world->GetMissionService()->SetMission(nullptr); });
    const struct
    {
        const char* campaign;
        bool survival;
        bool hint;
    } cases[] = {{"story", false, true}, {"story", true, false}, {"main_survival", false, true}};
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string place = "case" + std::to_string(index++);
        auto* root = dynamic_cast<Varn::GuiGroup*>(m_root->CreateItem(Varn::GuiGroupDef(place.c_str()), place.c_str(), nullptr));
        ASSERT_NE(nullptr, root);
        Tarvik::PlayerInfo& info = m_world->GetLeadPlayer()->GetInfo();
        info.SetCurrentCampaignName(c.campaign);
        info.SetCurrentMissionName("first");
        mission.GetMissionFlow().SetSurvival(c.survival);
        Varn::IntrusivePtr<HudIntermission> panel(new HudIntermission(m_hud, root, m_world.get()));
        EXPECT_EQ(c.hint, panel->IsHintUsed()) << c.campaign << (c.survival ? " survival" : "");
    }
}
} // namespace
