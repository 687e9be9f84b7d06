// The Ogg Vorbis reader on arbitrary bytes, through the engine stream the
// decoder reads with its callbacks: opened, decoded (up to a bound), sought
// to a position the input picks and read there. Music files come with the
// data and with downloaded scenarios: none of this may crash, hang or fail a
// check.
#include "FuzzSupport.h"
#include "varn/sound/AudioFileOgg.h"

#include <algorithm>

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
    Varn::AudioFileOgg file(stream, nullptr);
    const int32_t claimed = file.GetSize();
    VarnFuzz::Require(claimed >= 0);
    VarnFuzz::Require(file.IsValid() || claimed == 0);
    if (file.IsValid())
    {
        const Varn::AudioFormat format = file.GetFormat();
        VarnFuzz::Require(format.channels >= 1 && format.channels <= Varn::AUDIO_MAX_CHANNELS);
        VarnFuzz::Require(format.bitsPerSample == 16);
    }
    file.GetDuration();

    // A tiny file can claim hours of sound: decoding stops after 1 MB.
    static uint8_t decoded[1 << 20];
    int32_t total = 0;
    for (;;)
    {
        const int32_t room = static_cast<int32_t>(sizeof(decoded)) - total;
        if (room <= 0)
            break;
        const int32_t read = file.Read(decoded + total, std::min(room, 65536));
        VarnFuzz::Require(read >= 0 && read <= std::min(room, 65536));
        if (read == 0)
            break;
        total += read;
    }
    file.IsEof();

    const int32_t offset =
        size > 0 && claimed > 0 ? static_cast<int32_t>((data[size - 1] * 7919u) % claimed) : 0;
    file.Seek(offset, 0);
    file.Tell();
    const int32_t read = file.Read(decoded, 4096);
    VarnFuzz::Require(read >= 0 && read <= 4096);
    return 0;
}
