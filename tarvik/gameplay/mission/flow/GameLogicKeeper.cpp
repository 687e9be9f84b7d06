#include "tarvik/gameplay/mission/flow/GameLogicKeeper.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/base/Errors.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
void DestroyKeeperRule(Observer* rule)
{
    Varn::detail::DestroyAndDeallocate(rule, Varn::AllocatorCore::Instance());
}
} // namespace

GameLogicKeeper::GameLogicKeeper()
{
    m_type = GAME_LOGIC_KEEPER;
    m_selfId = "GAME_LOGIC_KEEPER_NAME";
    RegisterHandler(Varn::GetTypeId<AddGameRulesMsg>(), [this](Varn::Cms::Message& message)
                    { AddRule(static_cast<AddGameRulesMsg&>(message).m_ruleName); });
    RegisterHandler(Varn::GetTypeId<RemoveGameRulesMsg>(), [this](Varn::Cms::Message& message)
                    { RemoveRule(static_cast<RemoveGameRulesMsg&>(message).m_ruleName); });
}

GameLogicKeeper::GameLogicKeeper(const GameLogicKeeper& other) : GameLogicKeeper()
{
    m_rules.reserve(other.m_rules.size());
    for (const Observer* rule : other.m_rules)
    {
        if (rule != nullptr && rule->GetType() == OBSERVER)
            m_rules.push_back(new Observer(*rule));
    }
}

GameLogicKeeper::~GameLogicKeeper()
{
    DestroyOwned(m_rules);
    for (Observer* rule : m_removedWhileExecuting)
        DestroyKeeperRule(rule);
}

MissionChunk* GameLogicKeeper::CopyForSave() const
{
    return new GameLogicKeeper(*this);
}

void GameLogicKeeper::Setup(World* world)
{
    m_world = world;
    const Varn::Vector<Observer*> rules = m_rules;
    for (Observer* rule : rules)
    {
        if (rule != nullptr)
            StartRule(*rule);
    }
}

void GameLogicKeeper::StartRule(Observer& rule)
{
    rule.Setup(m_world);
    rule.SetFlow(m_flow);
    rule.Enter();
    if (GetRouter() != nullptr && rule.GetRouter() == nullptr)
        RegisterNode(&rule);
}

// A rule's script may add or remove rules while it runs: the walk goes over
// the list as it was, skips what left it, and what left it is destroyed only
// after the walk.
void GameLogicKeeper::Execute(float dt)
{
    ++m_executing;
    const Varn::Vector<Observer*> rules = m_rules;
    for (Observer* rule : rules)
    {
        if (rule == nullptr || std::find(m_rules.begin(), m_rules.end(), rule) == m_rules.end())
            continue;
        if (rule->GetState() != FINISHED)
            rule->Execute(dt);
    }
    if (--m_executing == 0)
    {
        for (Observer* rule : m_removedWhileExecuting)
            DestroyKeeperRule(rule);
        m_removedWhileExecuting.clear();
    }
}

bool GameLogicKeeper::HasRule(const Varn::UtfString& name) const
{
    for (const Observer* rule : m_rules)
    {
        if (rule != nullptr && rule->m_selfId == name)
        {
            if (Varn::enable_logs)
            {
                const std::string line = std::string("This rule ") + name.c_str() + " already exist in game rules.";
                Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
            }
            return true;
        }
    }
    return false;
}

void GameLogicKeeper::AddRule(const Varn::UtfString& name)
{
    if (HasRule(name))
        return;
    auto* rule = new Observer(name);
    StartRule(*rule);
    m_rules.push_back(rule);
}

void GameLogicKeeper::RemoveRule(const Varn::UtfString& name)
{
    size_t index = 0;
    while (index < m_rules.size())
    {
        Observer* rule = m_rules[index];
        if (rule == nullptr || rule->m_selfId != name)
        {
            ++index;
            continue;
        }
        m_rules.erase(m_rules.begin() + static_cast<std::ptrdiff_t>(index));
        rule->Exit();
        if (m_executing > 0)
        {
            // Its node leaves the router now; the object stays until the
            // walk that may still be inside it is over.
            UnregisterNode(rule);
            m_removedWhileExecuting.push_back(rule);
        }
        else
            DestroyKeeperRule(rule);
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::GameLogicKeeper>()
{
    using Tarvik::GameLogicKeeper;
    TypeDesc* type = Get().GetOrRegisterDerived<GameLogicKeeper, Tarvik::MissionChunk>();
    type->AddField("Rules", &GameLogicKeeper::m_rules).m_function = &Tarvik::SerializeOwnedList<Tarvik::Observer>;
    type->UpdateCompoundFlag();
}
} // namespace Varn
