#include "tarvik/gameplay/TurretMemMgr.h"

namespace Tarvik
{
TurretState* TurretMemMgr::AddTurret(uint32_t entity, const Varn::SharedPtr<Turret>& turret)
{
    if (!turret)
        return nullptr;
    Varn::UniquePtr<TurretState> state = Varn::MakeUnique<TurretState>();
    if (!state)
        return nullptr;
    state->m_entity = entity;
    state->m_name = Varn::IdString(turret->m_name.c_str());
    state->m_turret = turret;
    TurretState* added = state.get();
    m_states[entity].push_back(std::move(state));
    return added;
}

TurretState* TurretMemMgr::FindTurret(uint32_t entity, Varn::IdString name) const
{
    const auto found = m_states.find(entity);
    if (found == m_states.end())
        return nullptr;
    for (const Varn::UniquePtr<TurretState>& state : found->second)
    {
        if (state->m_name == name)
            return state.get();
    }
    return nullptr;
}

void TurretMemMgr::GetTurretStates(uint32_t entity, Varn::Vector<TurretState*>& states) const
{
    const auto found = m_states.find(entity);
    if (found == m_states.end())
        return;
    states.clear();
    for (const Varn::UniquePtr<TurretState>& state : found->second)
        states.push_back(state.get());
}

void TurretMemMgr::CollectAllStates(Varn::Vector<TurretState*>& states) const
{
    for (const auto& entry : m_states)
    {
        for (const Varn::UniquePtr<TurretState>& state : entry.second)
            states.push_back(state.get());
    }
}

bool TurretMemMgr::Remove(uint32_t entity)
{
    return m_states.erase(entity) != 0;
}
} // namespace Tarvik
