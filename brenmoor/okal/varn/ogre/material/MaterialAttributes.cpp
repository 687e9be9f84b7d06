#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreResourceManager.h>
#include <OgreScriptCompiler.h>
#include <OgreScriptLoader.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Varn
{
namespace
{
const char* const kPassValuesKey = "varn_pass_values";

std::mutex& StoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<ScriptTreeFilter>& ScriptTreeFilters()
{
    static std::vector<ScriptTreeFilter> filters;
    return filters;
}

// A material's values, and the material itself while it lives: the values
// go once Ogre has let the material go (a handle is never given again).
struct StoredMaterialValues
{
    std::weak_ptr<Ogre::Resource> material;
    // False while the material was not found in its manager.
    bool tracked = false;
    MaterialValues values;
};

struct MaterialValueStore
{
    std::unordered_map<Ogre::ResourceHandle, StoredMaterialValues> entries;
    // The number of entries the last sweep left.
    size_t sweptSize = 0;
};

MaterialValueStore& MaterialStore()
{
    static MaterialValueStore store;
    return store;
}

// Fewer entries than this are never swept: small sets cost nothing.
constexpr size_t MIN_SWEEP_SIZE = 64;

// Drops the values of materials that no longer exist, once the store has
// doubled since the last sweep, so that the cost stays constant per entry
// and scripts compiled and removed over and over do not grow it. Under
// StoreMutex.
void SweepMaterialStore(MaterialValueStore& store)
{
    if (store.entries.size() < std::max(MIN_SWEEP_SIZE, 2 * store.sweptSize))
        return;
    for (auto it = store.entries.begin(); it != store.entries.end();)
    {
        const StoredMaterialValues& entry = it->second;
        // An entry that never knew its material (one no manager filed)
        // stays: nothing says the material has gone.
        if (entry.tracked && entry.material.expired())
            it = store.entries.erase(it);
        else
            ++it;
    }
    store.sweptSize = store.entries.size();
}
} // namespace

MaterialValues GetMaterialValues(const Ogre::Material& material)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    const MaterialValueStore& store = MaterialStore();
    const auto found = store.entries.find(material.getHandle());
    return found != store.entries.end() ? found->second.values : MaterialValues();
}

void SetMaterialValues(const Ogre::Material& material, const MaterialValues& values)
{
    // The manager's own reference tells when the material has gone.
    Ogre::ResourcePtr filed;
    if (Ogre::ResourceManager* creator = const_cast<Ogre::Material&>(material).getCreator())
        filed = creator->getByHandle(material.getHandle());
    std::lock_guard<std::mutex> lock(StoreMutex());
    MaterialValueStore& store = MaterialStore();
    StoredMaterialValues& entry = store.entries[material.getHandle()];
    entry.values = values;
    if (filed.get() == &material)
    {
        entry.material = filed;
        entry.tracked = true;
    }
    SweepMaterialStore(store);
}

size_t GetMaterialValuesCount()
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    return MaterialStore().entries.size();
}

void CopyMaterialValues(const Ogre::Material& source, Ogre::Material& target)
{
    SetMaterialValues(target, GetMaterialValues(source));
    const size_t techniques = std::min(source.getNumTechniques(), target.getNumTechniques());
    for (unsigned short t = 0; t < techniques; ++t)
    {
        const Ogre::Technique& from = *source.getTechnique(t);
        Ogre::Technique& to = *target.getTechnique(t);
        const unsigned short passes = std::min(from.getNumPasses(), to.getNumPasses());
        for (unsigned short p = 0; p < passes; ++p)
            SetPassValues(*to.getPass(p), GetPassValues(*from.getPass(p)));
    }
}

void AddScriptTreeFilter(ScriptTreeFilter filter)
{
    std::lock_guard<std::mutex> lock(StoreMutex());
    std::vector<ScriptTreeFilter>& filters = ScriptTreeFilters();
    if (filter != nullptr && std::find(filters.begin(), filters.end(), filter) == filters.end())
        filters.push_back(filter);
}

PassValues GetPassValues(const Ogre::Pass& pass)
{
    const Ogre::Any& any = pass.getUserObjectBindings().getUserAny(kPassValuesKey);
    const PassValues* values = Ogre::any_cast<PassValues>(&any);
    return values != nullptr ? *values : PassValues();
}

void SetPassValues(Ogre::Pass& pass, const PassValues& values)
{
    pass.getUserObjectBindings().setUserAny(kPassValuesKey, Ogre::Any(values));
}

TextureUnitValues GetTextureUnitValues(const Ogre::TextureUnitState& unit)
{
    TextureUnitValues values;
    const Ogre::Pass* pass = unit.getParent();
    if (pass != nullptr)
    {
        const PassValues passValues = GetPassValues(*pass);
        const auto found = passValues.units.find(pass->getTextureUnitStateIndex(&unit));
        if (found != passValues.units.end())
            values = found->second;
    }
    if (values.contentType != CONTENT_SHARED)
        values.contentType = static_cast<TextureContentType>(unit.getContentType());
    if (!values.bindingTypeSet)
        values.bindingType = static_cast<TextureBindingType>(unit.getBindingType());
    return values;
}

namespace
{
using Ogre::AbstractNodePtr;
using Ogre::ObjectAbstractNode;
using Ogre::PropertyAbstractNode;
using Ogre::ScriptCompiler;

// The engine's properties of a block, taken out of it; holding them keeps
// them alive after the block let them go.
using PropertyList = std::vector<AbstractNodePtr>;

const char* const kBooleanWords = "\"true\", \"false\", \"yes\", \"no\", \"on\", or \"off\"";

// The value node at index, which the caller has counted.
const AbstractNodePtr& ValueAt(const PropertyAbstractNode& prop, size_t index)
{
    return *std::next(prop.values.begin(), static_cast<std::ptrdiff_t>(index));
}

bool IsWord(const AbstractNodePtr& node)
{
    return node->type == Ogre::ANT_ATOM;
}

// The alias a unit answers to: Ogre 1.12 keeps the script's texture_alias in
// a field it marks for removal in favour of the unit's name.
Ogre::String UnitAlias(const Ogre::TextureUnitState& unit)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const Ogre::String alias = unit.getTextureNameAlias();
#pragma GCC diagnostic pop
    return alias.empty() ? unit.getName() : alias;
}

class ScriptTranslatorBase;
} // namespace

// Finds Ogre's own translator for a block by asking the compiler manager
// while this manager stays out of the way.
class EngineMaterialTranslators::Manager : public Ogre::ScriptTranslatorManager
{
public:
    Manager();
    ~Manager() override;
    Ogre::ScriptTranslator* getTranslator(const AbstractNodePtr& node) override;
    Ogre::ScriptTranslator* GetOgreTranslator(const AbstractNodePtr& node)
    {
        m_bypass = true;
        Ogre::ScriptTranslator* translator = Ogre::ScriptCompilerManager::getSingleton().getTranslator(node);
        m_bypass = false;
        return translator;
    }

private:
    bool m_bypass = false;
    std::unique_ptr<ScriptTranslatorBase> m_material;
    std::unique_ptr<ScriptTranslatorBase> m_pass;
    std::unique_ptr<ScriptTranslatorBase> m_unit;
};

namespace
{
class ScriptTranslatorBase : public Ogre::ScriptTranslator
{
public:
    explicit ScriptTranslatorBase(EngineMaterialTranslators::Manager& manager) : m_manager(manager) {}
    ~ScriptTranslatorBase() override = default;

protected:
    // Takes the engine's properties out of the block, in order, so that
    // Ogre's translator neither sees nor reports them.
    static PropertyList Strip(ObjectAbstractNode& obj, std::initializer_list<const char*> names)
    {
        PropertyList taken;
        for (auto it = obj.children.begin(); it != obj.children.end();)
        {
            const Ogre::AbstractNodeType type = (*it)->type;
            bool engine = false;
            for (const char* name : names)
                engine = engine || ((type == Ogre::ANT_PROPERTY || type == Ogre::ANT_ATOM) &&
                                    (*it)->getValue() == name);
            if (!engine)
            {
                ++it;
                continue;
            }
            if (type == Ogre::ANT_ATOM)
            {
                // A word alone on its line reaches the tree as an atom: it is
                // the property given no value.
                auto* prop = new PropertyAbstractNode(&obj);
                prop->name = (*it)->getValue();
                prop->file = (*it)->file;
                prop->line = (*it)->line;
                taken.push_back(AbstractNodePtr(prop));
            }
            else
            {
                taken.push_back(*it);
            }
            it = obj.children.erase(it);
        }
        return taken;
    }

    // Runs Ogre's translator on the block and returns the object it made,
    // or null when it made none. What Ogre throws (a second material of the
    // same name, for one) is a compiler error of the block, and compiling
    // goes on with the next one.
    template <class T>
    T* TranslateWithOgre(ScriptCompiler* compiler, const AbstractNodePtr& node)
    {
        try
        {
            if (Ogre::ScriptTranslator* ogre = m_manager.GetOgreTranslator(node))
                ogre->translate(compiler, node);
        }
        catch (const Ogre::Exception& error)
        {
            compiler->addError(ScriptCompiler::CE_OBJECTALLOCATIONERROR, node->file,
                               static_cast<int>(node->line), error.getDescription());
            return nullptr;
        }
        T* const* object = Ogre::any_cast<T*>(&node->context);
        return object != nullptr ? *object : nullptr;
    }

    static void Error(ScriptCompiler* compiler, uint32_t code, const PropertyAbstractNode& prop,
                      const Ogre::String& message = Ogre::String())
    {
        compiler->addError(code, prop.file, prop.line, message);
    }

    // One real: code 1 with none, 2 with more, 7 when it is not a number.
    static bool ReadOneReal(ScriptCompiler* compiler, const PropertyAbstractNode& prop, float& out)
    {
        if (prop.values.empty())
        {
            Error(compiler, ScriptCompiler::CE_NUMBEREXPECTED, prop);
            return false;
        }
        if (prop.values.size() > 1)
        {
            Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                  prop.name + " must have at most 1 argument");
            return false;
        }
        if (!getFloat(ValueAt(prop, 0), &out))
        {
            Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                  prop.name + " requires 1 value argument");
            return false;
        }
        return true;
    }

    // Three or four reals; alpha is 1 when left out.
    static bool ReadColour(ScriptCompiler* compiler, const PropertyAbstractNode& prop, Ogre::ColourValue& out)
    {
        if (prop.values.empty())
        {
            Error(compiler, ScriptCompiler::CE_NUMBEREXPECTED, prop);
            return false;
        }
        if (prop.values.size() > 4)
        {
            Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                  prop.name + " must have at most 4 arguments");
            return false;
        }
        float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bool numbers = prop.values.size() >= 3;
        for (size_t i = 0; numbers && i < prop.values.size(); ++i)
            numbers = getFloat(ValueAt(prop, i), &channels[i]);
        if (!numbers)
        {
            Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                  prop.name + " requires 3 or 4 colour arguments");
            return false;
        }
        out = Ogre::ColourValue(channels[0], channels[1], channels[2], channels[3]);
        return true;
    }

    // One value, checked by read: code 0 with none, 2 with more, 7 when read fails.
    template <class Read>
    static bool ReadSingle(ScriptCompiler* compiler, const PropertyAbstractNode& prop,
                           const Ogre::String& invalid, Read read)
    {
        if (prop.values.empty())
        {
            Error(compiler, ScriptCompiler::CE_STRINGEXPECTED, prop);
            return false;
        }
        if (prop.values.size() > 1)
        {
            Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                  prop.name + " only supports 1 argument");
            return false;
        }
        if (!read(ValueAt(prop, 0)))
        {
            Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop, invalid);
            return false;
        }
        return true;
    }

    EngineMaterialTranslators::Manager& m_manager;
};

class MaterialTranslator : public ScriptTranslatorBase
{
public:
    using ScriptTranslatorBase::ScriptTranslatorBase;

    void translate(ScriptCompiler* compiler, const AbstractNodePtr& node) override
    {
        auto& obj = static_cast<ObjectAbstractNode&>(*node);
        const PropertyList props =
            Strip(obj, {"gbuffer", "particle_generator", "render_group", "set_texture_alias"});
        Ogre::Material* material = TranslateWithOgre<Ogre::Material>(compiler, node);
        if (material == nullptr)
            return;
        // A block defines its material anew: what it leaves out is the default.
        MaterialValues values;
        std::map<Ogre::String, TextureAliasEntry> aliases;
        for (const AbstractNodePtr& entry : props)
        {
            const auto* prop = static_cast<const PropertyAbstractNode*>(entry.get());
            if (prop->name == "gbuffer" || prop->name == "particle_generator")
            {
                bool flag = false;
                if (ReadSingle(compiler, *prop, prop->name + " argument must be " + kBooleanWords,
                               [&](const AbstractNodePtr& v) { return getBoolean(v, &flag); }))
                    (prop->name == "gbuffer" ? values.gbuffer : values.particle) = flag;
            }
            else if (prop->name == "render_group")
            {
                uint32_t group = 0;
                if (ReadSingle(compiler, *prop, "render_group argument must be an unsigned int8 type",
                               [&](const AbstractNodePtr& v) { return IsWord(v) && getUInt(v, &group); }))
                {
                    values.renderGroup = static_cast<uint8_t>(group & 0xFFu);
                    values.renderGroupSet = true;
                }
            }
            else
            {
                ReadAlias(compiler, *prop, aliases);
            }
        }
        SetMaterialValues(*material, values);
        ApplyAliases(*material, aliases);
    }

private:
    static void ReadAlias(ScriptCompiler* compiler, const PropertyAbstractNode& prop,
                          std::map<Ogre::String, TextureAliasEntry>& aliases)
    {
        if (prop.values.empty())
            return Error(compiler, ScriptCompiler::CE_STRINGEXPECTED, prop);
        if (prop.values.size() >= 6)
            return Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                         "set_texture_alias only supports 2 or 4 arguments");
        Ogre::String alias;
        TextureAliasEntry entry;
        // A lone alias names no texture: the attribute needs both.
        if (prop.values.size() < 2 || !getString(ValueAt(prop, 0), &alias) ||
            !getString(ValueAt(prop, 1), &entry.textureName))
            return Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                         "set_texture_alias must have 2 string argument");
        if (prop.values.size() == 4)
        {
            int frames = 0;
            float duration = 0.0f;
            entry.frameCount = getInt(ValueAt(prop, 2), &frames) ? frames : 0;
            entry.frameDuration = getFloat(ValueAt(prop, 3), &duration) ? duration : 0.0f;
        }
        aliases[alias] = entry;
    }

    static void ApplyAliases(Ogre::Material& material,
                             const std::map<Ogre::String, TextureAliasEntry>& aliases)
    {
        if (aliases.empty())
            return;
        for (Ogre::Technique* technique : material.getTechniques())
        {
            for (Ogre::Pass* pass : technique->getPasses())
            {
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                {
                    const Ogre::String alias = UnitAlias(*unit);
                    const auto found = aliases.find(alias);
                    if (alias.empty() || found == aliases.end())
                        continue;
                    const TextureAliasEntry& entry = found->second;
                    // Ogre 1.12 keeps cube maps as one texture only.
                    if (unit->getTextureType() == Ogre::TEX_TYPE_CUBE_MAP)
                        unit->setTextureName(entry.textureName, Ogre::TEX_TYPE_CUBE_MAP);
                    else if (entry.frameCount < 1)
                        unit->setTextureName(entry.textureName, unit->getTextureType());
                    else
                        unit->setAnimatedTextureName(
                            entry.textureName, static_cast<unsigned>(entry.frameCount), entry.frameDuration);
                }
            }
        }
    }
};

class PassTranslator : public ScriptTranslatorBase
{
public:
    using ScriptTranslatorBase::ScriptTranslatorBase;

    // Ogre's pass translator reads "separate_scene_blend" with one value as
    // if it had four and walks off the end of the value list: such a line is
    // reported here and never reaches it.
    static void DropMalformedSeparateBlend(ScriptCompiler* compiler, ObjectAbstractNode& obj)
    {
        for (auto it = obj.children.begin(); it != obj.children.end();)
        {
            if ((*it)->type != Ogre::ANT_PROPERTY)
            {
                ++it;
                continue;
            }
            const auto* prop = static_cast<const PropertyAbstractNode*>(it->get());
            if (prop->name != "separate_scene_blend" || prop->values.size() != 1)
            {
                ++it;
                continue;
            }
            Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, *prop,
                  "separate_scene_blend must have 2 or 4 arguments");
            it = obj.children.erase(it);
        }
    }

    void translate(ScriptCompiler* compiler, const AbstractNodePtr& node) override
    {
        auto& obj = static_cast<ObjectAbstractNode&>(*node);
        const PropertyList props = Strip(obj, {"outline", "dissolve", "glow", "shadow_occlusion"});
        DropMalformedSeparateBlend(compiler, obj);
        Ogre::Pass* pass = TranslateWithOgre<Ogre::Pass>(compiler, node);
        if (pass == nullptr)
            return;
        PassValues values = GetPassValues(*pass);
        for (const AbstractNodePtr& entry : props)
        {
            const auto* prop = static_cast<const PropertyAbstractNode*>(entry.get());
            if (prop->name == "outline")
                ReadColour(compiler, *prop, values.outlineColour);
            else if (prop->name == "dissolve")
                ReadColour(compiler, *prop, values.dissolveColour);
            else if (prop->name == "glow")
                ReadOneReal(compiler, *prop, values.glow);
            else
                ReadOneReal(compiler, *prop, values.shadowOcclusion);
        }
        SetPassValues(*pass, values);
    }
};

class TextureUnitTranslator : public ScriptTranslatorBase
{
public:
    using ScriptTranslatorBase::ScriptTranslatorBase;

    void translate(ScriptCompiler* compiler, const AbstractNodePtr& node) override
    {
        auto& obj = static_cast<ObjectAbstractNode&>(*node);
        const PropertyList props = Strip(obj, {"content_type", "binding_type"});
        Ogre::TextureUnitState* unit = TranslateWithOgre<Ogre::TextureUnitState>(compiler, node);
        if (unit == nullptr || unit->getParent() == nullptr)
            return;
        Ogre::Pass& pass = *unit->getParent();
        PassValues passValues = GetPassValues(pass);
        TextureUnitValues& values = passValues.units[pass.getTextureUnitStateIndex(unit)];
        for (const AbstractNodePtr& entry : props)
        {
            const auto* prop = static_cast<const PropertyAbstractNode*>(entry.get());
            if (prop->name == "content_type")
                ReadContentType(compiler, *prop, *unit, values);
            else
                ReadBindingType(compiler, *prop, *unit, values);
        }
        SetPassValues(pass, passValues);
    }

private:
    static void ReadContentType(ScriptCompiler* compiler, const PropertyAbstractNode& prop,
                                Ogre::TextureUnitState& unit, TextureUnitValues& values)
    {
        if (prop.values.empty())
            return Error(compiler, ScriptCompiler::CE_NUMBEREXPECTED, prop);
        if (prop.values.size() >= 5)
            return Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                         "content_type must have at most 4 arguments");
        const AbstractNodePtr& first = ValueAt(prop, 0);
        if (!IsWord(first))
            return Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                         first->getValue() + " is not a valid content type");
        const Ogre::String& type = first->getValue();
        if (type == "named" || type == "shadow")
        {
            unit.setContentType(type == "named" ? Ogre::TextureUnitState::CONTENT_NAMED
                                                : Ogre::TextureUnitState::CONTENT_SHADOW);
            values.contentType = type == "named" ? CONTENT_NAMED : CONTENT_SHADOW;
        }
        else if (type == "compositor")
        {
            Ogre::String compositor, texture;
            uint32_t mrt = 0;
            if (prop.values.size() < 3 || !getString(ValueAt(prop, 1), &compositor) ||
                !getString(ValueAt(prop, 2), &texture) ||
                (prop.values.size() == 4 && !getUInt(ValueAt(prop, 3), &mrt)))
                return Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                             "content_type compositor must have an additional 2 or 3 parameters");
            unit.setContentType(Ogre::TextureUnitState::CONTENT_COMPOSITOR);
            unit.setCompositorReference(compositor, texture, mrt);
            values.contentType = CONTENT_COMPOSITOR;
        }
        else if (type == "shared")
        {
            Ogre::String name;
            if (prop.values.size() < 2 || !getString(ValueAt(prop, 1), &name))
                return Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                             "content_type shared must have an additional 1 parameters");
            values.contentType = CONTENT_SHARED;
            values.sharedTextureName = name;
        }
        else
        {
            Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                  type + " is not a valid content type (must be \"named\" or \"shadow\" or \"compositor\")");
        }
    }

    static void ReadBindingType(ScriptCompiler* compiler, const PropertyAbstractNode& prop,
                                Ogre::TextureUnitState& unit, TextureUnitValues& values)
    {
        if (prop.values.empty())
            return Error(compiler, ScriptCompiler::CE_NUMBEREXPECTED, prop);
        if (prop.values.size() > 1)
            return Error(compiler, ScriptCompiler::CE_FEWERPARAMETERSEXPECTED, prop,
                         "binding_type must have at most 1 argument");
        const AbstractNodePtr& value = ValueAt(prop, 0);
        if (!IsWord(value))
            return Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                         value->getValue() + " is not a valid binding type");
        const Ogre::String& word = value->getValue();
        if (word == "vertex" || word == "fragment")
        {
            unit.setBindingType(word == "vertex" ? Ogre::TextureUnitState::BT_VERTEX
                                                 : Ogre::TextureUnitState::BT_FRAGMENT);
            values.bindingTypeSet = false;
        }
        else if (word == "geometry")
        {
            values.bindingTypeSet = true;
            values.bindingType = BINDING_GEOMETRY;
        }
        else
        {
            Error(compiler, ScriptCompiler::CE_INVALIDPARAMETERS, prop,
                  word + " is not a valid binding type (must be \"vertex\" or \"fragment\")");
        }
    }
};

const ObjectAbstractNode* ParentObject(const AbstractNodePtr& node)
{
    const Ogre::AbstractNode* parent = node->parent;
    return parent != nullptr && parent->type == Ogre::ANT_OBJECT
               ? static_cast<const ObjectAbstractNode*>(parent)
               : nullptr;
}
} // namespace

EngineMaterialTranslators::Manager::Manager()
    : m_material(new MaterialTranslator(*this)), m_pass(new PassTranslator(*this)),
      m_unit(new TextureUnitTranslator(*this))
{
}

Ogre::ScriptTranslator* EngineMaterialTranslators::Manager::getTranslator(const AbstractNodePtr& node)
{
    if (m_bypass || node->type != Ogre::ANT_OBJECT)
        return nullptr;
    const auto& obj = static_cast<const ObjectAbstractNode&>(*node);
    const ObjectAbstractNode* parent = ParentObject(node);
    if (obj.id == Ogre::ID_MATERIAL && parent == nullptr)
        return m_material.get();
    if (obj.id == Ogre::ID_PASS && parent != nullptr && parent->id == Ogre::ID_TECHNIQUE)
        return m_pass.get();
    if (obj.id == Ogre::ID_TEXTURE_UNIT && parent != nullptr && parent->id == Ogre::ID_PASS)
        return m_unit.get();
    return nullptr;
}

EngineMaterialTranslators::Manager::~Manager() = default;

namespace
{
// The first brace of the parsed text without its partner: every '{' is
// followed by its '}' among the children of the same node.
const Ogre::ConcreteNode* FindUnmatchedBrace(const Ogre::ConcreteNodeList& nodes)
{
    for (auto it = nodes.begin(); it != nodes.end(); ++it)
    {
        const Ogre::ConcreteNode& node = **it;
        if (node.type == Ogre::CNT_RBRACE)
            return &node;
        if (node.type == Ogre::CNT_LBRACE)
        {
            auto next = std::next(it);
            if (next == nodes.end() || (*next)->type != Ogre::CNT_RBRACE)
                return &node;
            ++it;
        }
        if (const Ogre::ConcreteNode* inner = FindUnmatchedBrace(node.children))
            return inner;
    }
    return nullptr;
}

// A particle emitter or affector without its block, or anywhere but directly
// in a particle system's body (owner: the word whose block the nodes are). Ogre's
// translators take the particle system from the enclosing block unchecked:
// none crashes them, another kind of block throws through the compiler.
const Ogre::ConcreteNode* FindMisplacedParticlePart(const Ogre::ConcreteNodeList& nodes,
                                                    const Ogre::String& owner)
{
    for (const Ogre::ConcreteNodePtr& node : nodes)
    {
        if (node->type == Ogre::CNT_WORD && (node->token == "emitter" || node->token == "affector"))
        {
            const bool block = std::any_of(node->children.begin(), node->children.end(),
                                           [](const Ogre::ConcreteNodePtr& child)
                                           { return child->type == Ogre::CNT_LBRACE; });
            if (owner != "particle_system" || !block)
                return node.get();
        }
        for (const Ogre::ConcreteNodePtr& child : node->children)
            if (child->type == Ogre::CNT_LBRACE)
                if (const Ogre::ConcreteNode* inner = FindMisplacedParticlePart(child->children, node->token))
                    return inner;
    }
    return nullptr;
}
} // namespace

// Logs the compiler's complaints in the engine's form and passes everything
// else on to the listener that was there before.
class EngineMaterialTranslators::ErrorLog : public Ogre::ScriptCompilerListener
{
public:
    explicit ErrorLog(Ogre::ScriptCompilerListener* previous) : m_previous(previous) {}

    Ogre::ConcreteNodeListPtr importFile(ScriptCompiler* compiler, const Ogre::String& name) override
    {
        return m_previous != nullptr ? m_previous->importFile(compiler, name)
                                     : ScriptCompilerListener::importFile(compiler, name);
    }
    void preConversion(ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) override
    {
        // Ogre's compiler keeps parent links into a block that was never
        // closed (or closed twice) and follows them into freed memory when
        // the script names a variable: such a file is refused whole.
        const Ogre::ConcreteNode* unmatched = FindUnmatchedBrace(*nodes);
        if (unmatched != nullptr)
        {
            compiler->addError(
                ScriptCompiler::CE_UNEXPECTEDTOKEN, unmatched->file, static_cast<int>(unmatched->line),
                unmatched->type == Ogre::CNT_LBRACE ? "'{' is never closed" : "'}' closes no block");
            nodes->clear();
        }
        if (const Ogre::ConcreteNode* part = FindMisplacedParticlePart(*nodes, ""))
        {
            compiler->addError(ScriptCompiler::CE_UNEXPECTEDTOKEN, part->file, static_cast<int>(part->line),
                               "'" + part->token + "' outside a particle system");
            nodes->clear();
        }
        if (m_previous != nullptr)
            m_previous->preConversion(compiler, nodes);
    }
    bool postConversion(ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) override
    {
        std::vector<ScriptTreeFilter> filters;
        {
            std::lock_guard<std::mutex> lock(StoreMutex());
            filters = ScriptTreeFilters();
        }
        for (ScriptTreeFilter filter : filters)
            filter(compiler, nodes);
        return m_previous != nullptr ? m_previous->postConversion(compiler, nodes)
                                     : ScriptCompilerListener::postConversion(compiler, nodes);
    }
    bool handleEvent(ScriptCompiler* compiler, Ogre::ScriptCompilerEvent* event, void* result) override
    {
        return m_previous != nullptr && m_previous->handleEvent(compiler, event, result);
    }
    void handleError(ScriptCompiler*, Ogre::uint32 code, const Ogre::String& file, int line,
                     const Ogre::String& message) override
    {
        // A property no translator knows is an unknown error to the engine.
        const Ogre::String description = code == ScriptCompiler::CE_UNEXPECTEDTOKEN
                                             ? "unknown error"
                                             : ScriptCompiler::formatErrorCode(code);
        Ogre::String text =
            code == ScriptCompiler::CE_DEPRECATEDSYMBOL ? "Warning: ScriptCompiler - " : "Compiler error: ";
        text += description + " in " + file + "(" + std::to_string(line) + ")";
        if (!message.empty())
            text += ": " + message;
        if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
            log->logMessage(text, code == ScriptCompiler::CE_DEPRECATEDSYMBOL ? Ogre::LML_NORMAL
                                                                              : Ogre::LML_CRITICAL);
    }

    Ogre::ScriptCompilerListener* GetPrevious() const { return m_previous; }

private:
    Ogre::ScriptCompilerListener* m_previous;
};

// Stands in for Ogre's compiler among the resource groups' script loaders,
// with its patterns and loading order.
class EngineMaterialTranslators::ScriptGuard : public Ogre::ScriptLoader
{
public:
    explicit ScriptGuard(Ogre::ScriptCompilerManager& compilers) : m_compilers(compilers) {}

    const Ogre::StringVector& getScriptPatterns() const override { return m_compilers.getScriptPatterns(); }
    Ogre::Real getLoadingOrder() const override { return m_compilers.getLoadingOrder(); }
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& group) override
    {
        EngineMaterialTranslators::ParseScript(stream, group);
    }

    Ogre::ScriptCompilerManager& m_compilers;
};

std::string EndScriptText(std::string text)
{
    // The states of Ogre's script lexer as far as comments, quotes, words
    // and braces go.
    enum
    {
        READY,
        WORD,
        POSSIBLE_COMMENT,
        LINE_COMMENT,
        BLOCK_COMMENT,
        QUOTE
    } state = READY;
    const auto isSpace = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; };
    // The last two tokens the lexer made (the word "import", another word
    // or a quote, any other token) and where each ends.
    enum Kind
    {
        NONE,
        IMPORT,
        TARGET,
        OTHER
    };
    struct Token
    {
        Kind kind = NONE;
        size_t end = 0;
    } before, latest;
    const auto made = [&](Kind kind, size_t end)
    {
        before = latest;
        latest = Token{kind, end};
    };
    // Where the lexer stops early, the parser must not find an import
    // target as the last token: a line break goes in right after it.
    const auto endImport = [&](std::string& ended)
    {
        if (before.kind == IMPORT && (latest.kind == IMPORT || latest.kind == TARGET))
            ended.insert(latest.end, 1, '\n');
    };
    char last = 0;
    size_t wordStart = 0;
    // The lexer counts braces between tokens and in words; at a closing one
    // with none open it stops, keeping the tokens made before it (not the
    // word it is in).
    size_t open = 0;
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        if ((state == READY || state == WORD) && (c == '{' || c == '}'))
        {
            if (c == '{')
                ++open;
            else if (open-- == 0)
            {
                endImport(text);
                return text + '\n';
            }
        }
        switch (state)
        {
        case READY:
            if (c == '/' && last == '/')
                state = LINE_COMMENT;
            else if (c == '*' && last == '/')
                state = BLOCK_COMMENT;
            else if (c == '"')
            {
                state = QUOTE;
                wordStart = at;
            }
            else if (c == '\n' || c == '\r')
                made(OTHER, at + 1);
            else if (!isSpace(c))
            {
                state = c == '/' ? POSSIBLE_COMMENT : WORD;
                wordStart = at;
            }
            break;
        case POSSIBLE_COMMENT:
            if (c == '/')
            {
                state = LINE_COMMENT;
                break;
            }
            if (c == '*')
            {
                state = BLOCK_COMMENT;
                break;
            }
            state = WORD;
            // A word that begins with the slash.
            [[fallthrough]];
        case WORD:
            // Words (and variables) end at blanks, braces and colons only;
            // the braces, colons and line breaks are tokens of their own.
            if (isSpace(c) || c == '{' || c == '}' || c == ':')
            {
                const size_t length = at - wordStart;
                const char first = text[wordStart];
                const bool mark = length == 1 && (first == '{' || first == '}' || first == ':');
                Kind kind = TARGET;
                if (first == '$' || mark)
                    kind = OTHER;
                else if (text.compare(wordStart, length, "import") == 0)
                    kind = IMPORT;
                made(kind, at);
                if (c != ' ' && c != '\t')
                    made(OTHER, at + 1);
                state = READY;
            }
            break;
        case LINE_COMMENT:
            if (c == '\n' || c == '\r')
            {
                made(OTHER, at + 1);
                state = READY;
            }
            break;
        case BLOCK_COMMENT:
            if (c == '/' && last == '*')
                state = READY;
            break;
        case QUOTE:
            if (c == '"' && last != '\\')
            {
                made(TARGET, at + 1);
                state = READY;
            }
            break;
        }
        last = c;
    }
    if (state == BLOCK_COMMENT)
        text += "*/";
    // A quote left open: the lexer keeps only the tokens before it.
    if (state == QUOTE)
        endImport(text);
    text += '\n';
    return text;
}

void EngineMaterialTranslators::ParseScript(Ogre::DataStreamPtr& stream, const Ogre::String& group)
{
    const std::string text = EndScriptText(stream->getAsString());
    auto* memory = new Ogre::MemoryDataStream(stream->getName(), text.size(), true);
    std::copy(text.begin(), text.end(), memory->getPtr());
    Ogre::DataStreamPtr ended(memory);
    Ogre::ScriptCompilerManager::getSingleton().parseScript(ended, group);
}

EngineMaterialTranslators::EngineMaterialTranslators() : m_manager(new Manager())
{
    Ogre::ScriptCompilerManager& compilers = Ogre::ScriptCompilerManager::getSingleton();
    compilers.addTranslatorManager(m_manager.get());
    m_errorLog.reset(new ErrorLog(compilers.getListener()));
    compilers.setListener(m_errorLog.get());
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
    {
        m_guard.reset(new ScriptGuard(compilers));
        groups->_unregisterScriptLoader(&compilers);
        groups->_registerScriptLoader(m_guard.get());
    }
}

EngineMaterialTranslators::~EngineMaterialTranslators()
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups != nullptr && m_guard)
    {
        groups->_unregisterScriptLoader(m_guard.get());
        groups->_registerScriptLoader(&m_guard->m_compilers);
    }
    if (Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr())
    {
        if (compilers->getListener() == m_errorLog.get())
            compilers->setListener(m_errorLog->GetPrevious());
        compilers->removeTranslatorManager(m_manager.get());
    }
}
} // namespace Varn
