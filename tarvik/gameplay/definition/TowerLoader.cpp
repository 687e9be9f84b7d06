// The "*.tower" script loader: each file the resource groups hand it is read
// into the tower database.
#include "tarvik/gameplay/definition/TowerDb.h"

#include "varn/ogre/OgreDataStream.h"

namespace Tarvik
{
void TowerLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String&)
{
    TowerDb* db = TowerDb::GetInstance();
    if (db == nullptr || !stream)
        return;
    Varn::OgreDataStream data(stream);
    db->ReadTowerFile(data);
}
} // namespace Tarvik
