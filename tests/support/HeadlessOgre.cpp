#include "support/HeadlessOgre.h"

#include <OgreLogManager.h>
#include <OgreRoot.h>

namespace VarnTest
{
HeadlessOgre::HeadlessOgre() : m_log(nullptr), m_root(nullptr)
{
    if (Ogre::LogManager::getSingletonPtr() == nullptr)
    {
        m_log = new Ogre::LogManager();
        m_log->createLog("headless-ogre.log", true, false, true);
    }
    m_root = new Ogre::Root("", "", "");
}

HeadlessOgre::~HeadlessOgre()
{
    delete m_root;
    delete m_log;
}

void HeadlessOgre::EndFrame()
{
    m_root->_fireFrameEnded();
}

void HeadlessOgre::LoadPlugin(const char* path)
{
    m_root->loadPlugin(path);
}
} // namespace VarnTest
