#include "varn/resource/ScriptLoader.h"

namespace Varn
{
ScriptLoader::ScriptLoader(float loadingOrder) : m_loadingOrder(loadingOrder) {}

ScriptLoader::~ScriptLoader() = default;

const Ogre::StringVector& ScriptLoader::getScriptPatterns() const
{
    return m_patterns;
}

Ogre::Real ScriptLoader::getLoadingOrder() const
{
    return m_loadingOrder;
}
} // namespace Varn
