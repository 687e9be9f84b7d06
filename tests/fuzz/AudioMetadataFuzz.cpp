// The audio metadata precache file on arbitrary text: read as KVP, imported
// into the loader's cache, each record looked up by its path and written
// back. The file comes with the data: none of this may crash or fail a check.
#include "FuzzSupport.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/sound/AudioLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(stream);

    // No file system: only what the import cached can be found.
    Varn::AudioLoader loader(nullptr, false);
    loader.ImportMetadata(tree);
    for (const Varn::PTree::Child& entry : tree)
    {
        Varn::AudioFormat format;
        uint32_t bytes = 0;
        Varn::IntrusivePtr<Varn::AudioFileMetadata> record =
            loader.GetMetadata(entry.second.GetValue("filepath", "invalid"), format, bytes);
        if (!record)
        {
            VarnFuzz::Require(bytes == 0);
            continue;
        }
        Varn::WavFileMetadata* wav = record->AsWav();
        VarnFuzz::Require(wav != nullptr && wav->IsPlayable());
        VarnFuzz::Require(wav->duration >= 0.0f);
        Varn::PTree written;
        wav->Write(written);
        Varn::WavFileMetadata back;
        back.Read(written);
        VarnFuzz::Require(back.format == wav->format && back.audioEnd == wav->audioEnd);
    }
    return 0;
}
