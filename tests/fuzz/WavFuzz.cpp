// The WAV reader on arbitrary bytes: the header is parsed, the samples read
// whole and again from a position the input picks. WAV files come with the
// data and with downloaded scenarios: none of this may crash, fail a check,
// or claim more samples than the input holds (the audio cache allocates
// what the reader claims).
#include "FuzzSupport.h"
#include "varn/sound/AudioBuffer.h"
#include "varn/sound/AudioFileWav.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
    if (!VarnFuzz::Fill(*stream, data, size))
        return 0;
    Varn::AudioFileWav file(stream, nullptr);
    const int32_t claimed = file.GetSize();
    VarnFuzz::Require(claimed >= 0 && static_cast<size_t>(claimed) <= size);
    VarnFuzz::Require(file.IsValid() || claimed == 0);
    if (file.IsValid())
    {
        const Varn::AudioFormat format = file.GetFormat();
        VarnFuzz::Require(format.channels >= 1 && format.channels <= Varn::AUDIO_MAX_CHANNELS);
        VarnFuzz::Require(format.bitsPerSample == 8 || format.bitsPerSample == 16);
    }
    file.GetDuration();

    // As the cache reads a whole file into one buffer.
    file.Seek(0, 0);
    Varn::AudioBuffer whole(file.GetFormat(), static_cast<uint32_t>(claimed));
    whole.Fill(file);
    VarnFuzz::Require(whole.GetSize() <= static_cast<uint32_t>(claimed));
    VarnFuzz::Require(!file.IsValid() || whole.GetSize() == static_cast<uint32_t>(claimed));

    // As the loader reads one range of a stream.
    const int32_t offset = size > 0 ? static_cast<int32_t>(data[0]) * 3 - 100 : 0;
    file.Seek(offset, 0);
    file.Tell();
    uint8_t chunk[512];
    const int32_t read = file.Read(chunk, sizeof(chunk));
    VarnFuzz::Require(read >= 0 && read <= static_cast<int32_t>(sizeof(chunk)));
    return 0;
}
