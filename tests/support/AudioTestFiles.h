#pragma once
// Audio files made by the tests: WAV files chunk by chunk (damaged ones
// too) and Ogg Vorbis clips encoded from a sine.
#include "support/LittleEndian.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace VarnTest
{
// A chunk: its id, its stated size and its body; the pad byte of an odd
// size follows unless the stated size is not the body's.
inline std::string Chunk(const std::string& id, const std::string& body)
{
    std::string out = id;
    PutU32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() % 2 == 1)
        out += '\0';
    return out;
}

inline std::string ChunkClaiming(const std::string& id, uint32_t statedSize, const std::string& body)
{
    std::string out = id;
    PutU32(out, statedSize);
    return out + body;
}

// The body of a "fmt " chunk; extension bytes follow the 16 fixed ones.
inline std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                              uint16_t bits, const std::string& extension = std::string())
{
    std::string out;
    PutU16(out, tag);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, bits);
    return out + extension;
}

// "RIFF", the size, "WAVE" and the chunks as given.
inline std::string Riff(const std::string& chunks)
{
    std::string out = "RIFF";
    PutU32(out, static_cast<uint32_t>(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

// Bytes counting up from a seed: samples whose position shows in their value.
inline std::string Ramp(size_t count, uint8_t seed = 0)
{
    std::string out(count, '\0');
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(static_cast<uint8_t>(seed + i));
    return out;
}

// A plain 16-bit PCM file holding the given sample bytes.
inline std::string PcmWav(uint16_t channels, const std::string& samples, uint32_t rate = 22050)
{
    return Riff(Chunk("fmt ", FormatBody(1, channels, rate, static_cast<uint16_t>(channels * 2), 16)) +
                Chunk("data", samples));
}

// Interleaved 16-bit samples of a sine of the given frequency and amplitude.
inline std::vector<int16_t> Sine(uint32_t channels, uint32_t rate, uint32_t frames, double hertz,
                                 double amplitude = 0.5)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double value = amplitude * std::sin(2.0 * M_PI * hertz * i / rate);
        for (uint32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

// An Ogg Vorbis stream of the samples, or an empty text when the encoder refuses.
inline std::string EncodeVorbis(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate)
{
    std::string out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), 0.6f) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_page page;
    ogg_packet packet;
    auto takePages = [&](bool flush)
    {
        while (flush ? ogg_stream_flush(&stream, &page) != 0 : ogg_stream_pageout(&stream, &page) != 0)
        {
            out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
            out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        }
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    takePages(true);

    auto drain = [&]()
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                takePages(false);
            }
        }
    };
    const size_t frames = samples.size() / channels;
    const size_t step = 1024;
    for (size_t first = 0; first < frames; first += step)
    {
        const size_t count = std::min(step, frames - first);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (size_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                buffer[c][i] = samples[(first + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    takePages(true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
} // namespace VarnTest
