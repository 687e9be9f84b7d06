#pragma once
// The game's material loader: the engine's, whose technique builders are
// joined by the dissolve generators (on the template materials "dissolve"
// and "shadow_dissolve"), so that every G-buffer material that loads, by
// this loader or by Ogre on its own, also gets its dissolve techniques. The
// generators are process-wide, made and destroyed with the engine's
// builders; one game loader at a time.
#include "varn/graphics/material/MaterialLoader.h"

namespace Tarvik
{
class DissolveTechniqueGenerator;
class ShadowDissolveTechniqueGenerator;

class MaterialLoader : public Varn::MaterialLoader
{
public:
    using Varn::MaterialLoader::MaterialLoader;
    // The generators go with the engine's builders, at the last attachment.
    ~MaterialLoader() override;

    // Null while none exist.
    static const DissolveTechniqueGenerator* GetDissolveGenerator();
    static const ShadowDissolveTechniqueGenerator* GetShadowDissolveGenerator();

protected:
    void CreateBuilders() override;
    void DestroyBuilders() override;
};
} // namespace Tarvik
