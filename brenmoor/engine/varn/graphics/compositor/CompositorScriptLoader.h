#pragma once
// The script loader of compositor scripts ("*.compositor"), parsed last of
// all scripts of a group (the application gives it loading order 1338). Its
// parser keeps the listeners the application adds; until the script format
// is read here the loader only reports the files its groups hand it.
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

    CompositorScriptParser& GetParser() noexcept { return m_parser; }
    CompositorDescDb* GetDatabase() const noexcept { return m_database; }

private:
    CompositorDescDb* m_database;
    CompositorScriptParser m_parser;
};
} // namespace Varn
