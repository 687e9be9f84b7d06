#include "varn/graph/NavMesh.h"

namespace Varn
{
NavMesh::NavMesh(const Math::Vector3<float>& centre, const Math::Vector3<float>& size, int16_t id,
                 uint8_t containsObstacle, uint16_t type, uint32_t costTag, uint8_t ledgeMark,
                 float costFactor, const GraphAllocator<int32_t>& allocator)
    : m_id(id), m_centre(centre), m_sizeX(static_cast<int16_t>(size.x)),
      m_sizeY(static_cast<int16_t>(size.y)), m_nodes(allocator), m_containsObstacle(containsObstacle),
      m_type(type), m_costTag(costTag), m_ledgeMark(ledgeMark), m_costFactor(costFactor)
{
}

void NavMesh::GetMinXSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const
{
    const float hx = m_sizeX * 0.5f;
    const float hy = m_sizeY * 0.5f;
    a = Math::Vector3<float>(m_centre.x - hx, m_centre.y - hy, m_centre.z);
    b = Math::Vector3<float>(m_centre.x - hx, m_centre.y + hy, m_centre.z);
}

void NavMesh::GetMaxXSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const
{
    const float hx = m_sizeX * 0.5f;
    const float hy = m_sizeY * 0.5f;
    a = Math::Vector3<float>(m_centre.x + hx, m_centre.y - hy, m_centre.z);
    b = Math::Vector3<float>(m_centre.x + hx, m_centre.y + hy, m_centre.z);
}

void NavMesh::GetMinYSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const
{
    const float hx = m_sizeX * 0.5f;
    const float hy = m_sizeY * 0.5f;
    a = Math::Vector3<float>(m_centre.x + hx, m_centre.y - hy, m_centre.z);
    b = Math::Vector3<float>(m_centre.x - hx, m_centre.y - hy, m_centre.z);
}

void NavMesh::GetMaxYSide(Math::Vector3<float>& a, Math::Vector3<float>& b) const
{
    const float hx = m_sizeX * 0.5f;
    const float hy = m_sizeY * 0.5f;
    a = Math::Vector3<float>(m_centre.x + hx, m_centre.y + hy, m_centre.z);
    b = Math::Vector3<float>(m_centre.x - hx, m_centre.y + hy, m_centre.z);
}

void NavMesh::GetCorners(Math::Vector3<float>& a, Math::Vector3<float>& b, Math::Vector3<float>& c,
                         Math::Vector3<float>& d) const
{
    GetMaxXSide(a, b);
    GetMinXSide(c, d);
}
} // namespace Varn
