#include "tarvik/gameplay/hud/HudPathUnits.h"

#include "tarvik/gameplay/PathPlannerMsgs.h"

#include <algorithm>

namespace Tarvik
{
HudPathUnits::HudPathUnits() : Hud(ELEMENT_ID)
{
    RegisterHandler(Varn::GetTypeId<CreateUnitWindowMsg>(), [this](Varn::Cms::Message& message)
                    { OnCreateUnitWindow(static_cast<CreateUnitWindowMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<RemoveUnitWindowMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& remove = static_cast<RemoveUnitWindowMsg&>(message);
                        m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                                       [&remove](const Window& window) {
                                                           return window.anchor == remove.m_anchorId &&
                                                                  window.playerId == remove.m_playerId;
                                                       }),
                                        m_windows.end());
                    });
    RegisterHandler(Varn::GetTypeId<RemoveAllUnitWindowsMsg>(),
                    [this](Varn::Cms::Message&) { m_windows.clear(); });
}

void HudPathUnits::OnCreateUnitWindow(const CreateUnitWindowMsg& message)
{
    Window window{message.m_anchorId, message.m_playerId, {}, {}};
    for (Varn::IdString pathId : message.m_pathIds)
    {
        if (message.m_excludedPaths != nullptr &&
            std::find(message.m_excludedPaths->begin(), message.m_excludedPaths->end(), pathId) !=
                message.m_excludedPaths->end())
            continue;
        window.pathIds.push_back(pathId);
        if (message.m_unitsByPath == nullptr)
            continue;
        auto units = message.m_unitsByPath->find(pathId);
        if (units == message.m_unitsByPath->end())
            continue;
        for (const auto& entry : units->second)
            window.units[entry.first] += entry.second;
    }
    m_windows.push_back(std::move(window));
}

} // namespace Tarvik
