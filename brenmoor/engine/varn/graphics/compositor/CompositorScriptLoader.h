#pragma once
// The script loader of compositor scripts ("*.compositor"), parsed last of
// all scripts of a group (the application gives it loading order 1338):
// each file is read into the description database by the loader's parser,
// which keeps the listeners the application adds.
#include "varn/graphics/compositor/CompositorScriptParser.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class CompositorDescDb;

class CompositorScriptLoader : public ScriptLoader
{
public:
    // The database is not owned and must outlive the loader.
    CompositorScriptLoader(CompositorDescDb* database, float loadingOrder)
        : ScriptLoader(loadingOrder, "*.compositor"), m_database(database)
    {
    }

    // Reads the file into the database; a file with failed blocks is logged.
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;

    CompositorScriptParser& GetParser() noexcept { return m_parser; }
    CompositorDescDb* GetDatabase() const noexcept { return m_database; }

private:
    CompositorDescDb* m_database;
    CompositorScriptParser m_parser;
};
} // namespace Varn
