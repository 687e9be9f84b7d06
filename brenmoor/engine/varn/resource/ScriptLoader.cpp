#include "varn/resource/ScriptLoader.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <OgreDataStream.h>

namespace Varn
{
ScriptLoader::ScriptLoader(float loadingOrder) : m_loadingOrder(loadingOrder) {}

ScriptLoader::ScriptLoader(float loadingOrder, const char* pattern) : m_loadingOrder(loadingOrder)
{
    m_patterns.push_back(pattern);
}

ScriptLoader::~ScriptLoader() = default;

const Ogre::StringVector& ScriptLoader::getScriptPatterns() const
{
    return m_patterns;
}

void ScriptLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    if (!enable_logs || !stream)
        return;
    const char* pattern = m_patterns.empty() ? "" : m_patterns.front().c_str();
    Log((UtfString("Script loader ") + pattern + ": " + stream->getName().c_str() + " (group " +
         groupName.c_str() + ")")
            .c_str(),
        VARN_SOURCE, __LINE__);
}

Ogre::Real ScriptLoader::getLoadingOrder() const
{
    return m_loadingOrder;
}
} // namespace Varn
