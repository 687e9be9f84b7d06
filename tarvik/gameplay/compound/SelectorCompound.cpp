#include "tarvik/gameplay/compound/SelectorCompound.h"

#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"

namespace Tarvik
{
TowerSelectorCompound::TowerSelectorCompound(SelectorCompound* selector) : m_selector(selector) {}

TowerSelectorCompound::~TowerSelectorCompound() = default;

void TowerSelectorCompound::Update(float /*dt*/, int32_t originNode)
{
    m_originNode = originNode;
}

void TowerSelectorCompound::UpdateHologram(const Varn::Math::Vector3<float>& position, uint8_t flags)
{
    m_hologramPosition = position;
    m_hologramFlags = flags;
}

SelectorCompound::SelectorCompound(PlayerControllerCompound* owner) : m_owner(owner)
{
    // The selector stays shown, without its grid and cursor marker.
    RegisterHandler(Varn::GetTypeId<HideSelectorMsg>(), [this](Varn::Cms::Message&) {
        m_flags &= ~FLAG_GRID_VISIBLE;
        m_flags |= FLAG_VISIBLE;
    });
}

SelectorCompound::~SelectorCompound() = default;

void SelectorCompound::CreateTowerSelector()
{
    m_towerSelector = new TowerSelectorCompound(this);
    if (GetRouter() != nullptr)
        RegisterNode(m_towerSelector.get());
    m_flags |= FLAG_ACTIVE | FLAG_VISIBLE | FLAG_GRID_VISIBLE;
}
} // namespace Tarvik
