#pragma once
// The sound definitions: what a sound name plays and the group it belongs
// to, and the groups with their kind. The sound library keeps one.
#include "varn/Containers.h"
#include "varn/IdString.h"

#include <cstdint>

namespace Varn
{
class SoundDb
{
public:
    struct GroupDef
    {
        // Group kinds: direct groups play on an entity's emitter; virtual
        // groups play in the virtual scene, which decides what is heard.
        static constexpr uint32_t DIRECT = 0;
        static constexpr uint32_t VIRTUAL = 1;

        IdString m_name;
        uint32_t m_type = DIRECT;
    };

    struct SoundDef
    {
        IdString m_name;
        // The group the sound belongs to; the empty id for none.
        IdString m_group;
    };

    SoundDb() = default;
    SoundDb(const SoundDb&) = delete;
    SoundDb& operator=(const SoundDb&) = delete;

    // Adds or replaces a definition.
    void AddSoundDef(const SoundDef& def);
    void AddGroupDef(const GroupDef& def);

    // The definition of that name; for an unknown name a log line and the
    // error definition (no group), which plays nothing.
    const SoundDef& GetSoundDef(IdString name) const;
    // The group of that name; for an unknown name a log line and a direct group.
    const GroupDef& GetGroupDef(IdString name) const;

    static const SoundDef& GetErrorSoundDef();

private:
    Map<IdString, SoundDef> m_sounds;
    Map<IdString, GroupDef> m_groups;
};
} // namespace Varn
