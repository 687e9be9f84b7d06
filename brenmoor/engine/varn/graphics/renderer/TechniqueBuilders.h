#pragma once
// The techniques the render passes pick by name, added to every loaded
// material: "shadow" / "shadow_skinned" (scheme "shadow") and "outline" /
// "outline_skinned" (scheme "outline") copied from the template materials
// "depth" and "outline", and for particle materials one technique per
// billboard configuration plus one for ribbon trails.
//
// A template the data does not provide (a missing template material or
// technique, or a unit the source pass lacks) builds nothing for that
// variant and logs why.
#include <OgreMaterial.h>
#include <OgrePrerequisites.h>

#include <array>
#include <cstdint>
#include <string>

namespace Varn
{
// The hash by which the renderer finds techniques by name: the engine's
// name hash (HashString) of the technique's name.
uint32_t HashTechniqueName(const std::string& name);
// The hash by which the builders find texture units: the low 32 bits of the
// 64-bit FNV-1a hash of the name's bytes.
uint32_t HashTextureUnitName(const std::string& name);

// The first technique of the material with that name; null when none.
Ogre::Technique* FindTechnique(const Ogre::Material& material, const std::string& name);
// Readies the techniques from index first on, added to a material after it
// loaded: compiles the material and loads those of them that are
// supported; a material not loaded yet is loaded whole. Failures are logged.
void LoadNewTechniques(Ogre::Material& material, size_t first);

class ShadowTechniqueBuilder
{
public:
    enum TemplateKeyBit : uint8_t
    {
        KEY_ALPHA_TEST = 0x1,
        KEY_SKINNED = 0x2,
        KEY_DISSOLVE = 0x4,
        KEY_SECOND_DIFFUSE = 0x8,
        KEY_CUSTOM = 0x10,
    };
    static constexpr size_t TEMPLATE_COUNT = 17;

    explicit ShadowTechniqueBuilder(const Ogre::MaterialPtr& templateMaterial);

    // Adds "shadow_skinned" then "shadow"; nothing when "shadow" exists.
    void BuildTechniques(Ogre::Material* material);
    void BuildTechniques(const Ogre::MaterialPtr& material) { BuildTechniques(material.get()); }

    // The template key of the source pass for a variant (0 plain, 1 skinned).
    static uint8_t ComputeTemplateKey(const Ogre::Pass& source, int variant);
    // The template technique of a key (bit 4 ignored); null where the
    // template material has none.
    Ogre::Technique* GetTemplate(uint8_t key) const;

private:
    void BuildVariant(Ogre::Material& material, int variant);

    Ogre::MaterialPtr m_template;
    std::array<Ogre::Technique*, TEMPLATE_COUNT> m_templates{};
};

class OutlineTechniqueBuilder
{
public:
    explicit OutlineTechniqueBuilder(const Ogre::MaterialPtr& templateMaterial);

    // Adds "outline_skinned" then "outline"; nothing when "outline" exists.
    void BuildTechniques(Ogre::Material* material);
    void BuildTechniques(const Ogre::MaterialPtr& material) { BuildTechniques(material.get()); }

    Ogre::Technique* GetPlainTemplate() const { return m_plain; }
    Ogre::Technique* GetSkinnedTemplate() const { return m_skinned; }

private:
    void BuildVariant(Ogre::Material& material, int variant);

    Ogre::MaterialPtr m_template;
    Ogre::Technique* m_plain = nullptr;
    Ogre::Technique* m_skinned = nullptr;
};

class ParticleTechniqueBuilder
{
public:
    // Billboard types and rotations as the particle systems number them.
    enum BillboardType : uint8_t
    {
        BILLBOARD_POINT = 0,
        BILLBOARD_ORIENTED_COMMON = 1,
        BILLBOARD_ORIENTED_SELF = 2,
        BILLBOARD_PERPENDICULAR_COMMON = 3,
        BILLBOARD_PERPENDICULAR_SELF = 4,
    };
    enum BillboardRotation : uint8_t
    {
        ROTATION_VERTEX = 0,
        ROTATION_TEXCOORD = 1,
    };
    static constexpr uint32_t RIBBON_TRAIL_KEY = 3;
    static constexpr size_t BILLBOARD_CONFIGURATIONS = 20;

    // Fills the process's key table the first time.
    ParticleTechniqueBuilder();

    // Adds the billboard and ribbon techniques, copies of the first, to a
    // material with one technique of its own (the G-buffer techniques of a
    // material flagged for both do not count); returns the material's
    // technique count.
    size_t BuildTechniques(Ogre::Material* material);
    size_t BuildTechniques(const Ogre::MaterialPtr& material) { return BuildTechniques(material.get()); }

    static std::string GetTechniqueName(bool accurateFacing, uint8_t billboardType, uint8_t rotation);
    static uint32_t GetBillboardKey(bool accurateFacing, uint8_t billboardType, uint8_t rotation);
    // Technique 0 for key 0, else the technique the key table names,
    // counted from the material's first particle technique; null for a key
    // not in the table or a technique the material lacks.
    static Ogre::Technique* GetTechniqueForKey(const Ogre::Material& material, uint32_t key);
    // The technique index of a key; -1 for a key not in the table.
    static int32_t GetTechniqueIndex(uint32_t key);
};
} // namespace Varn
