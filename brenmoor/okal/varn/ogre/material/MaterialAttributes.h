#pragma once
// The engine's values on Ogre materials, passes and texture units, set by the
// engine's material-script attributes:
//   material:     gbuffer, particle_generator, render_group,
//                 set_texture_alias alias texture [frames duration]
//   pass:         outline, dissolve, glow, shadow_occlusion
//   texture unit: content_type shared name, binding_type geometry
//
// Ogre 1.12 has no fields for them, so they are kept beside the objects:
// material values by the material's resource handle (never reused), pass
// values in the pass's user object bindings (copied with the pass), and
// texture-unit values in the pass's record by unit index.
#include <OgreColourValue.h>
#include <OgreCommon.h>
#include <OgreDataStream.h>
#include <OgrePrerequisites.h>
#include <OgreRenderSystem.h>
#include <OgreScriptTranslator.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Varn
{
struct MaterialValues
{
    // Render queue group of the material's renderables, applied only once a
    // script gave it.
    uint8_t renderGroup = 50;
    bool renderGroupSet = false;
    bool gbuffer = false;
    bool particle = false;
};

enum TextureContentType : uint8_t
{
    CONTENT_NAMED = 0,
    CONTENT_SHADOW = 1,
    CONTENT_COMPOSITOR = 2,
    // Bound to the texture the renderer registered under the unit's shared name.
    CONTENT_SHARED = 3,
};

enum TextureBindingType : uint8_t
{
    BINDING_FRAGMENT = 0,
    BINDING_VERTEX = 1,
    BINDING_GEOMETRY = 2,
    BINDING_COMPUTE = 3,
};

struct TextureUnitValues
{
    TextureContentType contentType = CONTENT_NAMED;
    std::string sharedTextureName;
    // Set only for the stages Ogre 1.12's units cannot state themselves.
    bool bindingTypeSet = false;
    TextureBindingType bindingType = BINDING_FRAGMENT;
};

struct PassStencil
{
    bool check = false;
    Ogre::CompareFunction compareFunction = Ogre::CMPF_ALWAYS_PASS;
    uint32_t referenceValue = 0;
    uint32_t mask = 0xFFFFFFFFu;
    Ogre::StencilOperation failOperation = Ogre::SOP_KEEP;
    Ogre::StencilOperation depthFailOperation = Ogre::SOP_KEEP;
    Ogre::StencilOperation passOperation = Ogre::SOP_KEEP;
    bool twoSided = false;
};

struct PassValues
{
    Ogre::ColourValue outlineColour = Ogre::ColourValue(0, 0, 0, 1);
    Ogre::ColourValue dissolveColour = Ogre::ColourValue(0, 0, 0, 1);
    float glow = 1.0f;
    float shadowOcclusion = 1.0f;
    // Stencil settings of the pass (Ogre 1.12's passes have none).
    PassStencil stencil;
    // By the unit's index in its pass.
    std::map<unsigned short, TextureUnitValues> units;
};

struct TextureAliasEntry
{
    std::string textureName;
    // Below 1: a single texture; otherwise an animation of that many frames.
    int32_t frameCount = 0;
    // Seconds for the whole animation.
    float frameDuration = 0.0f;
};

MaterialValues GetMaterialValues(const Ogre::Material& material);
void SetMaterialValues(const Ogre::Material& material, const MaterialValues& values);
// How many materials have values kept. The values of a material go some time
// after the material itself is gone (removed from its manager and let go by
// every holder); a material removed but still held keeps them.
size_t GetMaterialValuesCount();
// Gives target the engine values of source: the material's, and each pass's
// by technique and pass index. Ogre's own copies (clone, copyDetailsTo,
// copying a pass) carry Ogre's fields only, so engine code that copies a
// material calls this after it. Scripts that inherit (material B : A) need
// nothing: the compiler copies the parent's properties.
void CopyMaterialValues(const Ogre::Material& source, Ogre::Material& target);

PassValues GetPassValues(const Ogre::Pass& pass);
void SetPassValues(Ogre::Pass& pass, const PassValues& values);
// A step the engine runs over every compiled script's tree before Ogre's
// translators see it (the engine's automatic-parameter names, for one).
using ScriptTreeFilter = void (*)(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes);
void AddScriptTreeFilter(ScriptTreeFilter filter);

// The content type, shared name and binding stage of a unit; Ogre's own
// content type and binding where the engine added nothing.
TextureUnitValues GetTextureUnitValues(const Ogre::TextureUnitState& unit);

// Teaches Ogre's script compiler the engine's attributes while it lives:
// material, pass and texture-unit blocks go through translators that apply
// the engine's properties and hand the rest to Ogre's own translators, and
// every complaint of the compiler is logged as one "Compiler error: " line.
// Made after the root and destroyed before it.
class EngineMaterialTranslators
{
public:
    EngineMaterialTranslators();
    ~EngineMaterialTranslators();
    EngineMaterialTranslators(const EngineMaterialTranslators&) = delete;
    EngineMaterialTranslators& operator=(const EngineMaterialTranslators&) = delete;

    class Manager;

    class ErrorLog;

    class ScriptGuard;

    // Hands a script of Ogre's formats (material, program, particle,
    // compositor, overlay) to Ogre's compiler, ended so that the compiler's
    // parser cannot read past its last token. The resource groups parse
    // their scripts through this while the translators live.
    static void ParseScript(Ogre::DataStreamPtr& stream, const Ogre::String& group);

private:
    std::unique_ptr<Manager> m_manager;
    std::unique_ptr<ErrorLog> m_errorLog;
    std::unique_ptr<ScriptGuard> m_guard;
};

// The text with a line break at its end, after closing a block comment
// left open: Ogre's parser steps over the token after an import target
// without looking for the end of the file. Where Ogre's lexer stops early
// (at a closing brace with none open, or at a quote never closed) and the
// tokens it keeps end in an import target, a line break goes in after it.
std::string EndScriptText(std::string text);
} // namespace Varn
