#pragma once
// Adds the G-buffer techniques "deferred" and "deferred_skinned" (scheme
// "deferred") to materials marked "gbuffer". The passes are copies of one of
// the generated G-buffer materials, chosen by the features the material's
// first pass uses (its named texture units, separate blending), with the
// material's own texture units and pass settings copied in.
//
// The generated materials live in the resource group "DfShResources", one
// per supported feature combination, and name their vertex and fragment
// programs by the same rule; the programs themselves are data of that group
// (data/data/materials/deferred/deferred_gbuffer.program, written by
// tools/make_material_programs.py).
#include "varn/Allocator.h"
#include "varn/container/Vector.h"

#include <OgreMaterial.h>
#include <OgrePrerequisites.h>

#include <cstdint>
#include <string>

namespace Varn
{
enum GBufferFeature : uint32_t
{
    GBUFFER_SKINNED = 0x1,
    GBUFFER_NORMAL_MAP = 0x2,
    GBUFFER_VERTEX_COLOUR = 0x4,
    GBUFFER_SPECULAR_MAP = 0x8,
    GBUFFER_ENVIRONMENT_MAP = 0x10,
    GBUFFER_EMISSIVE_MAP = 0x20,
    GBUFFER_GRADIENT_MAP = 0x40,
    GBUFFER_DISSOLVE_MAP = 0x80,
    GBUFFER_ALPHA_BLEND = 0x100,
    GBUFFER_ENV_SPEC_MIX = 0x200,
};

// The resource group of the generated materials and their programs.
extern const char* const GBUFFER_RESOURCE_GROUP;
// The material scheme of the generated techniques.
extern const char* const GBUFFER_SCHEME;

// The names a feature mask gives: the generated material and the bases of
// its programs, without the "_vp" / "_fp" endings.
struct GBufferNames
{
    std::string material;
    std::string vertexBase;
    std::string fragmentBase;

    std::string VertexProgram() const { return vertexBase + "_vp"; }
    std::string FragmentProgram() const { return fragmentBase + "_fp"; }
};
GBufferNames GetGBufferNames(uint32_t mask);

class GBufferTechniqueGenerator
{
public:
    struct Entry
    {
        uint32_t mask;
        Ogre::MaterialPtr material;
    };
    using Table = Vector<Entry>;

    // Makes the resource group when it is missing and builds the table of
    // every supported combination.
    explicit GBufferTechniqueGenerator(AllocatorCore* allocator = AllocatorCore::Instance());
    // Lets go of the table's materials; they stay registered in their group.
    ~GBufferTechniqueGenerator();
    GBufferTechniqueGenerator(const GBufferTechniqueGenerator&) = delete;
    GBufferTechniqueGenerator& operator=(const GBufferTechniqueGenerator&) = delete;

    // Adds "deferred" (and "deferred_skinned" where that combination
    // exists) to a loaded material; a material that has "deferred" already,
    // has no pass or whose combination has no entry is left as it is.
    void BuildTechniques(Ogre::Material* material);
    void BuildTechniques(const Ogre::MaterialPtr& material) { BuildTechniques(material.get()); }

    // The generated material of a mask, made (and loaded) when the group
    // lacks it.
    Ogre::MaterialPtr CreateGBufferMaterial(uint32_t mask);

    // The features of the first pass of the first technique, without
    // GBUFFER_SKINNED; 0 for a material without a pass.
    static uint32_t ComputeFeatureMask(const Ogre::Material& material);
    // Appends the texture units the mask names, filled from the source's
    // units of the same names, then copies the source's pass settings.
    static void CopyPassSettings(Ogre::Pass& target, const Ogre::Pass& source, uint32_t mask);
    static void CopyTextureUnit(Ogre::TextureUnitState& target, const Ogre::TextureUnitState& source);

    const Table& GetTable() const noexcept { return m_table; }
    // The table's material of a mask; null when the mask has no entry.
    Ogre::MaterialPtr FindMaterial(uint32_t mask) const;

private:
    void AddEntry(uint32_t mask);
    const Entry* Find(uint32_t mask) const;

    // On the allocator the generator was made with.
    Table m_table;
};
} // namespace Varn
