#pragma once
// A scripted block that watches the game while the mission runs: its script
// subscribes by name to game messages and finishes the block when it has
// seen what it waited for. An observer that enters while the flow skips a
// stretch is over at once and calls nothing.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

namespace Tarvik
{
class Observer : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("Observer")

    Observer();
    // An observer of the script: its id and its script are both the path.
    explicit Observer(const Varn::UtfString& script);
    // Every value of the block with "important"; no script object, handlers
    // or registration.
    Observer(const Observer& other) = default;
    MissionChunk* CopyForSave() const override;

    // Once, before it can enter: the global-message handler, the script
    // object (as "observer") and the database.
    void Setup(World* world);

    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    // A running observer with this flag is carried into save points.
    bool m_important = false;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Observer>();
} // namespace Varn
