#pragma once
// The sound definition database: every sound definition and sound group the
// definition scripts declare, by name. One instance serves the whole process;
// it is filled while the scripts are parsed and the sounds precached, and
// only read afterwards, from any thread. Records are never removed, so the
// pointers the lookups give stay valid until the database is destroyed.
#include "varn/IdString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/sound/SoundDef.h"

namespace Varn
{
class SoundDb
{
public:
    // Names the records kept for the callers written against the database.
    using SoundDef = ::Varn::SoundDef;
    using GroupDef = ::Varn::SoundGroupDef;
    using SoundMap = UnorderedMap<IdString, SoundDef>;
    using GroupMap = UnorderedMap<IdString, SoundGroupDef>;

    SoundDb();
    ~SoundDb();
    SoundDb(const SoundDb&) = delete;
    SoundDb& operator=(const SoundDb&) = delete;

    // The process's database: made early in start-up, gone at shutdown.
    static void CreateInstance();
    static SoundDb* Instance() noexcept;
    static void DestroyInstance();

    // A new definition with every default, or null (nothing changes) when
    // the name is taken: the first definition of a name wins.
    SoundDef* AddSoundDef(IdString name);
    SoundGroupDef* AddGroupDef(IdString name);

    // The definition of the name; an unknown name is logged and gives the
    // "error" definition, which has no files. Never null.
    const SoundDef* GetSoundDef(IdString name) const;
    // The group of the name; an unknown name (and the empty one) gives the
    // "default" group, a direct group without limit. Never null.
    const SoundGroupDef* GetGroupDef(IdString name) const;
    // The definition, or null when the name has none; nothing is logged.
    const SoundDef* FindSoundDef(IdString name) const;

    const SoundMap& GetSounds() const { return m_sounds; }
    const GroupMap& GetGroups() const { return m_groups; }

    static const SoundDef& GetErrorSoundDef();
    static const SoundGroupDef& GetDefaultGroupDef();

private:
    SoundMap m_sounds;
    GroupMap m_groups;
};
} // namespace Varn
