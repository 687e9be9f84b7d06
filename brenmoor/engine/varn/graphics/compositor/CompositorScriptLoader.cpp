#include "varn/graphics/compositor/CompositorScriptLoader.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"

namespace Varn
{
void CompositorScriptLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    if (!stream || m_database == nullptr)
        return;
    ScriptLoader::parseScript(stream, groupName);
    OgreDataStream source(stream);
    if (!m_parser.Parse(*m_database, source) && enable_logs)
        Log(("Compositor script parsing failed " + stream->getName()).c_str(), VARN_SOURCE, __LINE__);
}
} // namespace Varn
