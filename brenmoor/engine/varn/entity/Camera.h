#pragma once
// A short-lived view of a camera entity as a camera: it makes sure the entity
// has a graphics camera proxy and a scene node, moves the camera through its
// node's local transform, and converts between normalised screen points
// (x 0 left to 1 right, y 0 top to 1 bottom) and the world through the
// camera's current view. Built on the stack where needed (picking under the
// cursor, markers over units, aiming); the proxy and the node outlive it.
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
class EntitiesState;
class GraphicsProxyManager;
class NodeManager;
class World;
struct Node;

class _Camera : public RefCounter
{
public:
    // Gives the entity a camera proxy named "camera_0" and a node under the
    // root (identity transform) where it has none. The invalid id gets
    // neither: no real entity can hold it, so nothing is made for it and the
    // wrapper answers with the default view.
    _Camera(IntrusivePtr<EntitiesState> state, NodeManager* nodes, GraphicsProxyManager* proxies,
            Entity entity);
    ~_Camera() override;
    // The camera of a player's view in the world: the wrapper of the
    // player's camera entity over the world's store, nodes and proxies.
    static IntrusivePtr<_Camera> MakeForWorld(World& world, Entity cameraEntity);
    _Camera(const _Camera&) = delete;
    _Camera& operator=(const _Camera&) = delete;

    Entity GetEntity() const { return m_entity; }
    Node* GetNode() const { return m_node; }

    // The node's local position (zero without a node).
    Math::Vector3<float> GetPosition() const;
    // Replace one part of the node's local transform; the derived transform
    // follows with the next node update.
    void SetPosition(const Math::Vector3<float>& position);
    void SetOrientation(const Math::Quaternion<float>& orientation);

    // The ray through the screen point: its origin on the near plane and its
    // direction (unit length unless degenerate), from the camera proxy's
    // current projection (field of view included) and world transform.
    void ScreenToWorld(Math::Vector3<float>& origin, Math::Vector3<float>& direction,
                       const Math::Vector2<float>& screen) const;
    // True, with the screen point, when the world point lies in front of the
    // camera as it was last synchronised; points in front but outside the
    // view give values outside [0, 1].
    bool WorldToScreen(Math::Vector2<float>& screen, const Math::Vector3<float>& world) const;

private:
    Entity m_entity;
    // Not owned.
    EntitiesState* m_state;
    Node* m_node;
    GraphicsProxyManager* m_proxies;
};
} // namespace Varn
