// The KVP reader against pugixml on the same content: a generated document of
// about 1 MiB, once as KVP (nested blocks, quoted and unquoted values) and
// once as XML (elements with the values as attributes). Read the ratio of the
// two, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <pugixml.hpp>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"

namespace
{
struct Documents
{
    std::string kvp;
    std::string xml;
};

class Generator
{
public:
    explicit Generator(Documents& out) : m_out(out), m_random(20240611) {}

    void Build(size_t targetBytes)
    {
        m_out.xml += "<?xml version=\"1.0\"?>\n<document>\n";
        for (int32_t i = 0; m_out.kvp.size() < targetBytes; ++i)
            Block("entity" + std::to_string(i), 0);
        m_out.xml += "</document>\n";
    }

private:
    void Block(const std::string& name, int32_t depth)
    {
        const std::string indent(static_cast<size_t>(depth), '\t');
        m_out.kvp += indent + name + "\n" + indent + "{\n";
        m_out.xml += indent + "<" + name;
        const int32_t leaves = 3 + static_cast<int32_t>(m_random() % 5);
        for (int32_t k = 0; k < leaves; ++k)
        {
            const std::string key = "param" + std::to_string(k);
            const bool words = m_random() % 2 == 0;
            const std::string value =
                words ? Words()
                      : std::to_string(m_random() % 100000) + "." + std::to_string(m_random() % 1000);
            m_out.kvp += indent + "\t" + key + (words ? " \"" + value + "\"\n" : " " + value + "\n");
            m_out.xml += " " + key + "=\"" + value + "\"";
        }
        const int32_t children = depth < 2 ? static_cast<int32_t>(m_random() % 4) : 0;
        if (children == 0)
        {
            m_out.xml += "/>\n";
        }
        else
        {
            m_out.xml += ">\n";
            for (int32_t c = 0; c < children; ++c)
                Block("child" + std::to_string(c), depth + 1);
            m_out.xml += indent + "</" + name + ">\n";
        }
        m_out.kvp += indent + "}\n";
    }

    std::string Words()
    {
        static const char* const WORDS[] = {"tower",  "laser", "ground", "air unit", "shield",
                                            "rocket", "blue",  "heavy",  "fast",     "armour"};
        std::string text;
        const int32_t count = 1 + static_cast<int32_t>(m_random() % 3);
        for (int32_t i = 0; i < count; ++i)
        {
            if (i > 0)
                text += ' ';
            text += WORDS[m_random() % 10];
        }
        return text;
    }

    Documents& m_out;
    std::mt19937 m_random;
};

const Documents& GetDocuments()
{
    static const Documents documents = []
    {
        Documents d;
        Generator(d).Build(size_t(1) << 20);
        return d;
    }();
    return documents;
}

void KvpReadIntoPTree(benchmark::State& state)
{
    const std::string& text = GetDocuments().kvp;
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    size_t children = 0;
    for (auto _ : state)
    {
        stream.Seek(0, 0);
        Varn::PTree tree;
        Varn::PTreeReaderKvp reader(tree);
        if (!reader.Read(stream))
            state.SkipWithError("the generated KVP did not read cleanly");
        children = tree.ChildCount();
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["top_blocks"] = static_cast<double>(children);
}

void PugixmlLoadBuffer(benchmark::State& state)
{
    const std::string& text = GetDocuments().xml;
    size_t children = 0;
    for (auto _ : state)
    {
        pugi::xml_document document;
        const pugi::xml_parse_result result =
            document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
        if (!result)
            state.SkipWithError("the generated XML did not parse");
        children = static_cast<size_t>(
            std::distance(document.document_element().begin(), document.document_element().end()));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["top_blocks"] = static_cast<double>(children);
}
} // namespace

BENCHMARK(KvpReadIntoPTree)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlLoadBuffer)->Unit(benchmark::kMillisecond);

VARN_BENCHMARK_MAIN();
