#pragma once
// While a new mission loads, the level's own files name their meshes and
// observer scripts under "maps/"; a map that lives in a content-version
// folder ("maps_2/" ...) keeps them there. The redirect rewrites such values
// as they are read, for the render and physics meshes and the observers'
// scripts, and puts the previous readers back when it goes.
#include "varn/UtfString.h"
#include "varn/serialization/TypeDesc.h"

namespace Tarvik
{
class MapPathRedirect
{
public:
    // folder: the chosen maps folder ("maps/" or "maps_N/"). Only one
    // redirect is open at a time (loads run one after another on the server's
    // thread); a second one while the first is open changes nothing.
    explicit MapPathRedirect(const Varn::UtfString& folder);
    ~MapPathRedirect();
    MapPathRedirect(const MapPathRedirect&) = delete;
    MapPathRedirect& operator=(const MapPathRedirect&) = delete;

    // A value beginning with "maps/" with those five characters replaced by
    // the folder; any other value as it stands.
    static Varn::UtfString Rewrite(const Varn::UtfString& value, const Varn::UtfString& folder);

private:
    struct Replaced
    {
        Varn::FieldDesc* field = nullptr;
        Varn::FieldSerializeFunction previous = nullptr;
    };
    Replaced m_replaced[4];
    bool m_open = false;
};
} // namespace Tarvik
