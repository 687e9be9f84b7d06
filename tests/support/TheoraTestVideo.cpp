#include "support/TheoraTestVideo.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace VarnTest
{
namespace
{
class OggWriter
{
public:
    explicit OggWriter(const std::string& path, const char* mode = "wb")
        : m_file(std::fopen(path.c_str(), mode)), m_ok(m_file != nullptr)
    {
    }
    ~OggWriter()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    OggWriter(const OggWriter&) = delete;
    OggWriter& operator=(const OggWriter&) = delete;

    void WritePage(const ogg_page& page)
    {
        if (m_file == nullptr)
            return;
        m_ok = m_ok && std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), m_file) ==
                           static_cast<size_t>(page.header_len);
        m_ok = m_ok && std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), m_file) ==
                           static_cast<size_t>(page.body_len);
    }
    // Writes every page the stream has complete; with flush also the partial one.
    void Drain(ogg_stream_state& stream, bool flush)
    {
        ogg_page page;
        while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0)
            WritePage(page);
    }
    bool Close()
    {
        if (m_file == nullptr)
            return false;
        m_ok = std::fclose(m_file) == 0 && m_ok;
        m_file = nullptr;
        return m_ok;
    }

private:
    std::FILE* m_file;
    bool m_ok;
};
} // namespace

bool WriteTheoraVideo(const std::string& path, const TheoraTestVideoFormat& format,
                      const TheoraFramePainter& painter)
{
    if (format.width <= 0 || format.height <= 0 || format.width % 16 != 0 || format.height % 16 != 0)
        return false;
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>(format.width);
    info.frame_height = static_cast<ogg_uint32_t>(format.height);
    info.pic_width = info.frame_width;
    info.pic_height = info.frame_height;
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = static_cast<ogg_uint32_t>(format.fpsNumerator);
    info.fps_denominator = static_cast<ogg_uint32_t>(format.fpsDenominator);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = format.quality;
    info.keyframe_granule_shift = 6;

    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (encoder == nullptr)
        return false;

    th_comment comment;
    th_comment_init(&comment);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7e57);
    OggWriter writer(path);

    // The identification header alone on the first page, as Ogg requires of
    // a stream's beginning; the other two headers on the pages after it.
    ogg_packet packet;
    bool ok = th_encode_flushheader(encoder, &comment, &packet) > 0;
    if (ok)
    {
        ogg_stream_packetin(&stream, &packet);
        writer.Drain(stream, true);
        int result = 0;
        while ((result = th_encode_flushheader(encoder, &comment, &packet)) > 0)
            ogg_stream_packetin(&stream, &packet);
        ok = result == 0;
        writer.Drain(stream, true);
    }

    const int32_t chromaWidth = format.width / 2;
    const int32_t chromaHeight = format.height / 2;
    std::vector<uint8_t> y(static_cast<size_t>(format.width * format.height));
    std::vector<uint8_t> cb(static_cast<size_t>(chromaWidth * chromaHeight));
    std::vector<uint8_t> cr(cb.size());
    for (int32_t frame = 0; ok && frame < format.frameCount; ++frame)
    {
        painter(frame, TheoraTestPlanes{y.data(), cb.data(), cr.data(), format.width, chromaWidth, format.width,
                                        format.height});
        th_ycbcr_buffer buffer;
        buffer[0] = {format.width, format.height, format.width, y.data()};
        buffer[1] = {chromaWidth, chromaHeight, chromaWidth, cb.data()};
        buffer[2] = {chromaWidth, chromaHeight, chromaWidth, cr.data()};
        ok = th_encode_ycbcr_in(encoder, buffer) == 0;
        const int last = frame + 1 == format.frameCount ? 1 : 0;
        int result = 0;
        while (ok && (result = th_encode_packetout(encoder, last, &packet)) > 0)
        {
            ogg_stream_packetin(&stream, &packet);
            writer.Drain(stream, false);
        }
        ok = ok && result == 0;
    }
    writer.Drain(stream, true);

    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    return writer.Close() && ok;
}

uint8_t TestVideoLuma(int32_t frame)
{
    return static_cast<uint8_t>(24 + 16 * (frame % 12));
}

uint8_t TestVideoCb(int32_t frame)
{
    return static_cast<uint8_t>(96 + 6 * (frame % 12));
}

uint8_t TestVideoCr(int32_t frame)
{
    return static_cast<uint8_t>(176 - 6 * (frame % 12));
}

bool WriteFlatTestVideo(const std::string& path, int32_t frameCount)
{
    TheoraTestVideoFormat format;
    format.frameCount = frameCount;
    return WriteTheoraVideo(path, format, [](int32_t frame, const TheoraTestPlanes& planes) {
        for (int32_t row = 0; row < planes.height; ++row)
            std::memset(planes.y + row * planes.yStride, TestVideoLuma(frame), static_cast<size_t>(planes.width));
        for (int32_t row = 0; row < planes.height / 2; ++row)
        {
            std::memset(planes.cb + row * planes.chromaStride, TestVideoCb(frame),
                        static_cast<size_t>(planes.width / 2));
            std::memset(planes.cr + row * planes.chromaStride, TestVideoCr(frame),
                        static_cast<size_t>(planes.width / 2));
        }
    });
}

bool WriteOggWithoutTheora(const std::string& path)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5eed);
    OggWriter writer(path);
    const char* const texts[] = {"not a video header", "some data", "more data"};
    int64_t number = 0;
    for (const char* text : texts)
    {
        ogg_packet packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(text));
        packet.bytes = static_cast<long>(std::strlen(text));
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.e_o_s = number == 2 ? 1 : 0;
        packet.granulepos = number;
        packet.packetno = number;
        ++number;
        ogg_stream_packetin(&stream, &packet);
        writer.Drain(stream, true);
    }
    ogg_stream_clear(&stream);
    return writer.Close();
}

bool AppendForeignOggStream(const std::string& path, size_t bytes)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0xf0e1);
    OggWriter writer(path, "ab");
    std::vector<unsigned char> payload(4000, 0x5a);
    size_t written = 0;
    for (int64_t number = 0; written < bytes; ++number)
    {
        ogg_packet packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.packet = payload.data();
        packet.bytes = static_cast<long>(payload.size());
        packet.b_o_s = number == 0 ? 1 : 0;
        packet.e_o_s = written + payload.size() >= bytes ? 1 : 0;
        packet.granulepos = number;
        packet.packetno = number;
        ogg_stream_packetin(&stream, &packet);
        writer.Drain(stream, true);
        written += payload.size();
    }
    ogg_stream_clear(&stream);
    return writer.Close();
}

bool WriteTruncatedCopy(const std::string& source, const std::string& target, size_t keepBytes)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > keepBytes)
        bytes.resize(keepBytes);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace VarnTest
