#include "varn/data/PTreeReaderIni.h"

#include "varn/base/Errors.h"
#include "varn/data/StreamLines.h"

namespace Varn
{
PTreeReaderIni::PTreeReaderIni(PTree& target) : PTreeReader(target) {}

bool PTreeReaderIni::Read(SeekableStream& stream)
{
    bool wellFormed = true;
    detail::LineSplitter splitter(stream);
    UtfString line;
    int32_t lineNumber = 0;
    while (splitter.Next(line, lineNumber))
    {
        const UtfString::size_type equals = line.find('=');
        if (equals == UtfString::npos)
        {
            wellFormed = false;
            if (enable_logs)
                Log(("Syntax error in line " + UtfString::FromInt(lineNumber)).c_str(), VARN_SOURCE,
                    __LINE__);
            continue;
        }

        // Only spaces are trimmed: tabs stay, and so do spaces at the start
        // of the key and at the end of the value.
        UtfString::size_type keyEnd = equals;
        while (keyEnd > 0 && line[keyEnd - 1] == ' ')
            --keyEnd;
        UtfString::size_type valueStart = equals + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;

        int32_t parts = 1;
        for (UtfString::size_type i = 0; i < keyEnd && parts <= MAX_DEPTH; ++i)
            parts += line[i] == '.' ? 1 : 0;
        if (parts > MAX_DEPTH)
        {
            wellFormed = false;
            if (enable_logs)
                Log(UtfString::Format("Key nested deeper than %d levels in line %d",
                                      static_cast<int>(MAX_DEPTH), static_cast<int>(lineNumber))
                        .c_str(),
                    VARN_SOURCE, __LINE__);
            continue;
        }
        m_tree.PutValue(line.substr(0, keyEnd), line.substr(valueStart));
    }
    return wellFormed;
}
} // namespace Varn
