#pragma once
// A popup manager that keeps the requests instead of showing them: every
// popup asked for, with ids counted from 1, every popup closed and every
// one whose focus was given up.
#include "varn/gui/PopupManager.h"

#include <cstdint>
#include <vector>

namespace VarnTest
{
class RecordingPopups : public Varn::PopupManager
{
public:
    Varn::PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) override
    {
        Varn::PopupParams request(templateGui, contentGui, ++m_lastId, flag ? 1 : 0);
        m_shown.push_back(request);
        return request;
    }
    void ClosePopup(int32_t popupId) override { m_closed.push_back(popupId); }
    void ReleasePopupFocus(int32_t popupId) override { m_released.push_back(popupId); }

    std::vector<Varn::PopupParams> m_shown;
    std::vector<int32_t> m_closed;
    std::vector<int32_t> m_released;
    int32_t m_lastId = 0;
};
} // namespace VarnTest
