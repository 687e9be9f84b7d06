#pragma once
// The video layer's one exception type. Header parsing raises it; the clip's
// load catches it and turns it into a logged failed load, so it never leaves a
// decoding worker or the thread that loads a clip at once.
#include <cstdint>
#include <string>

class _TheoraGenericException
{
public:
    // file: the source path of the raise; only the part after its "src"
    // directory is kept (the whole path when it has none).
    _TheoraGenericException(const std::string& errorText, const std::string& type, const std::string& file,
                            int32_t lineNumber);
    virtual ~_TheoraGenericException();

    // "<type>: [<file>:<line>] - <error text>", each leading part only when
    // it is not empty.
    virtual std::string Repr() const;
    virtual std::string GetErrorText() const;

    const std::string& GetType() const { return m_type; }
    const std::string& GetFile() const { return m_file; }
    int32_t GetLineNumber() const { return m_lineNumber; }

private:
    std::string m_errorText;
    std::string m_file;
    std::string m_type;
    int32_t m_lineNumber;
};

// Raises _TheoraGenericException with the type name every raise of the video
// layer uses and the place of the raise.
#define THEORA_EXCEPTION(text) _TheoraGenericException((text), "TheoraGenericException", __FILE__, __LINE__)
