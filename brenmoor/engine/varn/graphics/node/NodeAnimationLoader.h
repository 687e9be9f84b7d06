#pragma once
// The script loader of node animations ("*.node"). Until node animations are
// read it only reports the files its groups hand it.
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class NodeAnimationLoader : public ScriptLoader
{
public:
    explicit NodeAnimationLoader(float loadingOrder) : ScriptLoader(loadingOrder, "*.node") {}
};
} // namespace Varn
