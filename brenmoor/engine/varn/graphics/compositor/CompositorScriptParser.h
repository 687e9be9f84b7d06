#pragma once
// Reads compositor scripts into the description database and lets listeners
// adjust each render target and pass as it is read (the game sizes its
// shadow maps this way).
#include "varn/Containers.h"

namespace Varn
{
struct CompositorRenderTargetDesc;
class CompositorPassDesc;

class CompositorScriptParser
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A render target as read, before it is added to its node.
        virtual void OnRenderTarget(CompositorRenderTargetDesc& /*target*/) {}
        // A pass with its keys read, already in its node.
        virtual void OnPass(CompositorPassDesc& /*pass*/) {}
    };

    // Not owned: a listener must outlive the parser. One added twice is held once.
    void AddListener(Listener* listener);
    // In the set's order.
    const Set<Listener*>& GetListeners() const noexcept { return m_listeners; }

private:
    Set<Listener*> m_listeners;
};
} // namespace Varn
