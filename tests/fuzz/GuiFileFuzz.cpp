// GUI definition files ("*.gui", "*.gvd") as the GUI database reads them;
// the definition read is then written back, cloned, and used as the
// template of an instance.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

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
    Varn::GuiDatabase::CreateInstance();
    Varn::GuiDatabase& database = *Varn::GuiDatabase::Instance();
    // A screen the input may name as its template.
    Varn::PTree base;
    base.PutValue("GUI.id", "base");
    base.PutValue("GUI.width", "10");
    base.PutValue("GUI.height", "10");
    base.PutValue("GUI.layout.item.type", "image");
    database.ParseDefinitions(base);

    const Varn::UtfString name = database.LoadFromStream(stream);
    if (!name.empty() && database.HasDefinition(name))
    {
        Varn::GuiDef* definition = database.GetDefinition(name);
        Varn::PTree saved;
        definition->Save(saved);
        Varn::SharedPtr<Varn::GuiDef> clone = definition->Clone();
        Varn::Vector<Varn::UtfString> materials;
        clone->CollectMaterials(materials);

        Varn::PTree instance;
        instance.PutValue("GUI_Instance.id", "fuzz_instance");
        instance.PutValue("GUI_Instance.template_id", name);
        instance.PutValue("GUI_Instance.override.layout.item.type", "quad");
        database.ParseDefinitions(instance);
        // And the written text read again as a screen of its own.
        Varn::PTree renamed = saved;
        if (Varn::PTree* block = renamed.FindChild("GUI"))
            block->PutValue("id", "fuzz_reread");
        database.ParseDefinitions(renamed);
    }
    Varn::GuiDatabase::DestroyInstance();
    return 0;
}
