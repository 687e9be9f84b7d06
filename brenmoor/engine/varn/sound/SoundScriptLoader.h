#pragma once
// The script loader of sound scripts ("*.ess"). The scripts' reader belongs
// with the sound library; until the library reads them the loader only
// reports the files its groups hand it.
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class SoundLibrary;

class SoundScriptLoader : public ScriptLoader
{
public:
    // The library is not owned and may be null while audio is not up.
    SoundScriptLoader(float loadingOrder, SoundLibrary* library)
        : ScriptLoader(loadingOrder, "*.ess"), m_library(library)
    {
    }

    SoundLibrary* GetSoundLibrary() const noexcept { return m_library; }

private:
    SoundLibrary* m_library;
};
} // namespace Varn
