#pragma once
// The difficulties ("*.difficulty") and their script loader. The database is
// made when the resources start and destroyed when they shut down; until
// difficulty files are read it stays empty and the loader only reports the
// files its groups hand it.
#include "varn/GlobalInstance.h"
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class DifficultyDb : public Varn::GlobalInstance<DifficultyDb>
{
};

class DifficultyLoader : public Varn::ScriptLoader
{
public:
    explicit DifficultyLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.difficulty") {}
};
} // namespace Tarvik
