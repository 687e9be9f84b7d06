#include "varn/resource/ScriptLoader.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <OgreDataStream.h>
#include <OgreResourceGroupManager.h>
#include <OgreString.h>

namespace Varn
{
// Notes whether a group's scripting handed the loader a file, and runs the
// loader's hook at the end of that group's scripting.
class ScriptLoader::ParseListener : public Ogre::ResourceGroupListener
{
public:
    explicit ParseListener(ScriptLoader& owner) : m_owner(owner) {}

    void resourceGroupScriptingStarted(const Ogre::String& /*groupName*/, size_t /*scriptCount*/) override
    {
        m_parsed = false;
    }
    void scriptParseEnded(const Ogre::String& scriptName, bool skipped) override
    {
        if (skipped)
            return;
        for (const Ogre::String& pattern : m_owner.getScriptPatterns())
        {
            if (Ogre::StringUtil::match(scriptName, pattern, true))
                m_parsed = true;
        }
    }
    void resourceGroupScriptingEnded(const Ogre::String& /*groupName*/) override
    {
        if (!m_parsed)
            return;
        m_parsed = false;
        m_owner.scriptsParsed();
    }

private:
    ScriptLoader& m_owner;
    bool m_parsed = false;
};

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

void ScriptLoader::Register(Ogre::ResourceGroupManager& groups)
{
    groups._registerScriptLoader(this);
    if (!m_parseListener)
        m_parseListener.reset(new ParseListener(*this));
    groups.addResourceGroupListener(m_parseListener.get());
}

void ScriptLoader::Unregister(Ogre::ResourceGroupManager& groups)
{
    groups._unregisterScriptLoader(this);
    if (m_parseListener)
        groups.removeResourceGroupListener(m_parseListener.get());
}
} // namespace Varn
