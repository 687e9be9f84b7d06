// The KVP reader on arbitrary text, read whole and block by block, and the
// writers on whatever tree comes out.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"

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
        Varn::PTreeReaderKvp(tree).Read(stream);
        // A deeply nested tree may not fit a memory stream in the pretty
        // layout (a tab per level on every line): the result is not checked.
        for (int32_t pretty : {1, 0})
        {
            Varn::MemoryStream out;
            Varn::PTreeWriterKvp(tree, pretty).Write(out);
        }
    }

    // One top-level block per call, as entity files are read; every call
    // must move on, or the caller's loop would never end.
    stream.Seek(0, 0);
    Varn::PTree blocks;
    Varn::PTreeReaderKvp reader(blocks, 0);
    while (stream.Tell() < stream.GetSize())
    {
        const int32_t before = stream.Tell();
        reader.Read(stream);
        VarnFuzz::Require(stream.Tell() > before);
    }
    return 0;
}
