#include "tarvik/app/PopupManager.h"

#include "varn/base/Errors.h"

#include <algorithm>

namespace Tarvik
{
Varn::PopupParams PopupManager::ShowPopup(const char* templateGui, const char* contentGui, bool flag)
{
    int32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++;
        m_open.push_back(id);
    }
    Varn::Log(
        Varn::UtfString::Format("Popup %d shown: %s with %s", static_cast<int>(id), templateGui, contentGui)
            .c_str(),
        VARN_SOURCE, __LINE__);
    return Varn::PopupParams(templateGui, contentGui, id, flag ? 1 : 0);
}

void PopupManager::ClosePopup(int32_t popupId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find(m_open.begin(), m_open.end(), popupId);
        if (found == m_open.end())
            return;
        m_open.erase(found);
    }
    Varn::Log(Varn::UtfString::Format("Popup %d closed", static_cast<int>(popupId)).c_str(), VARN_SOURCE,
              __LINE__);
}

size_t PopupManager::GetOpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.size();
}
} // namespace Tarvik
