#pragma once
// Data files that a level may or may not have (its scene parameters, its
// precache list): looked up among the resources before they are opened, so
// that a file a level goes without is not logged as missing.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"

namespace Varn
{
class OgreDataStream;
}

namespace Tarvik
{
// Whether any resource group holds the file.
bool ResourceExists(const Varn::UtfString& name);
// The file's stream, or null (silently) when no resource group holds it.
Varn::IntrusivePtr<Varn::OgreDataStream> OpenResourceIfPresent(const Varn::UtfString& name);
} // namespace Tarvik
