// Arbitrary bytes as the preview picture of a workshop item, through the
// header check and Ogre's image codecs as the custom scenarios decode it. A
// picture that decodes is within the size caps and has the size its header
// promised.
#include "FuzzSupport.h"
#include "tarvik/menu/WorkshopPreview.h"

#include <OgreImage.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>

namespace
{
void StartCodecs()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("workshop_preview.log", true, false, true);
    Ogre::Root* root = new Ogre::Root("", "", "");
    root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartCodecs();
    Tarvik::WorkshopPreview::Header header;
    const bool known = Tarvik::WorkshopPreview::ReadHeader(data, size, header);
    Ogre::Image image;
    Varn::UtfString reason;
    if (Tarvik::WorkshopPreview::Decode(data, size, image, reason))
    {
        VarnFuzz::Require(known && size <= Tarvik::WorkshopPreview::MAX_BYTES);
        VarnFuzz::Require(image.getWidth() == header.width && image.getHeight() == header.height);
        VarnFuzz::Require(header.width <= Tarvik::WorkshopPreview::MAX_SIDE &&
                          header.height <= Tarvik::WorkshopPreview::MAX_SIDE);
        VarnFuzz::Require(image.getData() != nullptr && image.getSize() > 0);
    }
    else
        VarnFuzz::Require(!reason.empty());
    return 0;
}
