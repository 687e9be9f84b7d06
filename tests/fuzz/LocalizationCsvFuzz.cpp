// Localisation tables ("*localizations.csv") and the locale file as the
// dictionary reads them: the input is read as a table, then as a second
// table and as the locale file, and every language is chosen in turn.
#include "FuzzSupport.h"
#include "varn/gui/Dictionary.h"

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
    Varn::Dictionary dictionary;
    const int32_t first = dictionary.LoadCsv(stream, ";", "fuzz");
    VarnFuzz::Require(first == 0 || first == -1);
    stream.Seek(0, 0);
    dictionary.LoadCsv(stream, ";,", "fuzz_again");
    stream.Seek(0, 0);
    dictionary.SelectLanguage(&stream, "english");
    const Varn::Vector<Varn::UtfString> languages = dictionary.GetLanguages();
    VarnFuzz::Require(first == -1 || !languages.empty());
    for (const Varn::UtfString& language : languages)
    {
        VarnFuzz::Require(dictionary.SetLanguage(language));
        Varn::UtfString out;
        dictionary.Translate(language, out, true);
        VarnFuzz::Require(!out.empty() || language.empty());
    }
    dictionary.GetRandomTooltip();
    return 0;
}
