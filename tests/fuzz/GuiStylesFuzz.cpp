// Text style files ("gui/styles.kvp") as the GUI database reads them; every
// style read is written back and read again.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiDatabase.h"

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
    Varn::GuiDatabase database;
    database.LoadStylesFromStream(stream);
    stream.Seek(0, 0);
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(stream);
    for (const Varn::PTree::Child& block : tree)
    {
        Varn::IntrusivePtr<Varn::GuiTextStyleDef> style = database.GetTextStyle(block.first);
        VarnFuzz::Require(static_cast<bool>(style));
        Varn::PTree saved;
        style->Save(saved);
        Varn::GuiTextStyleDef again;
        again.Load(saved);
        // Numbers are written with nine significant digits: a float reads back as it was.
        const float before = style->m_charHeight;
        VarnFuzz::Require(again.m_charHeight == before ||
                          (before != before && again.m_charHeight != again.m_charHeight));
    }
    return 0;
}
