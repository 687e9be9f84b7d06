#include "varn/ogre/video/TheoraException.h"

namespace
{
// The longest source path an exception keeps.
constexpr size_t MAX_FILE_LENGTH = 1000;

std::string ShortenSourcePath(const std::string& file)
{
    const size_t src = file.find("src");
    if (src == std::string::npos)
        return file;
    // Past "src" and the separator after it.
    const size_t start = src + 4;
    if (start >= file.size())
        return std::string();
    return file.substr(start, MAX_FILE_LENGTH);
}
} // namespace

_TheoraGenericException::_TheoraGenericException(const std::string& errorText, const std::string& type,
                                                 const std::string& file, int32_t lineNumber)
    : m_errorText(errorText), m_file(ShortenSourcePath(file)), m_type(type), m_lineNumber(lineNumber)
{
}

_TheoraGenericException::~_TheoraGenericException() = default;

std::string _TheoraGenericException::Repr() const
{
    std::string text;
    if (!m_type.empty())
        text += m_type + ": ";
    if (!m_file.empty())
        text += "[" + m_file + ":" + std::to_string(m_lineNumber) + "] - ";
    return text + m_errorText;
}

std::string _TheoraGenericException::GetErrorText() const
{
    return m_errorText;
}
