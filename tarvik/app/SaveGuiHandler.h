#pragma once
// What the player sees of the saves: a saving indicator while stores run (at
// least two seconds), an error popup when a load or a store fails, and, once
// that popup is answered, the way back to the sign-in state. A node on the
// controller watch's router; its handlers and Update run on that thread.
#include "varn/SharedPtr.h"
#include "varn/cms/Node.h"
#include "varn/gui/PopupManager.h"

#include <cstdint>

namespace Tarvik
{
class SaveLoadCompletedMsg;
class SaveStoreCompletedMsg;
class SaveStoreStartedMsg;

class SaveGuiHandler : public Varn::Cms::Node
{
public:
    // The platform code decides the text of the load error (5: "ps4").
    explicit SaveGuiHandler(int32_t platform);

    void OnSaveStoreStarted(SaveStoreStartedMsg& message);
    void OnSaveStoreCompleted(SaveStoreCompletedMsg& message);
    // Waits for the load's result. A failed load keeps the unreadable package
    // aside before an empty save of that name is stored for the user.
    void OnSaveLoadCompleted(SaveLoadCompletedMsg& message);
    // Once per tick of the controller watch.
    void Update(float dt);

    int32_t GetStoresInProgress() const { return m_storesInProgress; }
    int32_t GetIndicatorId() const { return m_indicatorId; }
    bool HasErrorPopup() const { return static_cast<bool>(m_errorPopup); }

private:
    void ShowErrorPopup(const char* text);

    int32_t m_platform;
    int32_t m_storesInProgress;
    int32_t m_indicatorId;
    Varn::SharedPtr<Varn::PopupAsyncResult> m_errorPopup;
    float m_indicatorTime;
    // The indicator gave up the input focus (its stores have ended).
    bool m_indicatorReleased;
};
} // namespace Tarvik
