#include "varn/sound/SoundScriptLoader.h"

#include "varn/base/Errors.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/sound/SoundLibrary.h"

namespace Varn
{
SoundScriptLoader::SoundScriptLoader(float loadingOrder, SoundLibrary* library)
    : ScriptLoader(loadingOrder, "*.ess"), m_library(library)
{
}

SoundScriptLoader::~SoundScriptLoader() = default;

void SoundScriptLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    if (m_library == nullptr || !stream)
    {
        ScriptLoader::parseScript(stream, groupName);
        return;
    }
    OgreDataStream data(stream);
    if (!SoundLibrary::ParseDefinitionScript(*m_library, data) && enable_logs)
        Log((UtfString("Error: sound script ") + stream->getName().c_str() + " has syntax errors").c_str(),
            VARN_SOURCE, __LINE__);
}

void SoundScriptLoader::scriptsParsed()
{
    if (m_library != nullptr)
        m_library->Precache();
}
} // namespace Varn
