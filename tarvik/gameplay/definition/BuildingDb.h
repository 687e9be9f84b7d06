#pragma once
// The building definitions ("*.building") and their script loader. The database
// is made when the resources start and destroyed when they shut down; until
// building definitions are read, it stays empty and the loader only reports the
// files its groups hand it.
#include "varn/GlobalInstance.h"
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class BuildingDb : public Varn::GlobalInstance<BuildingDb>
{
};

class BuildingLoader : public Varn::ScriptLoader
{
public:
    explicit BuildingLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.building") {}
};
} // namespace Tarvik
