#pragma once
// The game-side face of one render-side renderable. Game code changes
// proxies, never renderables: a proxy's kind makes its renderable from the
// scene's pools, hands its state over for each frame packet (Sync) and has
// the renderable removed when it goes. Proxies of one entity form a chain
// kept by the proxy memory manager; the proxy manager owns them all.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Varn
{
class GraphicsProxyManager;
class SynchronizableRenderable;

// Custom shader constants, each under a key of a sub-part (0xFF for the
// whole renderable) and a parameter name: a float array and an index of
// the entries sorted by sub-part (signed), then name.
class CustomParamBlock
{
public:
    static constexpr uint8_t WHOLE = 0xFF;

    struct Entry
    {
        uint32_t name = 0;
        int8_t subPart = 0;
        uint32_t offset = 0;
        uint32_t count = 0;
    };

    // The key's floats: an entry keeps the count of its first write, and a
    // new one starts as count zeros. count returns the entry's count.
    float* FindOrAdd(uint8_t subPart, uint32_t name, uint32_t& count);
    // The key's floats and their count, or null.
    const float* Find(uint8_t subPart, uint32_t name, uint32_t& count) const;
    // Copies as many of the values as the key's entry holds; false (and
    // logged) when the entry is shorter than the values.
    bool Write(uint8_t subPart, uint32_t name, const float* values, uint32_t count);

    const Vector<Entry>& GetEntries() const noexcept { return m_entries; }
    const Vector<float>& GetValues() const noexcept { return m_values; }

private:
    Vector<float> m_values;
    Vector<Entry> m_entries;
};

class RenderableProxy
{
public:
    // Renderable types, numbered as the renderable type registry numbers them.
    static constexpr uint8_t TYPE_MESH = 0;
    static constexpr uint8_t TYPE_PARTICLE = 1;
    static constexpr uint8_t TYPE_DYNAMIC = 2;

    // Bits of the render flags.
    static constexpr uint8_t FLAG_VISIBLE = 0x1;
    static constexpr uint8_t FLAG_CASTS_SHADOWS = 0x2;
    static constexpr uint8_t FLAG_DIRTY = 0x4;

    using SyncCallback = std::function<void(RenderableProxy&)>;

    RenderableProxy(GraphicsProxyManager* manager, uint8_t type) : m_manager(manager), m_type(type) {}
    virtual ~RenderableProxy() = default;
    RenderableProxy(const RenderableProxy&) = delete;
    RenderableProxy& operator=(const RenderableProxy&) = delete;

    // Written into the render-side renderable at once; mesh proxies keep it
    // for their next Sync instead.
    virtual void SetQueueGroup(uint8_t group);
    // Brings the render-side state up to date before the proxy is written
    // for a frame.
    virtual void Sync() = 0;

    uint8_t GetRenderableType() const noexcept { return m_type; }
    Entity GetEntity() const noexcept { return m_entity; }
    GraphicsProxyManager* GetManager() const noexcept { return m_manager; }
    // The pooled render-side renderable (mesh and particle proxies), or null.
    SynchronizableRenderable* GetSynchronizableRenderable() const noexcept { return m_renderable; }
    // The next proxy of the same entity, or null.
    RenderableProxy* GetNext() const noexcept { return m_next; }

    // Stored, and written straight into the render-side renderable.
    void SetVisibilityMask(uint32_t mask) noexcept;
    uint32_t GetVisibilityMask() const noexcept { return m_visibilityMask; }
    bool IsVisible() const noexcept { return (m_flags & FLAG_VISIBLE) != 0; }
    void SetVisible(bool visible) noexcept { SetFlag(FLAG_VISIBLE, visible); }
    bool GetCastShadows() const noexcept { return (m_flags & FLAG_CASTS_SHADOWS) != 0; }
    void SetCastShadows(bool casts) noexcept { SetFlag(FLAG_CASTS_SHADOWS, casts); }
    // The alternate render flag is bit 1 of the render flags, the one that
    // lets the renderable cast shadows: overlays drawn over another proxy
    // clear it.
    bool GetAltFlag() const noexcept { return GetCastShadows(); }
    void SetAltFlag(bool on) noexcept { SetCastShadows(on); }
    bool IsDirty() const noexcept { return (m_flags & FLAG_DIRTY) != 0; }
    void MarkDirty() noexcept { SetFlag(FLAG_DIRTY, true); }

    // Material parameters by index; parameter MATERIAL_PARAM is the id of
    // the material the whole renderable draws with. Kinds without material
    // parameters keep none: setting one is logged, reading one gives 0.
    static constexpr uint32_t MATERIAL_PARAM = 0;
    virtual void SetMaterialParam(uint32_t index, IdString value);
    virtual IdString GetMaterialParam(uint32_t index) const;
    void ClearDirty() noexcept { SetFlag(FLAG_DIRTY, false); }

    // size / 4 floats under the name for the whole renderable.
    void SetShaderConstants(IdString name, const float* values, uint32_t size);
    // length / 4 floats under (sub-part, name); 0xFF is the whole renderable.
    void SetCustomParams(uint8_t subPart, IdString name, const float* values, uint8_t length);
    const CustomParamBlock& GetCustomParams() const noexcept { return m_customParams; }

    // Run each time the proxy's state is written for a frame.
    void SetSyncCallback(SyncCallback callback) { m_syncCallback = std::move(callback); }
    const SyncCallback& GetSyncCallback() const noexcept { return m_syncCallback; }

protected:
    void SetSynchronizableRenderable(SynchronizableRenderable* renderable) noexcept
    {
        m_renderable = renderable;
    }

private:
    friend class RenderableProxyMemMgr;

    void SetFlag(uint8_t flag, bool on) noexcept
    {
        m_flags = static_cast<uint8_t>(on ? m_flags | flag : m_flags & ~flag);
    }

    Entity m_entity;
    GraphicsProxyManager* m_manager;
    uint8_t m_type;
    SynchronizableRenderable* m_renderable = nullptr;
    RenderableProxy* m_next = nullptr;
    SyncCallback m_syncCallback;
    CustomParamBlock m_customParams;
    uint32_t m_visibilityMask = ~0u;
    uint8_t m_flags = FLAG_VISIBLE | FLAG_CASTS_SHADOWS;
};
} // namespace Varn
