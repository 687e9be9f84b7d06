#pragma once
// Routed messages between the game's sound server (the logic's side) and
// the sound client, which drives the music player.
#include "varn/cms/Message.h"

namespace Tarvik
{
// The music is to pause.
class MusicPauseMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MusicPauseMsg")
};
} // namespace Tarvik
