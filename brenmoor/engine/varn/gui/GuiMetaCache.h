#pragma once
// Texture sizes of GUI materials by material name: read in advance from
// "materials/scripts/gui_metadata.ini" (lines "name=<width>x<height>"), and
// otherwise taken from the material once it has loaded, and remembered.
// Items on any scene's thread ask; lookups and stores share one lock, so no
// reader sees a half-finished insertion.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/UnorderedMap.h"
#include "varn/math/Vector.h"

#include <mutex>

namespace Varn
{
class SeekableStream;

class GuiMetaCache
{
public:
    GuiMetaCache();

    // Reads the cache file. Entries whose value is not two numbers joined by
    // "x" (runs of x count as one) are skipped; a part that is no number
    // reads as 0; a later entry for a name replaces an earlier one.
    void Load(SeekableStream& stream);

    // The cached size; false with size untouched when the name is not cached.
    bool Find(IdString material, Math::Vector2<float>& size) const;
    // The cached size, or the size of the loaded material (then cached). A
    // material that is unknown, not loaded yet or whose texture failed logs
    // "ERROR while loading material: " (optional log) and gives false; its
    // load is requested, so a later call can succeed.
    bool GetSize(IdString material, Math::Vector2<float>& size);
    // False at once for an empty name.
    bool GetSize(const UtfString& material, Math::Vector2<float>& size);
    void Set(IdString material, const Math::Vector2<float>& size);

private:
    UnorderedMap<uint32_t, Math::Vector2<float>> m_sizes;
    mutable std::mutex m_lock;
};

// Start-up: when the configuration key "gui_metadata" (default 1) is not 0
// and a resource "materials/scripts/gui_metadata.ini" exists (in the given
// resource group only; in any group when none is given), logs "Using GUI
// metadata cache..." (optional log) and loads it. True when it loaded.
bool LoadGuiMetadataFile(GuiMetaCache& cache, const UtfString& group = UtfString());
} // namespace Varn
