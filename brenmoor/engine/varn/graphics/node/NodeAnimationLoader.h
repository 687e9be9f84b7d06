#pragma once
// The script loader of node animations ("*.node", XML): every animation of a
// file goes into the node animation library under its full name, the file's
// resource name without extension (backslashes turned into "/"), "/" and the
// animation's name. Every key may be written as an attribute or as a child
// element; a missing number reads as 0.
#include "varn/UtfString.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class NodeAnimationLibrary;
class PTree;

class NodeAnimationLoader : public ScriptLoader
{
public:
    explicit NodeAnimationLoader(float loadingOrder) : ScriptLoader(loadingOrder, "*.node") {}

    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;

    // The file base of a resource name: without its extension, "\" as "/".
    static UtfString FileBase(const UtfString& resourceName);
    // Every animation of the tree into the library.
    static void ReadAnimations(const PTree& tree, const UtfString& fileBase, NodeAnimationLibrary& library);
};
} // namespace Varn
