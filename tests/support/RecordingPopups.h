#pragma once
// A popup manager that keeps the requests instead of showing them: what was
// shown (ids count up from 1) and which ids were closed.
#include <cstdint>
#include <vector>

#include "varn/gui/PopupManager.h"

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

    std::vector<Varn::PopupParams> m_shown;
    std::vector<int32_t> m_closed;
    int32_t m_lastId = 0;
};
} // namespace VarnTest
