#include "varn/gui/GuiLoader.h"

#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"

#include "varn/gui/GuiDatabase.h"
#include "varn/ogre/OgreDataStream.h"

#include <mutex>

namespace Varn
{
namespace
{
void LoadDefinition(const Ogre::DataStreamPtr& stream)
{
    GuiDatabase* database = GuiDatabase::Instance();
    if (database == nullptr || !stream)
        return;
    OgreDataStream wrapped(stream);
    database->LoadFromStream(wrapped);
}
} // namespace

void GuiLocalizationRecorder::LoadCsv(SeekableStream& stream, const UtfString& separator,
                                      const UtfString& source)
{
    // The resource system may parse several tables at once.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    m_tables.push_back(Table{source, separator, stream.GetSize()});
}

void GuiDictionaryTables::LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source)
{
    Dictionary* dictionary = Dictionary::Instance();
    if (dictionary != nullptr && dictionary->LoadCsv(stream, separator, source) != 0)
        Log(("Localization " + source + " has no language columns").c_str(), VARN_SOURCE, __LINE__);
}

GuiLoader::GuiLoader(float loadingOrder) : ScriptLoader(loadingOrder), m_localization(nullptr)
{
    m_patterns.push_back("*.gui");
    m_patterns.push_back("*localizations.csv");
}

void GuiLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    (void)groupName;
    if (!stream)
        return;
    // The extension after the last "."; exact, so "A.GUI" is no GUI file.
    const Ogre::String& name = stream->getName();
    const size_t dot = name.rfind('.');
    const Ogre::String extension = dot == Ogre::String::npos ? Ogre::String() : name.substr(dot + 1);
    if (extension == "gui")
        LoadDefinition(stream);
    else if (extension == "csv" && m_localization != nullptr)
    {
        OgreDataStream wrapped(stream);
        m_localization->LoadCsv(wrapped, ";", UtfString(name.c_str()));
    }
}

GuiInstanceLoader::GuiInstanceLoader(float loadingOrder) : ScriptLoader(loadingOrder)
{
    m_patterns.push_back("*.gvd");
}

void GuiInstanceLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    (void)groupName;
    LoadDefinition(stream);
}
} // namespace Varn
