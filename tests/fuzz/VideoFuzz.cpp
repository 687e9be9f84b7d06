// Ogg Theora video files on arbitrary bytes: the file is read whole into
// memory, as the game preloads its videos, its headers parsed and its frames
// decoded until the file ends; then the clip starts over and decodes again.
// Videos come with the data and with downloaded scenarios: none of this may
// crash, hang, fail a check or leak.
#include "FuzzOgre.h"
#include "varn/ogre/video/Theora/TheoraVideoClip_Theora.h"
#include "varn/ogre/video/TheoraFrameQueue.h"

#include <memory>
#include <string>

namespace
{
const char* const CLIP_NAME = "clip.ogv";
std::string g_path;

// Decodes until the clip has nothing more to do, taking each ready frame off
// the queue as the render thread would. Bounded: a damaged file must not
// make the decoder spin.
void DecodeAll(TheoraVideoClip_Theora& clip)
{
    TheoraFrameQueue* queue = clip.GetFrameQueue();
    VarnFuzz::Require(queue != nullptr);
    for (int32_t step = 0; step < 500; ++step)
    {
        const bool progressed = clip.DecodeNextFrame();
        while (queue->GetFirstAvailableFrame() != nullptr)
            queue->Pop(1);
        if (!progressed)
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_path = VarnFuzz::StartOgre("videofuzz", {CLIP_NAME}) + "/" + CLIP_NAME;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!VarnFuzz::WriteFile(g_path, data, size))
        std::abort();
    // Read from memory always; odd sizes also through the file stream.
    for (const bool preload : {true, false})
    {
        if (!preload && size % 2 == 0)
            continue;
        std::unique_ptr<TheoraVideoClip_Theora> clip(
            new TheoraVideoClip_Theora(CLIP_NAME, TH_RGBX, 4, false, preload));
        clip->Load();
        if (clip->HasLoadFailed())
        {
            VarnFuzz::Require(clip->IsDone());
            continue;
        }
        VarnFuzz::Require(clip->GetWidth() > 0 && clip->GetHeight() > 0);
        DecodeAll(*clip);
        clip->Restart();
        DecodeAll(*clip);
    }
    return 0;
}
