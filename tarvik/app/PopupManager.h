#pragma once
// The game's popup manager. Popups are not drawn yet: a request is logged
// and given an id, and stays open until it is closed; nobody answers it.
#include "varn/Containers.h"
#include "varn/gui/PopupManager.h"

#include <mutex>

namespace Tarvik
{
class PopupManager : public Varn::PopupManager
{
public:
    Varn::PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) override;
    void ClosePopup(int32_t popupId) override;

    size_t GetOpenCount() const;

private:
    mutable std::mutex m_mutex;
    int32_t m_nextId = 0;
    Varn::Vector<int32_t> m_open;
};
} // namespace Tarvik
