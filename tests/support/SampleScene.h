#pragma once
// The sample scene of the game data: the lit cube of data/data/models on a lit
// ground plane, one point light, seen from a fixed camera. Display tests and
// the frame-rate tool render it through the engine's Ogre bring-up.
#include <string>

namespace Ogre
{
class RenderWindow;
class Root;
class SceneManager;
} // namespace Ogre

namespace VarnTest
{
class SampleScene
{
public:
    // The background the viewport is cleared to, in 0..255 RGB.
    static constexpr int BACKGROUND_RED = 26;
    static constexpr int BACKGROUND_GREEN = 36;
    static constexpr int BACKGROUND_BLUE = 56;

    SampleScene() = default;
    ~SampleScene();
    SampleScene(const SampleScene&) = delete;
    SampleScene& operator=(const SampleScene&) = delete;

    // Mounts dataDir's models and materials in the group "Sample", loads
    // them and builds the scene in a viewport covering the window. False,
    // with the reason in error, when a resource is missing or refused.
    bool Create(Ogre::Root& root, Ogre::RenderWindow& window, const std::string& dataDir, std::string& error);
    // Releases every resource pointer, the viewport and the scene manager;
    // to run before the root is deleted.
    void Destroy();

    // Turns the cube about its vertical axis (radians).
    void Spin(float radians);

private:
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    bool m_groupCreated = false;
};
} // namespace VarnTest

namespace VarnTest
{
// Writes the window's current back buffer as an 8-bit RGB PNG file (zlib
// does the compression). False when the file cannot be written.
bool SaveWindowPng(Ogre::RenderWindow& window, const std::string& path);
} // namespace VarnTest
