// The XML reader on arbitrary bytes, and the XML writer on what it yields.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/data/PTreeWriterXml.h"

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
    Varn::PTree tree;
    const bool parsed = Varn::PTreeReaderXml(tree).Read(stream);
    // A document that does not parse adds nothing; one that does adds its element.
    VarnFuzz::Require(tree.ChildCount() == (parsed ? 1u : 0u));
    Varn::MemoryStream out;
    VarnFuzz::Require(Varn::PTreeWriterXml(tree).Write(out));
    return 0;
}
