// labels: unit
// The save GUI handler: how long the saving indicator stays, one error popup
// for failures in a row, the load error's text per platform, the way back to
// sign-in once the popup is answered, and the unreadable package kept aside.
#include <boost/thread/future.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/RecordingPopups.h"
#include "support/TestEnv.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/SaveGuiHandler.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "varn/IdString.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiManager.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
using Tarvik::SaveGuiHandler;
using Varn::PopupParams;
using VarnTest::RecordingPopups;

// Stands where the controller watch is: counts the sign-in requests.
class ControllerStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    ControllerStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterSignInStateMsg>(),
                        [this](Varn::Cms::Message&) { ++m_signIns; });
    }
    int m_signIns = 0;
};

class SaveGuiHandlerTest : public ::testing::Test
{
protected:
    SaveGuiHandlerTest() : m_handler(new SaveGuiHandler(0)), m_controller(new ControllerStandIn())
    {
        Varn::GuiManager::CreateInstance();
        Varn::GuiManager::Instance()->SetPopupManager(&m_popups);
        m_router.RegisterNode(m_controller.get());
        m_router.RegisterNode(m_handler.get());
    }
    ~SaveGuiHandlerTest() override
    {
        if (m_handler->GetRouter() != nullptr)
            m_router.UnregisterNode(m_handler.get());
        m_router.UnregisterNode(m_controller.get());
        Varn::GuiManager::DestroyInstance();
    }

    void Store(const char* name)
    {
        Varn::IntrusivePtr<Tarvik::SaveStoreStartedMsg> message(new Tarvik::SaveStoreStartedMsg(name));
        m_handler->OnSaveStoreStarted(*message);
    }
    void StoreDone(int32_t status)
    {
        Varn::IntrusivePtr<Tarvik::SaveStoreCompletedMsg> message(new Tarvik::SaveStoreCompletedMsg(status));
        m_handler->OnSaveStoreCompleted(*message);
    }
    void LoadDone(SaveGuiHandler& handler, int32_t status, const char* name)
    {
        boost::promise<Varn::SaveResult> promise;
        Varn::SaveResult result;
        result.status = status;
        promise.set_value(result);
        Varn::IntrusivePtr<Tarvik::SaveLoadCompletedMsg> message(
            new Tarvik::SaveLoadCompletedMsg(promise.get_future().share(), Varn::UserWithAttributes(), name));
        handler.OnSaveLoadCompleted(*message);
    }

    RecordingPopups m_popups;
    Varn::Cms::Router m_router;
    Varn::IntrusivePtr<SaveGuiHandler> m_handler;
    Varn::IntrusivePtr<ControllerStandIn> m_controller;
};

TEST_F(SaveGuiHandlerTest, IndicatorStaysTwoSecondsOrUntilTheLastStoreEnds)
{
    struct Case
    {
        float storeSeconds;
        float closedAfter;
    };
    for (const Case& c : {Case{0.5f, 2.0f}, Case{5.0f, 5.0f}})
    {
        m_popups = RecordingPopups();
        m_handler = Varn::IntrusivePtr<SaveGuiHandler>(new SaveGuiHandler(0));
        Varn::IntrusivePtr<Tarvik::SaveStoreStartedMsg> started(
            new Tarvik::SaveStoreStartedMsg("campaign_1"));
        m_handler->OnSaveStoreStarted(*started);
        m_handler->OnSaveStoreStarted(*started);
        ASSERT_EQ(1u, m_popups.m_shown.size()) << "a second store shows no second indicator";
        EXPECT_EQ("gui/ingame_saving", m_popups.m_shown[0].m_template);
        EXPECT_EQ("save_progress_popup", m_popups.m_shown[0].m_content);
        EXPECT_EQ(0, m_popups.m_shown[0].m_buttons);

        const float tick = 0.125f;
        float now = 0.0f;
        float closedAt = -1.0f;
        for (int i = 0; i < 100 && closedAt < 0.0f; ++i)
        {
            if (now == c.storeSeconds)
            {
                StoreDone(0);
                StoreDone(0);
            }
            m_handler->Update(tick);
            if (!m_popups.m_closed.empty())
                closedAt = now;
            now += tick;
        }
        EXPECT_EQ(std::vector<int32_t>{m_popups.m_shown[0].m_id}, m_popups.m_closed);
        EXPECT_NEAR(c.closedAfter, closedAt, 0.2f) << "store of " << c.storeSeconds << " s";
        EXPECT_EQ(-1, m_handler->GetIndicatorId());
    }
}

// The settings' saves end before the indicator's two seconds: the main menu
// that comes back under it must take the next key. The indicator gives up
// the focus at the first tick after its last store, once, and still closes
// at two seconds; a store that outlasts them closes it at once.
TEST_F(SaveGuiHandlerTest, IndicatorGivesUpTheFocusOnceItsStoresEnd)
{
    struct Case
    {
        float storeSeconds;
        float releasedAt; // -1: never released
        float closedAt;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 2.0f}, Case{0.0f, 0.0f, 2.0f}, Case{5.0f, -1.0f, 5.0f}})
    {
        m_popups = RecordingPopups();
        m_handler = Varn::IntrusivePtr<SaveGuiHandler>(new SaveGuiHandler(0));
        Store("config");
        Store("playerinfo");
        ASSERT_EQ(1u, m_popups.m_shown.size());
        const int32_t id = m_popups.m_shown[0].m_id;
        const float tick = 0.125f;
        float releasedAt = -1.0f;
        float closedAt = -1.0f;
        for (float now = 0.0f; now < 10.0f && closedAt < 0.0f; now += tick)
        {
            if (now == c.storeSeconds)
            {
                StoreDone(0);
                EXPECT_TRUE(m_popups.m_released.empty()) << "one store still runs";
                StoreDone(0);
            }
            m_handler->Update(tick);
            if (releasedAt < 0.0f && !m_popups.m_released.empty())
                releasedAt = now;
            if (!m_popups.m_closed.empty())
                closedAt = now;
        }
        EXPECT_EQ(c.releasedAt < 0.0f ? std::vector<int32_t>{} : std::vector<int32_t>{id},
                  m_popups.m_released)
            << "store of " << c.storeSeconds << " s";
        EXPECT_NEAR(c.releasedAt, releasedAt, 0.01f) << "store of " << c.storeSeconds << " s";
        EXPECT_NEAR(c.closedAt, closedAt, 0.2f) << "store of " << c.storeSeconds << " s";
    }
}

TEST_F(SaveGuiHandlerTest, IndicatorPerSaveName)
{
    Store("config");
    EXPECT_EQ("gui/popup/popup_template_no_button", m_popups.m_shown.back().m_template);
    EXPECT_EQ("gui/popup/saving_pc", m_popups.m_shown.back().m_content);
    EXPECT_EQ(1, m_popups.m_shown.back().m_buttons);

    SaveGuiHandler other(0);
    Varn::IntrusivePtr<Tarvik::SaveStoreStartedMsg> player(new Tarvik::SaveStoreStartedMsg("playerinfo"));
    other.OnSaveStoreStarted(*player);
    EXPECT_EQ("gui/player_info_saveing", m_popups.m_shown.back().m_template);
    EXPECT_EQ(1, m_popups.m_shown.back().m_buttons);
}

TEST_F(SaveGuiHandlerTest, TwoFailedStoresShowOnePopupAndAnsweringLeadsToSignIn)
{
    Store("campaign_1");
    Store("campaign_1");
    StoreDone(Varn::SaveResult::STATUS_FAILURE);
    StoreDone(Varn::SaveResult::STATUS_FAILURE);
    ASSERT_EQ(2u, m_popups.m_shown.size());
    const PopupParams& error = m_popups.m_shown[1];
    EXPECT_EQ("gui/popup/popup_template_1button", error.m_template);
    EXPECT_EQ("gui/popup/not_enough_memory", error.m_content);

    m_handler->Update(0.1f);
    m_router.Update(0.1f);
    EXPECT_EQ(0, m_controller->m_signIns) << "not before the popup is answered";

    error.m_result->SetAnswer(Varn::IdString("yes").GetValue());
    m_handler->Update(0.1f);
    m_router.Update(0.1f);
    EXPECT_EQ(1, m_controller->m_signIns);
    EXPECT_FALSE(m_handler->HasErrorPopup());
    m_handler->Update(0.1f);
    m_router.Update(0.1f);
    EXPECT_EQ(1, m_controller->m_signIns);
}

TEST_F(SaveGuiHandlerTest, LoadErrorTextFollowsThePlatform)
{
    struct Case
    {
        int32_t platform;
        const char* text;
    };
    for (const Case& c : {Case{5, "gui/popup/save_load_error_ps4"}, Case{0, "gui/popup/save_load_error"}})
    {
        m_popups = RecordingPopups();
        SaveGuiHandler handler(c.platform);
        LoadDone(handler, Varn::SaveResult::STATUS_SUCCESS, "sgh_fine");
        EXPECT_TRUE(m_popups.m_shown.empty()) << "a load that did not fail shows nothing";
        LoadDone(handler, Varn::SaveResult::STATUS_FAILURE, "sgh_missing");
        LoadDone(handler, Varn::SaveResult::STATUS_FAILURE, "sgh_missing");
        ASSERT_EQ(1u, m_popups.m_shown.size());
        EXPECT_EQ(c.text, m_popups.m_shown[0].m_content);
    }
}

TEST_F(SaveGuiHandlerTest, FailedLoadKeepsTheDamagedPackageOnDisk)
{
    const std::string package = std::string(Varn::GetHomeDirectory().c_str()) + "/sgh_damaged";
    ASSERT_EQ(0, mkdir(package.c_str(), 0700));
    std::ofstream(package + "/progress") << "level 7";

    // The package goes aside in its turn with the other save requests.
    Tarvik::SaveRequestProcessor saves;
    m_router.RegisterNode(&saves);
    LoadDone(*m_handler, Varn::SaveResult::STATUS_FAILURE, "sgh_damaged");
    EXPECT_TRUE(VarnTest::Eventually(
        [&]
        {
            m_router.Update(0.0f);
            saves.Update();
            return saves.GetPendingCount() == 0 &&
                   VarnTest::ReadFile(package + ".unreadable/progress") == "level 7";
        }));
    m_router.UnregisterNode(&saves);
    EXPECT_EQ("level 7", VarnTest::ReadFile(package + ".unreadable/progress"));
    struct stat info;
    EXPECT_NE(0, stat((package + "/progress").c_str(), &info));
    // The error, and the saving indicator of the removal behind it.
    ASSERT_EQ(2u, m_popups.m_shown.size());
    EXPECT_EQ("gui/popup/save_load_error", m_popups.m_shown[0].m_content);
    EXPECT_EQ("gui/ingame_saving", m_popups.m_shown[1].m_template);
}
} // namespace
