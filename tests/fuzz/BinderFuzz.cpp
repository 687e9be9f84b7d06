// Key bindings on arbitrary text: the input is a configuration file whose
// bind lines go to the console's binder, optionally followed by a line "%%"
// and console lines (bind commands among them) run one by one. The bindings
// then written as bind lines must read back to the same bindings, as the
// user's configuration is written at every exit and read at the next start;
// and releasing every bound key runs its command through the console.
//
// The binder and the main configuration belong to the process: both are
// emptied before each input.
#include "FuzzSupport.h"
#include "varn/Containers.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Binder.h"
#include "varn/app/console/Console.h"

#include <string>

namespace
{
Varn::Vector<Varn::UtfString> BindLines(const Varn::Binder& binder)
{
    Varn::Vector<Varn::UtfString> lines;
    binder.WriteBindLines(lines);
    return lines;
}

// Every code up to the one that stands for no key.
Varn::Vector<Varn::KeyCode> AllCodes()
{
    Varn::Vector<Varn::KeyCode> codes;
    for (Varn::KeyCode code = 0; code <= Varn::KEY_UNKNOWN; ++code)
        codes.push_back(code);
    return codes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::Config::Acquire();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::Console& console = Varn::Console::Instance();
    Varn::Binder& binder = console.GetBinder();
    Varn::Config& config = *Varn::Config::Instance();
    console.ClearBindings();
    console.EnableBindings();
    config.Clear();

    size_t fileEnd = 0;
    size_t linesStart = 0;
    VarnFuzz::FindSeparator(data, size, fileEnd, linesStart);
    Varn::MemoryStream file;
    if (!VarnFuzz::Fill(file, data, fileEnd))
        return 0;
    Varn::Config::Load(config, file);
    if (linesStart > 0)
    {
        const std::string lines(reinterpret_cast<const char*>(data) + linesStart, size - linesStart);
        size_t at = 0;
        while (at < lines.size())
        {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos)
                end = lines.size();
            console.Execute(Varn::UtfString(lines.substr(at, end - at).c_str()));
            at = end + 1;
        }
    }

    // Written and read back: the same bindings.
    const Varn::Vector<Varn::UtfString> written = BindLines(binder);
    Varn::UtfString text;
    for (const Varn::UtfString& line : written)
        text += line + "\n";
    Varn::MemoryStream saved;
    VarnFuzz::Require(text.empty() ||
                      saved.Write(text.data(), static_cast<int32_t>(text.size())) ==
                          static_cast<int32_t>(text.size()));
    saved.Seek(0, 0);
    console.ClearBindings();
    Varn::Config reread;
    Varn::Config::Load(reread, saved);
    VarnFuzz::Require(BindLines(binder) == written);

    // Every binding looked up by its key's name, then released.
    for (const Varn::KeyCode code : AllCodes())
    {
        Varn::UtfString command;
        if (!binder.GetBinding(code, command))
            continue;
        VarnFuzz::Require(binder.GetKeyCode(binder.GetKeyName(code)) == code);
        binder.OnButtonUp(Varn::ControllerId(), code);
    }
    console.ClearBindings();
    config.Clear();
    return 0;
}
