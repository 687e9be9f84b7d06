#pragma once
// The script loader of the sound definition scripts ("*.ess"): each file the
// resource groups hand it is read into the sound library's definitions, and
// once a group's files are read the sounds are precached.
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class SoundLibrary;

class SoundScriptLoader : public ScriptLoader
{
public:
    // The library is not owned and may be null while audio is not up; the
    // loader then only reports the files it is given.
    SoundScriptLoader(float loadingOrder, SoundLibrary* library);
    ~SoundScriptLoader() override;

    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
    // Runs the library's precache.
    void scriptsParsed() override;

    SoundLibrary* GetSoundLibrary() const noexcept { return m_library; }
    void SetSoundLibrary(SoundLibrary* library) noexcept { m_library = library; }

private:
    SoundLibrary* m_library;
};
} // namespace Varn
