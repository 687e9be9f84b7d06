#pragma once
// The engine's application over the rendering layer; the game's application
// derives from it.
#include "varn/application/win32/ApplicationWin32.h"

namespace Varn
{
class OgredApplication : public ApplicationWin32
{
public:
    // Starts the engine layer, then the game (OnInit); false when either failed.
    bool InitEngine() override;
    // The desktop shut-down (the game's OnShutdown, then audio); the
    // rendering layer is torn down after it.
    void Shutdown() override;
    // The file system the audio back end reads through.
    IntrusivePtr<FileSystemAbstract> CreateFileSystem() override;
    // The name of the engine layer's own log; empty: it writes to the engine log.
    virtual const char* GetLogName();
};
} // namespace Varn
