#pragma once
// The engine's application over the rendering layer; the game's application
// derives from it.
#include "varn/application/win32/ApplicationWin32.h"
#include "varn/data/PTree.h"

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

    // Makes the render window from the render options ("Video Mode", "FSAA",
    // "VSync", "Full Screen", "Borderless", "Rendering Device",
    // "presentation_interval", "presentation_threshold"), or attaches to the
    // window that "hWnd" names. False when no window could be made: the game
    // cannot run without one.
    bool CreateRenderWindow(const PTree& options);

    // The window description the render options ask for.
    static WindowDesc BuildWindowDesc(const PTree& options);
};
} // namespace Varn
