#pragma once
// Textures that load from bytes held in memory instead of their own file.
//
// Ogre's textures read their image file when they are prepared or loaded, and
// a texture cannot be told to take its data from elsewhere once it exists
// (the material scripts make every texture they name while they compile).
// PrepareTextureFromStream gives an unloaded texture its image data: the
// texture moves to the prepared state and, until it has loaded, is served by
// a loader of ours, which uploads the decoded image instead of reading a
// file. Once loaded, the texture is an ordinary file texture again, so a
// reload after an unload reads its file (or takes new data the same way).
#include <OgreDataStream.h>
#include <OgreImage.h>
#include <OgreResource.h>
#include <OgreTexture.h>

#include <map>
#include <mutex>

namespace Varn
{
class PreparedTextureLoader : public Ogre::ManualResourceLoader
{
public:
    static PreparedTextureLoader& Instance();

    // Only an unloaded texture of a file (not a manual one) takes the data:
    // the state moves from unloaded to preparing atomically, so of two
    // threads handing data to one texture only the first succeeds. The
    // bytes are decoded as an image of the given type; bytes that do not
    // decode leave the texture unloaded (logged). True when the texture is
    // now prepared from the data.
    bool Prepare(Ogre::Texture& texture, const Ogre::DataStreamPtr& stream, const Ogre::String& type);

    // Whether the texture holds data handed to it and not loaded yet.
    bool HasPreparedData(const Ogre::Texture& texture) const;

    // Uploads the prepared image; a texture without one loads its own file.
    void loadResource(Ogre::Resource* resource) override;

private:
    PreparedTextureLoader() = default;

    // Takes the texture's entry (false when there is none) and turns the
    // texture back into a texture of its file.
    bool Take(Ogre::Texture& texture, Ogre::Image& image);

    mutable std::mutex m_lock;
    // By texture name: names are unique among the textures.
    std::map<Ogre::String, Ogre::Image> m_images;
};

// The texture takes the stream's DDS bytes as its prepared data (see
// PreparedTextureLoader::Prepare). True when it did.
bool PrepareTextureFromStream(Ogre::Texture& texture, const Ogre::DataStreamPtr& stream);
} // namespace Varn
