#pragma once
// The base of the gameplay services: a router node that scripts reach through
// a Lua global and other gameplay code calls or messages directly. It keeps a
// counted reference to its world's entities state for as long as it lives.
//
// A service keeps the node's name ("Node"), so one registered with a router
// is reached by its id or by a message to every node of type "Node".
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"

namespace Varn
{
class EntitiesState;

class Service : public Cms::Node
{
public:
    // Takes a reference to the state (none for null).
    explicit Service(EntitiesState* state);
    // The class's own members go first; then the reference is released and
    // the node leaves its router.
    ~Service() override;

    EntitiesState* GetEntitiesState() const noexcept { return m_entitiesState.get(); }

private:
    IntrusivePtr<EntitiesState> m_entitiesState;
};
} // namespace Varn
