#pragma once
// Where an entity's sound plays: the sources the sound library handed out for
// it and the position they play at. The sound scenes move it with the node
// or bone it follows and the library moves the sources with it.
#include "varn/Containers.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class AudioSource;

class SceneEmitter
{
public:
    // The source at index; null when the index is not below the source count.
    AudioSource* GetSource(uint64_t index) const
    {
        return index < m_sources.size() ? m_sources[static_cast<size_t>(index)] : nullptr;
    }
    uint64_t GetSourceCount() const noexcept { return m_sources.size(); }
    void AddSource(AudioSource* source) { m_sources.push_back(source); }
    const Vector<AudioSource*>& GetSources() const noexcept { return m_sources; }
    void ClearSources() { m_sources.clear(); }

    // An emitter has no position until it is first placed.
    bool HasPosition() const noexcept { return m_hasPosition; }
    const Math::Vector3<float>& GetPosition() const noexcept { return m_position; }
    void SetPosition(const Math::Vector3<float>& position) noexcept
    {
        m_position = position;
        m_hasPosition = true;
    }

private:
    Vector<AudioSource*> m_sources;
    Math::Vector3<float> m_position;
    bool m_hasPosition = false;
};
} // namespace Varn
