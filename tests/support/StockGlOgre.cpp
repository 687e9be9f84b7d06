#include "support/StockGlOgre.h"

// Xlib stays out of the header: its macros (None, Font, DestroyAll, ...)
// clash with the engine's names in whatever includes it after them.
#include <X11/Xlib.h>

namespace VarnTest
{
void KeepXServerUp()
{
    static Display* const connection = XOpenDisplay(nullptr);
    (void)connection;
}
} // namespace VarnTest
