// The INI reader and the line reader on arbitrary text.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderIni.h"
#include "varn/data/StreamLines.h"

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
    {
        Varn::PTree tree;
        Varn::PTreeReaderIni(tree).Read(stream);
        VarnFuzz::Require(stream.Tell() == stream.GetSize());
    }

    // Lines hold no line breaks and are never empty; written back and read
    // again they come out the same.
    stream.Seek(0, 0);
    Varn::Vector<Varn::UtfString> lines;
    Varn::ReadLines(stream, lines);
    for (const Varn::UtfString& line : lines)
        VarnFuzz::Require(!line.empty() && line.find('\n') == Varn::UtfString::npos &&
                          line.find('\r') == Varn::UtfString::npos);
    Varn::MemoryStream out;
    VarnFuzz::Require(Varn::WriteLines(out, lines));
    out.Seek(0, 0);
    Varn::Vector<Varn::UtfString> again;
    Varn::ReadLines(out, again);
    VarnFuzz::Require(again == lines);
    return 0;
}
