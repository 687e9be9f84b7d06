#pragma once
// The tower definitions ("*.tower") and their script loader. The database is
// made when the resources start and destroyed when they shut down; the loader
// fills it while the resource groups are parsed, and it is read-only in play.
#include "tarvik/gameplay/definition/TowerDef.h"
#include "varn/GlobalInstance.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/resource/ScriptLoader.h"

#include <cstdint>

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class TowerDb : public Varn::GlobalInstance<TowerDb>
{
public:
    // A definition counts its own references: the database and the messages
    // that carry it (the range messages) share that one count.
    using NameIndex = Varn::Map<Varn::UtfString, Varn::IntrusivePtr<TowerDef>>;
    using BlueprintIndex = Varn::Map<uint32_t, Varn::IntrusivePtr<TowerDef>>;

    ~TowerDb();

    // Files the definition under its name and its blueprint; an entry under
    // the same key is replaced.
    void Add(const Varn::IntrusivePtr<TowerDef>& tower);
    // Links every tower named in an upgrades_to to the tower naming it, in
    // ascending name order (so the last name wins). A link that would close a
    // loop of upgrades is refused with a log line.
    void Finalise();
    // The definition of the name, or null (logged while logging is on).
    TowerDef* GetTowerDef(const Varn::UtfString& name);
    const TowerDef* GetTowerDef(const Varn::UtfString& name) const;
    // The definition whose blueprint is the IdString of the text, or null.
    TowerDef* GetTowerDefByBlueprint(const Varn::UtfString& blueprint);
    // Towers in ascending byte-wise order of their names.
    const NameIndex& GetTowers() const noexcept { return m_byName; }
    uint32_t GetTowerCount() const noexcept { return static_cast<uint32_t>(m_byName.size()); }

    // Reads every "TowerDef" block of one file until the first block that
    // is not one or cannot be read, then links the towers read so far.
    void ReadTowerFile(Varn::SeekableStream& stream);

private:
    const TowerDef* Find(const Varn::UtfString& name) const;

    NameIndex m_byName;
    BlueprintIndex m_byBlueprint;
};

class TowerLoader : public Varn::ScriptLoader
{
public:
    explicit TowerLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.tower") {}
    // One "*.tower" file into the database (nothing without a database).
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Tarvik
