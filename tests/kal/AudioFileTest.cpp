// labels: unit
// Audio files: the WAV reader on sound and damaged headers, Ogg Vorbis clips
// encoded here, the metadata records and their precache entries, memory streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/AudioTestFiles.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/sound/AudioFileOgg.h"
#include "varn/sound/AudioFileWav.h"
#include "varn/sound/AudioLoader.h"
#include "varn/sound/RamStream.h"

#include "support/RecordingAudio.h"

namespace
{
using VarnTest::Chunk;
using VarnTest::ChunkClaiming;
using VarnTest::FormatBody;
using VarnTest::Ramp;
using VarnTest::Riff;

Varn::IntrusivePtr<Varn::SeekableStream> StreamOf(const std::string& bytes)
{
    Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

std::string ReadAll(Varn::AudioFile& file)
{
    std::string out;
    char chunk[1000];
    for (;;)
    {
        const int32_t n = file.Read(chunk, sizeof(chunk));
        if (n <= 0)
            return out;
        out.append(chunk, static_cast<size_t>(n));
    }
}

struct WavCase
{
    const char* name;
    std::string bytes;
    bool valid;
    // For a valid file: the samples it gives, the first sample's position and its depth.
    std::string samples;
    uint32_t audioOffset;
    uint8_t bits;
    // A line the parse logs.
    const char* logged;
};

std::vector<WavCase> WavCases()
{
    const std::string fmt16 = Chunk("fmt ", FormatBody(1, 1, 22050, 2, 16));
    const std::string list = Chunk("LIST", "INFOabcd");
    const std::string oddList = Chunk("LIST", "odd");
    const std::string extensible =
        Chunk("fmt ", FormatBody(0xFFFE, 2, 44100, 4, 16, std::string(24, '\x01')));
    return {
        {"plain", Riff(fmt16 + Chunk("data", Ramp(40))), true, Ramp(40), 44, 16, nullptr},
        {"list before data", Riff(fmt16 + list + Chunk("data", Ramp(20))), true, Ramp(20), 44 + 16, 16,
         nullptr},
        // "odd" with its pad byte: 8 + 3 + 1.
        {"odd list", Riff(fmt16 + oddList + Chunk("data", Ramp(20))), true, Ramp(20), 44 + 12, 16, nullptr},
        // Two whole blocks of four bytes out of ten.
        {"block align 4, data 10",
         Riff(Chunk("fmt ", FormatBody(1, 2, 22050, 4, 16)) + Chunk("data", Ramp(10))), true, Ramp(8), 44, 16,
         nullptr},
        {"fmt not first", Riff(list + fmt16 + Chunk("data", Ramp(20))), false, "", 0, 0, "Invalid format!!"},
        {"tag 3", Riff(Chunk("fmt ", FormatBody(3, 1, 22050, 4, 32)) + Chunk("data", Ramp(20))), false, "", 0,
         0, "Compressed WAV NOT supported!!"},
        {"extensible 16-bit", Riff(extensible + Chunk("data", Ramp(16))), true, Ramp(16), 12 + 48 + 8, 16,
         nullptr},
        {"24-bit", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 3, 24)) + Chunk("data", Ramp(30))), false, "",
         0, 0, "WAVE load fail!"},
        {"block align 0", Riff(Chunk("fmt ", FormatBody(1, 1, 22050, 0, 16)) + Chunk("data", Ramp(20))),
         false, "", 0, 0, "Invalid format!!"},
        {"no channels", Riff(Chunk("fmt ", FormatBody(1, 0, 22050, 2, 16)) + Chunk("data", Ramp(20))), false,
         "", 0, 0, "Invalid format!!"},
        {"rate 0", Riff(Chunk("fmt ", FormatBody(1, 1, 0, 2, 16)) + Chunk("data", Ramp(20))), false, "", 0, 0,
         "Invalid format!!"},
        {"nine channels", Riff(Chunk("fmt ", FormatBody(1, 9, 22050, 18, 16)) + Chunk("data", Ramp(36))),
         false, "", 0, 0, "Invalid format!!"},
        {"under 36 bytes", Riff(fmt16).substr(0, 35), false, "", 0, 0, "Audio file is not valid"},
        {"not RIFF", "RIFX" + Riff(fmt16 + Chunk("data", Ramp(4))).substr(4), false, "", 0, 0,
         "Not a valid RIFF file!!"},
        {"not WAVE", Riff(fmt16).replace(8, 4, "AVI "), false, "", 0, 0, "Not a valid WAVE file!!"},
        {"8-bit", Riff(Chunk("fmt ", FormatBody(1, 1, 11025, 1, 8)) + Chunk("data", Ramp(7))), true, Ramp(7),
         44, 8, nullptr},
        // The data chunk claims 1000 bytes; 10 are there.
        {"data past the end", Riff(fmt16 + ChunkClaiming("data", 1000, Ramp(10))), true, Ramp(10), 44, 16,
         nullptr},
        {"no data chunk", Riff(fmt16 + list), false, "", 0, 0, "Audio file is not valid"},
        // A chunk stating more than the file holds before any data.
        {"chunk past the end", Riff(fmt16 + ChunkClaiming("LIST", 0x7FFFFFF0, "xy")), false, "", 0, 0,
         "Audio file is not valid"},
        // Samples are followed by another chunk, which is never read as sound.
        {"chunk after data", Riff(fmt16 + Chunk("data", Ramp(12)) + list), true, Ramp(12), 44, 16, nullptr},
    };
}

TEST(AudioFileWav, HeadersFromSoundToDamaged)
{
    for (const WavCase& c : WavCases())
    {
        SCOPED_TRACE(c.name);
        const std::string before = VarnTest::LogText();
        Varn::AudioFileWav file(StreamOf(c.bytes), nullptr);
        const std::string log = VarnTest::LogSince(before);
        ASSERT_EQ(c.valid, file.IsValid()) << log;
        if (c.logged != nullptr)
        {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        }
        if (!c.valid)
        {
            EXPECT_NE(std::string::npos, log.find("Audio file is not valid")) << log;
            EXPECT_EQ(0, file.GetSize());
            char scratch[8];
            EXPECT_EQ(0, file.Read(scratch, sizeof(scratch)));
            EXPECT_EQ(0.0f, file.GetDuration());
            continue;
        }
        EXPECT_TRUE(log.empty()) << log;
        Varn::IntrusivePtr<Varn::AudioFileMetadata> metadata = file.GetMetadata();
        Varn::WavFileMetadata* wav = metadata->AsWav();
        ASSERT_NE(nullptr, wav);
        EXPECT_EQ(c.audioOffset, wav->audioOffset);
        EXPECT_EQ(static_cast<int32_t>(c.samples.size()), file.GetSize());
        EXPECT_LE(static_cast<size_t>(file.GetSize()), c.bytes.size());
        EXPECT_EQ(c.bits, file.GetFormat().bitsPerSample);
        EXPECT_EQ(Varn::AUDIO_DATA_PCM, file.GetFormat().dataType);
        file.Seek(0, 0);
        EXPECT_EQ(0, file.Tell());
        EXPECT_EQ(c.samples, ReadAll(file));
        EXPECT_TRUE(file.IsEof());
    }
}

TEST(AudioFileWav, FormatSizeDurationAndPositions)
{
    // One second of stereo 16-bit at 8000 Hz.
    const std::string bytes = VarnTest::PcmWav(2, Ramp(32000), 8000);
    Varn::AudioFileWav file(StreamOf(bytes), nullptr);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(2, file.GetFormat().channels);
    EXPECT_EQ(8000u, file.GetFormat().sampleRate);
    EXPECT_FLOAT_EQ(1.0f, file.GetDuration());
    EXPECT_EQ(32000u, file.GetMetadata()->size);

    file.Seek(100, 0);
    EXPECT_EQ(100, file.Tell());
    char four[4];
    ASSERT_EQ(4, file.Read(four, 4));
    EXPECT_EQ(Ramp(32000).substr(100, 4), std::string(four, 4));
    // Before the first sample the position reads as 0.
    file.Seek(-10, 0);
    EXPECT_EQ(0, file.Tell());
}

TEST(AudioFileWav, SharedRecordIsUsedWithoutReadingTheHeader)
{
    // The header is garbage, but the record says where the samples lie.
    std::string bytes = std::string(44, 'x') + Ramp(20);
    Varn::IntrusivePtr<Varn::WavFileMetadata> record(new Varn::WavFileMetadata());
    record->format = VarnTest::Pcm16(1);
    record->audioOffset = 44;
    // Longer than the file: reading stops where the file does.
    record->audioEnd = 44 + 40;
    Varn::AudioFileWav file(StreamOf(bytes), record);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(record.get(), file.GetMetadata().get());
    EXPECT_EQ(20, file.GetSize());
    file.Seek(0, 0);
    EXPECT_EQ(Ramp(20), ReadAll(file));
}

struct OggClip
{
    uint32_t channels;
    uint32_t rate;
    uint32_t frames;
};

TEST(AudioFileOgg, EncodedClipsGiveTheirFormatSizeDurationAndSound)
{
    for (const OggClip& clip : {OggClip{1, 22050, 4410}, OggClip{2, 44100, 8820}})
    {
        SCOPED_TRACE(clip.channels);
        const std::vector<int16_t> input = VarnTest::Sine(clip.channels, clip.rate, clip.frames, 440.0);
        const std::string bytes = VarnTest::EncodeVorbis(input, clip.channels, clip.rate);
        ASSERT_FALSE(bytes.empty());
        Varn::AudioFileOgg file(StreamOf(bytes), nullptr);
        ASSERT_TRUE(file.IsValid());
        EXPECT_EQ(clip.channels, file.GetFormat().channels);
        EXPECT_EQ(clip.rate, file.GetFormat().sampleRate);
        EXPECT_EQ(16, file.GetFormat().bitsPerSample);
        EXPECT_EQ(static_cast<int32_t>(input.size() * 2), file.GetSize());
        EXPECT_NEAR(0.2, file.GetDuration(), 1e-4);

        const std::string decoded = ReadAll(file);
        ASSERT_EQ(input.size() * 2, decoded.size());
        EXPECT_TRUE(file.IsEof());
        // Lossy, but close: the error is small against the signal.
        double error = 0.0;
        double signal = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            int16_t sample;
            std::memcpy(&sample, decoded.data() + 2 * i, 2);
            error += std::pow(static_cast<double>(sample) - input[i], 2.0);
            signal += std::pow(static_cast<double>(input[i]), 2.0);
        }
        EXPECT_LT(std::sqrt(error / signal), 0.05);

        // Back to a frame in the middle: the same bytes again.
        const int32_t middle = static_cast<int32_t>(clip.frames / 2 * clip.channels * 2);
        file.Seek(middle, 0);
        EXPECT_EQ(middle, file.Tell());
        char sample[64];
        ASSERT_EQ(64, file.Read(sample, sizeof(sample)));
        EXPECT_EQ(decoded.substr(static_cast<size_t>(middle), 64), std::string(sample, 64));
    }
}

TEST(AudioFileOgg, StreamsTheDecoderRefusesAreInvalid)
{
    const std::string clip = VarnTest::EncodeVorbis(VarnTest::Sine(1, 22050, 2205, 300.0), 1, 22050);
    for (const std::string& bytes :
         {std::string(), Ramp(5000), clip.substr(0, 40), std::string("OggS") + Ramp(300)})
    {
        const std::string before = VarnTest::LogText();
        Varn::AudioFileOgg file(StreamOf(bytes), nullptr);
        EXPECT_FALSE(file.IsValid());
        EXPECT_EQ(0, file.GetSize());
        char scratch[16];
        EXPECT_EQ(0, file.Read(scratch, sizeof(scratch)));
        EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Audio file is not valid"));
    }
}

// A page damaged in the middle of a clip loses its own frames only: reads go
// on after it, at any read size, and the clip's end is read whole.
TEST(AudioFileOgg, ADamagedPageLosesItsFramesAndReadingGoesOnPastIt)
{
    const std::string clip = VarnTest::EncodeVorbis(VarnTest::Sine(2, 44100, 441000, 440.0), 2, 44100);
    ASSERT_FALSE(clip.empty());
    std::string whole;
    {
        Varn::AudioFileOgg file(StreamOf(clip), nullptr);
        ASSERT_TRUE(file.IsValid());
        whole = ReadAll(file);
    }
    // Flip bytes inside the middle page (the headers' pages come first).
    std::vector<size_t> pages;
    for (size_t at = clip.find("OggS"); at != std::string::npos; at = clip.find("OggS", at + 4))
        pages.push_back(at);
    ASSERT_GE(pages.size(), 6u);
    const size_t page = pages[pages.size() / 2];
    std::string damaged = clip;
    for (size_t i = page + 40; i < page + 60; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);

    for (const int32_t readSize : {64, 4000, 1 << 20})
    {
        SCOPED_TRACE(readSize);
        Varn::AudioFileOgg file(StreamOf(damaged), nullptr);
        ASSERT_TRUE(file.IsValid());
        std::string decoded;
        std::vector<char> chunk(static_cast<size_t>(readSize));
        int32_t n;
        while ((n = file.Read(chunk.data(), readSize)) > 0)
            decoded.append(chunk.data(), static_cast<size_t>(n));
        EXPECT_TRUE(file.IsEof());
        // Some frames are gone, most are not; the clip's last second is whole.
        EXPECT_LT(decoded.size(), whole.size());
        EXPECT_GT(decoded.size(), whole.size() * 3 / 4);
        const size_t tail = 44100 * 4;
        ASSERT_GE(decoded.size(), tail);
        EXPECT_TRUE(decoded.compare(decoded.size() - tail, tail, whole, whole.size() - tail, tail) == 0);
    }
}

TEST(WavFileMetadata, WriteThenReadGivesTheSameRecord)
{
    Varn::WavFileMetadata record;
    record.format = VarnTest::Pcm16(2, 44100);
    record.fileFormat = 1;
    record.audioOffset = 44;
    record.audioEnd = 44 + 17640;
    record.header.blockAlign = 4;
    record.size = 17640;
    Varn::PTree tree;
    record.Write(tree);
    EXPECT_EQ("44", tree.GetValue("audioOffset", ""));
    EXPECT_EQ("16", tree.GetValue("bitdepth", ""));

    Varn::WavFileMetadata back;
    back.Read(tree);
    EXPECT_EQ(record.format, back.format);
    EXPECT_EQ(record.size, back.size);
    EXPECT_EQ(record.audioOffset, back.audioOffset);
    EXPECT_EQ(record.audioEnd, back.audioEnd);
    EXPECT_EQ(4, back.header.blockAlign);
    EXPECT_FLOAT_EQ(0.1f, back.duration);

    // Zero offsets and block align are left out.
    Varn::WavFileMetadata bare;
    Varn::PTree bareTree;
    bare.Write(bareTree);
    EXPECT_FALSE(bareTree.HasChild("audioOffset"));
    EXPECT_FALSE(bareTree.HasChild("audioEnd"));
    EXPECT_FALSE(bareTree.HasChild("blockAlign"));
    EXPECT_TRUE(bareTree.HasChild("size"));
}

TEST(WavFileMetadata, SizeFromTheEntryOrFromTheSampleRange)
{
    struct Case
    {
        const char* entry;
        uint32_t size;
    };
    for (const Case& c : {Case{"size 500\naudioEnd 900\n", 500}, Case{"audioEnd 900\n", 900},
                          Case{"audioOffset 100\naudioEnd 900\n", 800}})
    {
        SCOPED_TRACE(c.entry);
        Varn::PTree tree;
        Varn::MemoryStream text;
        text.Write(c.entry, static_cast<int32_t>(std::strlen(c.entry)));
        text.Seek(0, 0);
        Varn::PTreeReaderKvp(tree).Read(text);
        Varn::WavFileMetadata record;
        record.Read(tree);
        EXPECT_EQ(c.size, record.size);
        // No layout in the entry: no duration, and no division by zero.
        EXPECT_EQ(0.0f, record.duration);
    }
}

TEST(AudioLoaderMetadata, PrecacheEntriesByType)
{
    Varn::IntrusivePtr<VarnTest::MemoryFileSystem> files(new VarnTest::MemoryFileSystem());
    Varn::AudioLoader loader(files, false);
    const char* text = "1\n{\nfilepath sound/a.wav\nsize 800\nbitdepth 16\nchannels 2\nfrequency 22050\n"
                       "datatype 1\naudioOffset 44\naudioEnd 844\nblockAlign 4\n}\n"
                       "0\n{\nfilepath music/b.ogg\nsize 1000\nbitdepth 16\nchannels 2\nfrequency 44100\n}\n"
                       "4\n{\nfilepath sound/c.xyz\n}\n"
                       "1\n{\nfilepath sound/bad.wav\nbitdepth 24\nchannels 2\nfrequency 22050\n}\n";
    Varn::PTree tree;
    Varn::MemoryStream stream;
    stream.Write(text, static_cast<int32_t>(std::strlen(text)));
    stream.Seek(0, 0);
    Varn::PTreeReaderKvp(tree).Read(stream);

    const std::string before = VarnTest::LogText();
    loader.ImportMetadata(tree);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("syntax error: audio metadata type 4")) << log;
    EXPECT_NE(std::string::npos, log.find("sound/bad.wav")) << log;

    // The WAV record is known without the file; the others are not.
    Varn::AudioFormat format;
    uint32_t size = 0;
    Varn::IntrusivePtr<Varn::AudioFileMetadata> a = loader.GetMetadata("sound/a.wav", format, size);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(800u, size);
    EXPECT_EQ(2, format.channels);
    EXPECT_EQ(0, files->Opens());
    EXPECT_EQ(nullptr, loader.GetMetadata("music/b.ogg", format, size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, loader.GetMetadata("sound/bad.wav", format, size));
}

TEST(RamStream, ReadsAndSeeksWithinItsCopy)
{
    Varn::IntrusivePtr<Varn::SeekableStream> source = StreamOf(Ramp(10));
    source->Seek(5, 0);
    Varn::RamStream stream(*source);
    EXPECT_EQ(10, stream.GetSize());
    char out[16];
    ASSERT_EQ(10, stream.Read(out, sizeof(out)));
    EXPECT_EQ(Ramp(10), std::string(out, 10));
    EXPECT_EQ(0, stream.Read(out, 1));
    EXPECT_EQ(10, stream.Seek(50, 1));
    EXPECT_EQ(7, stream.Seek(-3, 2));
    EXPECT_EQ(0, stream.Seek(-3, 0));
    EXPECT_EQ(0, stream.Seek(4, 9));
    EXPECT_EQ(0, stream.Write(out, 4));
}
} // namespace
