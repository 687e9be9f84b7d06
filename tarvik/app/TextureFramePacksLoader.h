#pragma once
// Texture frame packs in the game's data. The packs index,
// "materials/scripts/packs.ini" of the start-up data, names for each material
// the packs whose frames it draws ("fx/explosion = explosion_a;explosion_b").
// The file system reads the index once, after mounting the start-up data,
// and binds the index's materials to a packs loader after each of its
// mounts. Loading a bound material first hands every frame of its packs to
// the frame's texture as prepared data, then loads the material as every
// material loads: the frame textures never open files of their own. Frames
// a pack does not hold (a pack missing, cut short or with no frames) load
// from their own files.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/graphics/material/MaterialLoader.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class SeekableStream;
}

namespace Tarvik
{
class TextureFramePacksLoader
{
public:
    class Loader : public Varn::MaterialLoader
    {
    public:
        // A material loader of the kind the material manager's own loader
        // is (the render system's, loads finishing on the render thread),
        // with an empty index.
        Loader();
        // Materials still bound to this loader go back to the manager's.
        ~Loader() override;

        // Binds every material of the index that exists to this loader and
        // makes the texture of frame 0 of each of its packs (left unloaded).
        // A material that does not exist yet is bound by a later call.
        void BindMaterials();

        // Both steps first hand the frames of the material's packs to their
        // textures (a pack whose frame 0 is no longer unloaded was read
        // before and is skipped), then do the material's own step.
        void Prepare(Varn::IntrusivePtr<Varn::Resource> resource) override;
        void Load(Varn::IntrusivePtr<Varn::Resource> resource) override;

        // The packs the index lists for the material (none when absent).
        Varn::Vector<Varn::UtfString> GetPacks(const Varn::UtfString& material) const;

    private:
        friend class TextureFramePacksLoader;

        void PreparePacks(const Varn::UtfString& material);
        void PreparePack(const Varn::UtfString& pack);

        Varn::PTree m_index;
    };

    // Owns the loader of the index read last. A loader that a newer index
    // replaces stays alive (its materials may still use it) until the holder
    // goes.
    class Holder
    {
    public:
        Holder();
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        Loader* Get() const { return m_loader.get(); }
        // What the file system does after each of its mounts: the loader,
        // when there is one, binds the index's materials that exist now.
        void BindMaterials() const;

    private:
        friend class TextureFramePacksLoader;

        std::unique_ptr<Loader> m_loader;
        Varn::Vector<std::unique_ptr<Loader>> m_replaced;
    };

    // A new loader whose index is the INI text of the stream (lines
    // "material = pack;pack"; a line without "=" is logged and skipped)
    // becomes the holder's.
    static void LoadIndex(Holder& holder, Varn::SeekableStream& stream);

    // Start-up: when the configuration key "txpk" (default 1) is not 0 and
    // the group holds "materials/scripts/packs.ini", logs "Using
    // TextureFramePacksLoader..." (optional log) and loads that index. True
    // when it loaded.
    static bool LoadIndexFile(Holder& holder, const Varn::UtfString& group);
};
} // namespace Tarvik
