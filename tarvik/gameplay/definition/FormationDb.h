#pragma once
// The formation definitions ("*.formation") and their script loader. The
// database is made when the resources start and destroyed when they shut
// down; the loader fills it while the resource groups are parsed, and it is
// read-only in play.
#include "varn/GlobalInstance.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
// The offsets at which one spawn of a wave group stands; the number of
// offsets is the number of units the spawn makes.
class FormationDef
{
public:
    FormationDef() = default;
    FormationDef(const Varn::UtfString& name, const Varn::Vector<Varn::Math::Vector2<float>>& offsets)
        : m_name(name), m_offsets(offsets)
    {
    }

    const Varn::UtfString& GetName() const noexcept { return m_name; }
    const Varn::Vector<Varn::Math::Vector2<float>>& GetOffsets() const noexcept { return m_offsets; }
    uint32_t GetOffsetCount() const noexcept { return static_cast<uint32_t>(m_offsets.size()); }

private:
    Varn::UtfString m_name;
    // In file order.
    Varn::Vector<Varn::Math::Vector2<float>> m_offsets;
};

class FormationDb : public Varn::GlobalInstance<FormationDb>
{
public:
    using FormationMap = Varn::Map<Varn::UtfString, Varn::SharedPtr<FormationDef>>;

    // Files the formation under its name, replacing an entry of that name.
    void Add(const Varn::SharedPtr<FormationDef>& formation);
    // The description of the name; empty (logged while logging is on) when absent.
    Varn::SharedPtr<FormationDef> GetFormationDesc(const Varn::UtfString& name) const;
    const FormationMap& GetFormations() const noexcept { return m_formations; }

    // Reads one XML formation file: the root element "formation" (named by
    // its attribute "name", "dummy" without one) and its "offset" children
    // with "x" and "y" (0 when missing or no number). A document without a
    // "formation" element files a "dummy" without offsets.
    void ReadFormationFile(Varn::SeekableStream& stream);

private:
    FormationMap m_formations;
};

class FormationLoader : public Varn::ScriptLoader
{
public:
    explicit FormationLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.formation") {}
    // One "*.formation" file into the database (nothing without a database).
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Tarvik
