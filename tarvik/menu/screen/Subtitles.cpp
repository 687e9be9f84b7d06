#include "tarvik/menu/screen/Subtitles.h"

#include "varn/base/Streams.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"

#include <string>

namespace Tarvik
{
namespace
{
// A decimal number at the start of the text after blanks: sign, digits and
// a fraction; reading stops at the first byte that belongs to none of them.
// False when no digit was read.
bool ReadDecimal(const char* text, size_t size, double& value)
{
    size_t at = 0;
    while (at < size && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < size && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    double result = 0.0;
    bool digits = false;
    for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at, digits = true)
        result = result * 10.0 + (text[at] - '0');
    if (at < size && text[at] == '.')
    {
        double scale = 0.1;
        for (++at; at < size && text[at] >= '0' && text[at] <= '9'; ++at, digits = true, scale *= 0.1)
            result += (text[at] - '0') * scale;
    }
    if (digits)
        value = negative ? -result : result;
    return digits;
}

float DecimalOrZero(const std::string& text)
{
    double value = 0.0;
    ReadDecimal(text.data(), text.size(), value);
    return static_cast<float>(value);
}

// The text of a stream to its end.
std::string ReadAll(Varn::IOStream& stream)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const int32_t read = stream.Read(buffer, static_cast<int32_t>(sizeof(buffer)));
        if (read <= 0)
            break;
        text.append(buffer, static_cast<size_t>(read));
    }
    return text;
}

// Lines end at "\n" or the end of the text; "\r" is dropped and blanks
// before the first kept byte are skipped.
class LineReader
{
public:
    explicit LineReader(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }
    std::string Next()
    {
        std::string line;
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at++];
            if (c == '\n')
                break;
            if (c == '\r' || (line.empty() && (c == ' ' || c == '\t')))
                continue;
            line.push_back(c);
        }
        return line;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};
} // namespace

float Subtitles::ParseTime(const Varn::UtfString& value)
{
    const std::string text(value.c_str(), value.size());
    std::string parts[3];
    size_t count = 0;
    size_t from = 0;
    for (;;)
    {
        const size_t colon = text.find(':', from);
        const std::string part = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (count == 3)
            return 0.0f;
        parts[count++] = part;
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (count != 3)
        return 0.0f;
    const float hours = DecimalOrZero(parts[0]);
    const float minutes = DecimalOrZero(parts[1]);
    // Seconds without a comma have no milliseconds.
    const size_t comma = parts[2].find(',');
    const float seconds = DecimalOrZero(parts[2].substr(0, comma));
    const float milliseconds = comma != std::string::npos ? DecimalOrZero(parts[2].substr(comma + 1)) : 0.0f;
    return minutes * 60.0f + hours * 3600.0f + seconds + milliseconds / 1000.0f;
}

void Subtitles::Load(const Varn::UtfString& fileName)
{
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(fileName);
    if (stream == nullptr)
    {
        m_entries.clear();
        m_queue.clear();
        m_text = nullptr;
        return;
    }
    Load(*stream);
}

void Subtitles::Load(Varn::IOStream& stream)
{
    m_entries.clear();
    m_queue.clear();
    m_text = nullptr;

    const std::string text = ReadAll(stream);
    LineReader lines(text);
    SubtitleEntry entry;
    bool inside = false;
    std::string line = lines.Next();
    while (!lines.AtEnd())
    {
        if (!inside)
        {
            double index = 0.0;
            if (ReadDecimal(line.data(), line.size(), index))
                entry.m_index = static_cast<float>(index);
            inside = true;
        }
        else if (const size_t arrow = line.find("-->"); arrow != std::string::npos)
        {
            entry.m_start = ParseTime(Varn::UtfString(line.data(), arrow));
            entry.m_end = ParseTime(Varn::UtfString(line.data() + arrow + 3, line.size() - arrow - 3));
            entry.m_duration = entry.m_end - entry.m_start;
        }
        else if (!line.empty())
        {
            entry.m_lines.push_back(Varn::UtfString(line.data(), line.size()));
        }
        else
        {
            m_entries.push_back(entry);
            entry.m_lines.clear();
            entry.m_start = 0.0f;
            entry.m_duration = 0.0f;
            inside = false;
        }
        line = lines.Next();
    }
    if (!line.empty())
        entry.m_lines.push_back(Varn::UtfString(line.data(), line.size()));
    // The entry open at the end is kept whatever it holds: after a closing
    // blank line that is one without text, which shows nothing.
    m_entries.push_back(entry);
}

void Subtitles::Start(Varn::GuiTextLine* text)
{
    m_text = text;
    m_queue = m_entries;
    m_elapsed = 0.0f;
}

void Subtitles::Update(float dt)
{
    if (m_text == nullptr)
        return;
    while (!m_queue.empty())
    {
        m_elapsed += dt;
        dt = 0.0f;
        const SubtitleEntry& entry = m_queue.front();
        if (entry.m_start > m_elapsed)
        {
            m_text->SetVisible(false);
            return;
        }
        if (m_elapsed > entry.m_end)
        {
            m_text->SetVisible(false);
            m_queue.erase(m_queue.begin());
            continue;
        }
        // An entry without text shows nothing rather than a line it lacks.
        if (entry.m_lines.empty())
        {
            m_text->SetVisible(false);
            return;
        }
        m_text->SetText(entry.m_lines.front());
        m_text->SetVisible(true);
        return;
    }
}
} // namespace Tarvik
