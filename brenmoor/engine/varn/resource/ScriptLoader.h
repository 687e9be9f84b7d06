#pragma once
// The base of the engine's script loaders: data files read once per resource
// group (blueprints, compositor scripts, definitions ...) through Ogre's
// script-loader mechanism. When Ogre initialises a resource group it asks
// every registered loader, in ascending loading order, for its file patterns
// and hands it each matching file of the group.
//
// The base keeps the patterns and the loading order and makes the loaders
// reference counted like other engine objects; a concrete loader adds its
// patterns in its constructor and implements parseScript. A loader whose
// format this engine does not read yet keeps the base's parseScript, which
// only reports the file it was given.
#include "varn/RefCounter.h"

#include <OgreScriptLoader.h>

#include <memory>

namespace Ogre
{
class ResourceGroupManager;
}

namespace Varn
{
class ScriptLoader : public Ogre::ScriptLoader, public RefCounter
{
public:
    // No patterns yet; the concrete loader appends them.
    explicit ScriptLoader(float loadingOrder);
    // One pattern ("*.tower").
    ScriptLoader(float loadingOrder, const char* pattern);
    ~ScriptLoader() override;

    const Ogre::StringVector& getScriptPatterns() const override;
    // With logging on, logs the file's name, its group and the loader's
    // first pattern; reads nothing.
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
    // After the files of a resource group have been parsed: a loader that
    // starts work on what it read (a precache) does it here. Nothing by
    // default. Runs once per group in which the loader was handed a file,
    // when the loader was registered through Register.
    virtual void scriptsParsed() {}
    Ogre::Real getLoadingOrder() const override;

    // Registers the loader with the groups' script parsing and follows the
    // groups' scripting so that scriptsParsed runs after the files of a group.
    void Register(Ogre::ResourceGroupManager& groups);
    void Unregister(Ogre::ResourceGroupManager& groups);

protected:
    Ogre::StringVector m_patterns;
    float m_loadingOrder;

private:
    class ParseListener;
    std::unique_ptr<ParseListener> m_parseListener;
};
} // namespace Varn
