#pragma once
// The two script loaders that hand a resource group's GUI files to the GUI
// database and its localisation tables to the dictionary: GuiLoader takes
// "*.gui" and "*localizations.csv" (loading order 90), GuiInstanceLoader
// "*.gvd" (200), so that within a group every template and table is read
// before any instance made from a template. The loaders keep no state;
// malformed content is reported by the database and the dictionary.
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
// Where GuiLoader sends localisation tables.
class GuiLocalizationTarget
{
public:
    virtual ~GuiLocalizationTarget() = default;
    // A table whose columns are separated by separator; source is the name
    // the resource group gives the file.
    virtual void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) = 0;
};

// Keeps the names of the tables it is handed, until the dictionary reads
// them itself.
class GuiLocalizationRecorder : public GuiLocalizationTarget
{
public:
    struct Table
    {
        UtfString source;
        UtfString separator;
        int32_t size;
    };

    void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) override;
    const Vector<Table>& GetTables() const { return m_tables; }

private:
    Vector<Table> m_tables;
};

// Hands the tables to the dictionary (when there is one).
class GuiDictionaryTables : public GuiLocalizationTarget
{
public:
    void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) override;
};

class GuiLoader : public ScriptLoader
{
public:
    explicit GuiLoader(float loadingOrder);
    // Tables go nowhere until a target is set; the target must outlive the
    // loader's use.
    void SetLocalizationTarget(GuiLocalizationTarget* target) { m_localization = target; }

    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;

private:
    GuiLocalizationTarget* m_localization;
};

class GuiInstanceLoader : public ScriptLoader
{
public:
    explicit GuiInstanceLoader(float loadingOrder);
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Varn
