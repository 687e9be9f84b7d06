#pragma once
// An Ogre root with no render system, for tests of code that needs the root
// (frame listeners, resource groups, data streams) but draws nothing. The
// log goes nowhere but Ogre's listeners: tests write no ogre.log. A log
// manager that already exists (the application's log redirection keeps one
// for the whole process) is used as it is and outlives the root.
// The root's own header stays out of here: a test that calls the root
// includes <OgreRoot.h> itself.
namespace Ogre
{
class LogManager;
class Root;
} // namespace Ogre

namespace VarnTest
{
class HeadlessOgre
{
public:
    HeadlessOgre();
    ~HeadlessOgre();
    HeadlessOgre(const HeadlessOgre&) = delete;
    HeadlessOgre& operator=(const HeadlessOgre&) = delete;

    Ogre::Root& GetRoot() { return *m_root; }
    // Fires the frame-ended callbacks of every frame listener, as a rendered
    // frame would, on the calling thread.
    void EndFrame();
    // Loads the plugin (a codec, say) from the library at path.
    void LoadPlugin(const char* path);

private:
    Ogre::LogManager* m_log;
    Ogre::Root* m_root;
};
} // namespace VarnTest
