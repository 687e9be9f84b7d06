#pragma once
// An Ogre root with no render system, for tests of code that needs the root
// (frame listeners, resource groups, data streams) but draws nothing. The
// log goes nowhere but Ogre's listeners: tests write no ogre.log. A log
// manager that already exists (the application's log redirection keeps one
// for the whole process) is used as it is and outlives the root.
#include <OgreLogManager.h>
#include <OgreRoot.h>

namespace VarnTest
{
class HeadlessOgre
{
public:
    HeadlessOgre() : m_log(nullptr), m_root(nullptr)
    {
        if (Ogre::LogManager::getSingletonPtr() == nullptr)
        {
            m_log = new Ogre::LogManager();
            m_log->createLog("headless-ogre.log", true, false, true);
        }
        m_root = new Ogre::Root("", "", "");
    }
    ~HeadlessOgre()
    {
        delete m_root;
        delete m_log;
    }
    HeadlessOgre(const HeadlessOgre&) = delete;
    HeadlessOgre& operator=(const HeadlessOgre&) = delete;

    Ogre::Root& GetRoot() { return *m_root; }
    // Fires the frame-ended callbacks of every frame listener, as a rendered
    // frame would, on the calling thread.
    void EndFrame() { m_root->_fireFrameEnded(); }

private:
    Ogre::LogManager* m_log;
    Ogre::Root* m_root;
};
} // namespace VarnTest
