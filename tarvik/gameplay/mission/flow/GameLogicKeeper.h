#pragma once
// The game rules: observers that run beside the mission flow's graph for as
// long as the mission wants them, with no parents, children or place in the
// active set. The flow executes the keeper after its running blocks on every
// tick; scripts add and remove rules by name (the rule's script path).
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include <cstdint>

namespace Tarvik
{
class Observer;
class World;

class GameLogicKeeper : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("GameLogicKeeper")

    // Named "GAME_LOGIC_KEEPER_NAME" whatever the file says; takes
    // AddGameRulesMsg and RemoveGameRulesMsg once registered.
    GameLogicKeeper();
    // A keeper holding a copy of each rule (observers as plain data); the
    // keeper's own base values stay those of a new keeper.
    GameLogicKeeper(const GameLogicKeeper& other);
    ~GameLogicKeeper() override;
    MissionChunk* CopyForSave() const override;

    // Once, when the flow starts (the keeper registered and linked already):
    // every rule of the file is set up as an observer, entered and registered.
    void Setup(World* world);
    // Each rule that is not finished, in order.
    void Execute(float dt) override;

    // A rule named so already: logged while logs are on.
    bool HasRule(const Varn::UtfString& name) const;
    // A new observer of that script, set up, entered and registered, unless
    // the name is taken.
    void AddRule(const Varn::UtfString& name);
    // Every rule of the name leaves: its Exit, then it is destroyed.
    void RemoveRule(const Varn::UtfString& name);

    const Varn::Vector<Observer*>& GetRules() const noexcept { return m_rules; }

    // Owned; from the default allocator core, as the reader makes them.
    Varn::Vector<Observer*> m_rules;

private:
    void StartRule(Observer& rule);

    World* m_world = nullptr;
    // Rules removed while Execute walks the list; destroyed after the walk.
    Varn::Vector<Observer*> m_removedWhileExecuting;
    int32_t m_executing = 0;
};
} // namespace Tarvik

namespace Varn
{
// "Rules" only: the keeper has no id, parents or children in the file.
template <>
void TypeRegistry::RegisterFields<Tarvik::GameLogicKeeper>();
} // namespace Varn
