#pragma once
// Reads compositor scripts into the description database and lets listeners
// adjust each render target and pass as it is read (the game sizes its
// shadow maps this way).
//
// A script is KVP text of "CompositorNode", "CompositorNodeSelector" and
// "CompositorGraph" blocks. Mistakes in a block are logged and fail that
// block only; the file is always read to its end.
#include "varn/UtfString.h"
#include "varn/container/Map.h"

#include <cstdint>

namespace Varn
{
class CompositorDescDb;
class CompositorNodeDesc;
class CompositorPassDesc;
class PTree;
class SeekableStream;
struct CompositorRenderTargetDesc;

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

    // Reads the whole stream; false when a top-level block failed (what was
    // read stays in the database).
    bool Parse(CompositorDescDb& database, SeekableStream& stream);
    // The same over a tree already read.
    bool Parse(CompositorDescDb& database, const PTree& tree);

    // An Ogre pixel format by name, without regard to case ("PF_DEPTH"
    // included); PF_UNKNOWN for an unknown name.
    static int32_t ParsePixelFormat(const UtfString& name);

private:
    bool ParseNode(CompositorDescDb& database, const UtfString& name, const PTree& block);
    bool ParseNodeSelector(CompositorDescDb& database, const UtfString& name, const PTree& block);
    bool ParseGraph(CompositorDescDb& database, const UtfString& name, const PTree& block);
    void ParseRenderTarget(CompositorNodeDesc& node, const PTree& entry);
    void ParseTarget(CompositorNodeDesc& node, const UtfString& target, const PTree& block);
    // Applies an "in" line to the node; false when it is malformed.
    static bool ParseNodeInput(CompositorNodeDesc& node, const UtfString& value);

    Set<Listener*> m_listeners;
};
} // namespace Varn
