#include "varn/gui/GuiManager.h"

#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiUtils.h"

namespace Varn
{
namespace
{
GuiManager* g_manager = nullptr;
}

void GuiManager::CreateInstance()
{
    if (g_manager != nullptr)
        return;
    GuiDatabase::CreateInstance();
    Dictionary::CreateInstance();
    g_manager = new GuiManager();
}

void GuiManager::DestroyInstance()
{
    if (g_manager != nullptr)
        g_manager->m_inputQueue.reset();
    Dictionary::DestroyInstance();
    GuiDatabase::DestroyInstance();
    delete g_manager;
    g_manager = nullptr;
}

GuiManager* GuiManager::Instance()
{
    return g_manager;
}

GuiManager::GuiManager() : m_inputQueue(new GuiInputQueue()) {}

GuiManager::~GuiManager()
{
    m_inputQueue.reset();
}

void GuiManager::SetPopupManager(PopupManager* popupManager)
{
    m_popupManager.store(popupManager, std::memory_order_release);
}

PopupManager* GuiManager::GetPopupManager() const
{
    return m_popupManager.load(std::memory_order_acquire);
}

PopupDesc GuiManager::ShowPopup(const char* templateGui, const char* contentGui, bool flag)
{
    PopupManager* popups = GetPopupManager();
    if (popups == nullptr)
    {
        // A popup asked for before the rendering state is up has nowhere to
        // go: the caller gets a request that was never shown.
        Log((UtfString("GUI Error: no popup manager for popup ") +
             (templateGui != nullptr ? templateGui : ""))
                .c_str(),
            VARN_SOURCE, __LINE__);
        return PopupDesc();
    }
    return popups->ShowPopup(templateGui != nullptr ? templateGui : "",
                             contentGui != nullptr ? contentGui : "", flag);
}

void GuiManager::ClosePopup(int32_t popupId)
{
    if (PopupManager* popups = GetPopupManager())
        popups->ClosePopup(popupId);
}

void GuiManager::UpdatePopups(float dt)
{
    if (PopupManager* popups = GetPopupManager())
        popups->Tick(dt);
}

bool GuiManager::AreCursorsVisible() const
{
    return m_cursors.AreCursorsVisible();
}

void GuiManager::ShowCursors()
{
    m_cursors.ShowCursors();
}

void GuiManager::HideCursors()
{
    m_cursors.HideCursors();
}

void GuiManager::UpdateCursors(float x, float y)
{
    m_cursors.Update(x, y);
}

void GuiManager::GetCursorPosition(float& x, float& y) const
{
    m_cursors.GetPosition(x, y);
}

void GuiManager::UpdateInput(float dt)
{
    if (m_inputQueue)
        m_inputQueue->Update(dt);
}
} // namespace Varn
