#include "tarvik/app/SaveGuiHandler.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/save/SaveUtils.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiManager.h"

#include <boost/thread/future.hpp>

namespace Tarvik
{
namespace
{
constexpr int32_t PLATFORM_PS4 = 5;
constexpr float INDICATOR_MIN_SECONDS = 2.0f;
} // namespace

SaveGuiHandler::SaveGuiHandler(int32_t platform)
    : Varn::Cms::Node(), m_platform(platform), m_storesInProgress(0), m_indicatorId(-1), m_errorPopup(),
      m_indicatorTime(0.0f), m_indicatorReleased(false)
{
    RegisterHandler(Varn::GetTypeId<SaveStoreStartedMsg>(), [this](Varn::Cms::Message& message)
                    { OnSaveStoreStarted(static_cast<SaveStoreStartedMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<SaveLoadStartedMsg>(), [](Varn::Cms::Message&) {});
    RegisterHandler(Varn::GetTypeId<SaveLoadCompletedMsg>(), [this](Varn::Cms::Message& message)
                    { OnSaveLoadCompleted(static_cast<SaveLoadCompletedMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<SaveStoreCompletedMsg>(), [this](Varn::Cms::Message& message)
                    { OnSaveStoreCompleted(static_cast<SaveStoreCompletedMsg&>(message)); });
}

void SaveGuiHandler::OnSaveStoreStarted(SaveStoreStartedMsg& message)
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (m_indicatorId == -1 && gui != nullptr)
    {
        m_indicatorTime = 0.0f;
        m_indicatorReleased = false;
        if (message.m_saveName == "config")
            m_indicatorId =
                gui->ShowPopup("gui/popup/popup_template_no_button", "gui/popup/saving_pc", true).m_id;
        else if (message.m_saveName == "playerinfo")
            m_indicatorId = gui->ShowPopup("gui/player_info_saveing", "save_progress_popup", true).m_id;
        else
            m_indicatorId = gui->ShowPopup("gui/ingame_saving", "save_progress_popup", false).m_id;
    }
    ++m_storesInProgress;
}

void SaveGuiHandler::OnSaveStoreCompleted(SaveStoreCompletedMsg& message)
{
    --m_storesInProgress;
    if (message.m_status == Varn::SaveResult::STATUS_FAILURE && !m_errorPopup)
        ShowErrorPopup("gui/popup/not_enough_memory");
}

void SaveGuiHandler::OnSaveLoadCompleted(SaveLoadCompletedMsg& message)
{
    if (!message.m_result.valid())
    {
        Varn::Log("Error: SaveGuiHandler: a load completed without a result", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::SaveResult& result = message.m_result.get();
    if (result.status != Varn::SaveResult::STATUS_FAILURE)
        return;
    // The package could not be read, which does not make it worthless: it
    // goes aside (in its turn behind the saves already queued, which may
    // still write it) and its name is free for a fresh start.
    SaveUtils::SetAsidePackage(*this, message.m_user, message.m_saveName);
    if (!m_errorPopup)
        ShowErrorPopup(m_platform == PLATFORM_PS4 ? "gui/popup/save_load_error_ps4"
                                                  : "gui/popup/save_load_error");
}

void SaveGuiHandler::ShowErrorPopup(const char* text)
{
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        m_errorPopup = gui->ShowPopup("gui/popup/popup_template_1button", text, true).GetAsyncResult();
}

void SaveGuiHandler::Update(float dt)
{
    if (m_storesInProgress == 0 && m_indicatorTime > INDICATOR_MIN_SECONDS && m_indicatorId != -1)
    {
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->ClosePopup(m_indicatorId);
        m_indicatorId = -1;
    }
    else if (m_storesInProgress == 0 && m_indicatorId != -1 && !m_indicatorReleased)
    {
        // The stores have ended: the indicator stays its two seconds, but the
        // menus under it answer again (a key pressed meanwhile is not lost).
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->ReleasePopupFocus(m_indicatorId);
        m_indicatorReleased = true;
    }
    if (m_errorPopup && m_errorPopup->GetState() == Varn::PopupAsyncResult::STATE_ANSWERED)
    {
        m_errorPopup.Reset();
        Post(Varn::Cms::LINK_LOCAL | Varn::GetTypeId<ControllerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new EnterSignInStateMsg(Varn::ControllerId::Invalid())));
    }
    m_indicatorTime += dt;
}
} // namespace Tarvik
