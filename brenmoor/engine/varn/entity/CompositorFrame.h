#pragma once
// The per-frame state of one compositor graph: an entry per graph node with
// its passes' per-frame data, and the named values the game hands to the
// compositor.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/math/Vector.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace Varn
{
class CompositorFrame : public RefCounter
{
public:
    // Any object the game shares with the compositor; the frame keeps a reference.
    using Value = boost::shared_ptr<void>;

    // The fog of the frame's view. Modes as Ogre numbers them (0 none,
    // 1 exponential, 3 linear).
    struct FogSettings
    {
        int32_t mode = 0;
        Math::Vector4<float> colour{0.0f, 0.0f, 0.0f, 1.0f};
        float density = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };

    // The graph is not owned.
    explicit CompositorFrame(CompositorGraph* graph) : m_graph(graph) {}
    // The named values go first.
    ~CompositorFrame() override;
    CompositorFrame(const CompositorFrame&) = delete;
    CompositorFrame& operator=(const CompositorFrame&) = delete;

    // Stores the value under the name (replacing an older one); null erases the name.
    void SetValue(const std::string& name, const Value& value);
    // The value of the name, or null.
    Value GetValue(const std::string& name) const;
    // Every named value, ascending by name (a new frame takes them over).
    const Vector<std::pair<std::string, Value>>& GetValues() const noexcept { return m_values; }

    void SetFog(const FogSettings& fog) { m_fog = fog; }
    const FogSettings& GetFog() const noexcept { return m_fog; }
    // Brings the entries in step with the graph's nodes and has every node
    // prepare and finish its entry for this frame; returns when all are done.
    void Update(const GraphicsFrameData& data);
    // The pass's data in the entry of the node of that name id, or null.
    void* Find(uint32_t node, const CompositorPass* pass) const;

    const Map<uint32_t, CompositorNodeEntry>& GetEntries() const noexcept { return m_entries; }

private:
    void Prepare(CompositorNode& node, const GraphicsFrameData& data, Vector<boost::future<void>>& futures);

    CompositorGraph* m_graph;
    Map<uint32_t, CompositorNodeEntry> m_entries;
    // Ascending by name.
    Vector<std::pair<std::string, Value>> m_values;
    FogSettings m_fog;
};
} // namespace Varn
