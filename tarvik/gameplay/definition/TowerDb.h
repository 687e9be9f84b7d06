#pragma once
// The tower definitions ("*.tower") and their script loader. The database
// is made when the resources start and destroyed when they shut down; until
// tower definitions are read, it stays empty and the loader only reports the
// files its groups hand it.
#include "varn/GlobalInstance.h"
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class TowerDb : public Varn::GlobalInstance<TowerDb>
{
};

class TowerLoader : public Varn::ScriptLoader
{
public:
    explicit TowerLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.tower") {}
};
} // namespace Tarvik
