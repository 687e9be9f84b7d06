#pragma once
// The formation definitions ("*.formation") and their script loader. The database
// is made when the resources start and destroyed when they shut down; until
// formation definitions are read, it stays empty and the loader only reports the
// files its groups hand it.
#include "varn/GlobalInstance.h"
#include "varn/resource/ScriptLoader.h"

namespace Tarvik
{
class FormationDb : public Varn::GlobalInstance<FormationDb>
{
};

class FormationLoader : public Varn::ScriptLoader
{
public:
    explicit FormationLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.formation") {}
};
} // namespace Tarvik
