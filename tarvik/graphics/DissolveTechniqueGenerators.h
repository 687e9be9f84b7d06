#pragma once
// Technique generators for dissolving entities. Every G-buffer material (one
// marked "gbuffer" or with a "deferred" technique) gets techniques that
// dissolve it, built from a template material's programs with the
// material's own render states; each texture unit the template pass names
// is the material's unit of that name, a "dissolve" unit the template's own:
// - "dissolve_skinned" and "dissolve" (scheme "dissolve") from the template
//   "dissolve", whose technique is chosen by the texture units of the first
//   pass of the material's "deferred" technique: "normal" and "specular"
//   (technique "normal_specular"), "normal" alone ("normal"), "specular"
//   alone ("specular"), "diffuse" alone ("diffuse"); "_skinned" appended for
//   the skinned one. Without a "deferred" technique or any of these units,
//   no such technique is made.
// - "shadow_dissolve_skinned" and "shadow_dissolve" (scheme
//   "shadow_dissolve") from the template "shadow_dissolve": "dissolve" or
//   "dissolve_alpha_test" (when the material's first pass rejects by alpha),
//   "_skinned" appended for the skinned one; its units are the material's
//   "diffuse" where the template has one, then the template's "dissolve".
// A material that already has the technique gets none; a template (or a
// template technique) that is missing adds nothing.
#include <OgreMaterial.h>

#include <array>

namespace Tarvik
{
class DissolveTechniqueGenerator
{
public:
    static constexpr size_t TEMPLATE_COUNT = 8;
    explicit DissolveTechniqueGenerator(const Ogre::MaterialPtr& templateMaterial);
    void Apply(Ogre::Material& material) const;
    // The template pass of index 0 to 7 (normal_specular, normal, specular,
    // diffuse, then the same skinned); null where the template has none.
    const Ogre::Pass* GetTemplate(size_t index) const { return m_templates[index]; }

private:
    Ogre::MaterialPtr m_template;
    std::array<const Ogre::Pass*, TEMPLATE_COUNT> m_templates{};
};

class ShadowDissolveTechniqueGenerator
{
public:
    static constexpr size_t TEMPLATE_COUNT = 4;
    explicit ShadowDissolveTechniqueGenerator(const Ogre::MaterialPtr& templateMaterial);
    void Apply(Ogre::Material& material) const;

private:
    Ogre::MaterialPtr m_template;
    // dissolve, dissolve_alpha_test, dissolve_skinned, dissolve_alpha_test_skinned.
    std::array<const Ogre::Pass*, TEMPLATE_COUNT> m_templates{};
};
} // namespace Tarvik
