#include "varn/application/OgredApplication.h"

#include "varn/base/FileSystemNative.h"

namespace Varn
{
bool OgredApplication::InitEngine()
{
    // The rendering layer and its plug-ins start here, before the game.
    return OnInit();
}

void OgredApplication::Shutdown()
{
    ApplicationWin32::Shutdown();
    // The rendering layer is torn down here, after the game and audio.
}

IntrusivePtr<FileSystemAbstract> OgredApplication::CreateFileSystem()
{
    // Loose files until the resource groups of the rendering layer exist.
    return IntrusivePtr<FileSystemAbstract>(new FileSystemNative());
}

const char* OgredApplication::GetLogName()
{
    return "";
}
} // namespace Varn
