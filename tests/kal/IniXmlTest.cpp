#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderIni.h"
#include "varn/data/PTreeReaderXml.h"
#include "varn/data/PTreeWriterXml.h"
#include "varn/data/StreamLines.h"

namespace
{
using Varn::MemoryStream;
using Varn::PTree;
using Varn::UtfString;

std::string Fixture(const char* name)
{
    return VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/" + name);
}

// A stream holding bytes, positioned at its start.
void Fill(MemoryStream& stream, const std::string& bytes)
{
    ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
}

std::string Contents(MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

// The tree as one line: key="value" @attribute="value" {children}; per child.
std::string Dump(const PTree& tree)
{
    std::string text;
    for (const PTree::Child& child : tree)
    {
        text += std::string(child.first.c_str()) + "=\"" + child.second.Value().c_str() + "\"";
        for (const auto& attribute : child.second.GetAttributes())
            text += std::string(" @") + attribute.first.c_str() + "=\"" + attribute.second.c_str() + "\"";
        if (!child.second.Empty())
            text += " {" + Dump(child.second) + "}";
        text += ";";
    }
    return text;
}

// A stream that takes at most `budget` bytes in all, then short writes.
class ShortStream : public Varn::IOStream
{
public:
    explicit ShortStream(int32_t budget) : m_budget(budget) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override
    {
        ++writes;
        const int32_t taken = count < m_budget ? count : m_budget;
        m_budget -= taken;
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(taken));
        return taken;
    }
    std::string written;
    int writes = 0;

private:
    int32_t m_budget;
};

// ---- INI ----

struct IniCase
{
    const char* text;
    const char* tree; // Dump of the result
    bool wellFormed;
};

class IniLineTest : public testing::TestWithParam<IniCase>
{
};

TEST_P(IniLineTest, ReadsOneLine)
{
    const IniCase& c = GetParam();
    MemoryStream stream;
    Fill(stream, c.text);
    PTree tree;
    EXPECT_EQ(Varn::PTreeReaderIni(tree).Read(stream), c.wellFormed);
    EXPECT_EQ(Dump(tree), c.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniLineTest,
    testing::Values(IniCase{"a=1", "a=\"1\";", true}, IniCase{"b.c = x y", "b=\"\" {c=\"x y\";};", true},
                    // Only spaces are trimmed: key at its end, value at its start.
                    IniCase{"  k  =  v  ", "  k=\"v  \";", true}, IniCase{"k\t=\tv", "k\t=\"\tv\";", true},
                    IniCase{"key=", "key=\"\";", true}, IniCase{"key=   ", "key=\"\";", true},
                    IniCase{"x=1=2", "x=\"1=2\";", true}, IniCase{"=v", "=\"v\";", true},
                    IniCase{";c=1", ";c=\"1\";", true}, IniCase{"a=1\na=2", "a=\"2\";", true},
                    IniCase{"a.b=1\na.c=2", "a=\"\" {b=\"1\";c=\"2\";};", true}, IniCase{"[main]", "", false},
                    IniCase{"", "", true}, IniCase{"\r\n\n", "", true},
                    IniCase{"\x01\xff=\x80", "\x01\xff=\"\x80\";", true}));

TEST(IniFile, ReadsTheFixtureAndLogsSyntaxErrorsWithTheirLineNumbers)
{
    const std::string expected = "a=\"1\";b=\"\" {c=\"x y\";};key=\"\";blank=\"\";x=\"1=2\";"
                                 "  lead=\"\" {key=\"v  \";};tab\t=\"\tt\";;note=\"semicolon\";dup=\"2\";"
                                 "last=\"end\";";
    // The same text with LF, CR LF and CR line ends: the same tree, the
    // same line numbers (empty lines count).
    const std::string lf = Fixture("ini/packs.ini");
    const std::string crlf = Fixture("ini/packs_crlf.ini");
    ASSERT_NE(lf.find("[main]"), std::string::npos);
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    std::string cr = lf;
    for (char& c : cr)
        if (c == '\n')
            c = '\r';

    for (const std::string* text : std::vector<const std::string*>{&lf, &crlf, &cr})
    {
        SCOPED_TRACE(testing::PrintToString(text->substr(0, 20)));
        MemoryStream stream;
        Fill(stream, *text);
        PTree tree;
        LogCapture capture;
        EXPECT_FALSE(Varn::PTreeReaderIni(tree).Read(stream));
        const std::string logs = capture.Take();
        EXPECT_EQ(Dump(tree), expected);
        const std::regex report("kal/varn/data/PTreeReaderIni:[0-9]+ - Syntax error in line ([0-9]+)\n");
        std::vector<std::string> lines;
        for (std::sregex_iterator it(logs.begin(), logs.end(), report), end; it != end; ++it)
            lines.push_back((*it)[1]);
        EXPECT_EQ(lines, (std::vector<std::string>{"3", "11"})) << logs;
    }
}

TEST(IniFile, SyntaxErrorsAreSilentWithLogsOff)
{
    MemoryStream stream;
    Fill(stream, "[main]\na=1\n");
    PTree tree;
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Varn::PTreeReaderIni(tree).Read(stream));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Varn::enable_logs = logs;
    EXPECT_EQ(Dump(tree), "a=\"1\";");
}

TEST(IniFile, RefusesKeysNestedTooDeeply)
{
    const int32_t limit = Varn::PTreeReaderIni::MAX_DEPTH;
    auto key = [](int32_t parts)
    {
        std::string text = "k";
        for (int32_t i = 1; i < parts; ++i)
            text += ".k";
        return text;
    };
    for (int32_t parts : {limit, limit + 1, 300000})
    {
        SCOPED_TRACE(parts);
        MemoryStream stream;
        Fill(stream, "a=1\n" + key(parts) + "=v\nb=2\n");
        PTree tree;
        LogCapture capture;
        const bool ok = parts <= limit;
        EXPECT_EQ(Varn::PTreeReaderIni(tree).Read(stream), ok);
        const std::string logs = capture.Take();
        EXPECT_EQ(logs.find("levels in line 2\n") != std::string::npos, !ok) << logs;
        EXPECT_EQ(tree.ChildCount(), ok ? 3u : 2u);
        if (ok)
        {
            EXPECT_EQ(tree.GetValue(UtfString(key(parts).c_str()), "missing"), "v");
        }
    }
}

TEST(IniFile, ReadsFromTheCurrentPositionAndAddsToTheTree)
{
    MemoryStream stream;
    Fill(stream, "skipped=1\nb=2\n");
    stream.Seek(10, 0);
    PTree tree;
    tree.AddChild("old", "0");
    EXPECT_TRUE(Varn::PTreeReaderIni(tree).Read(stream));
    EXPECT_EQ(Dump(tree), "old=\"0\";b=\"2\";");
}

// ---- Lines ----

struct ReadLinesCase
{
    std::string bytes;
    int32_t start;
    std::vector<std::string> lines;
};

TEST(StreamLines, ReadLinesDropsEmptyLines)
{
    const ReadLinesCase cases[] = {
        {"x\r\n\r\ny", 0, {"x", "y"}},
        {"a\nb\rc\r\nd\n", 0, {"a", "b", "c", "d"}},
        {"\n\r\n\r", 0, {}},
        {"", 0, {}},
        {"one two \t", 0, {"one two \t"}},
        {"ab\ncd", 1, {"b", "cd"}},
        {"ab\ncd", 5, {}},
    };
    for (const ReadLinesCase& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        MemoryStream stream;
        Fill(stream, c.bytes);
        stream.Seek(c.start, 0);
        Varn::Vector<UtfString> lines;
        lines.push_back("kept");
        Varn::ReadLines(stream, lines);
        ASSERT_EQ(lines.size(), c.lines.size() + 1);
        EXPECT_EQ(std::string(lines[0].c_str()), "kept");
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(std::string(lines[i + 1].c_str(), lines[i + 1].size()), c.lines[i]);
    }
}

TEST(StreamLines, WriteLinesEndsEachLineWithLf)
{
    Varn::Vector<UtfString> lines;
    lines.push_back("x");
    lines.push_back("");
    lines.push_back("y z");
    MemoryStream stream;
    EXPECT_TRUE(Varn::WriteLines(stream, lines));
    EXPECT_EQ(Contents(stream), "x\n\ny z\n");

    MemoryStream empty;
    EXPECT_TRUE(Varn::WriteLines(empty, Varn::Vector<UtfString>()));
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST(StreamLines, WriteLinesReportsAShortWriteAndStops)
{
    Varn::Vector<UtfString> lines;
    lines.push_back("abc");
    lines.push_back("d");
    // Fails on a line's bytes, and on a line feed.
    for (int32_t budget : {2, 3})
    {
        ShortStream stream(budget);
        LogCapture capture;
        EXPECT_FALSE(Varn::WriteLines(stream, lines));
        EXPECT_NE(capture.Take().find("kal/varn/data/StreamLines:"), std::string::npos);
        EXPECT_EQ(stream.written, std::string("abc").substr(0, static_cast<size_t>(budget)));
        EXPECT_EQ(stream.writes, budget == 2 ? 1 : 2);
    }
    ShortStream exact(6);
    EXPECT_TRUE(Varn::WriteLines(exact, lines));
    EXPECT_EQ(exact.written, "abc\nd\n");
}

// ---- XML ----

TEST(XmlReader, ConvertsElementsAttributesAndText)
{
    MemoryStream stream;
    Fill(stream, Fixture("xml/root.xml"));
    PTree tree;
    tree.AddChild("old", "0");
    EXPECT_TRUE(Varn::PTreeReaderXml(tree).Read(stream));
    // Attributes in name order; of two text nodes the later one wins.
    EXPECT_EQ(Dump(tree), "old=\"0\";root=\"\" @a=\"1\" @b=\"two\" {item=\"t\";item=\"\";"
                          "group=\"\" @kind=\"x\" {entry=\"second\";};};");
}

TEST(XmlReader, ABrokenDocumentIsAnErrorAndAddsNothing)
{
    MemoryStream stream;
    Fill(stream, Fixture("xml/broken.xml"));
    ASSERT_NE(stream.GetSize(), 0);
    PTree tree;
    tree.AddChild("old", "0");
    LogCapture capture;
    EXPECT_FALSE(Varn::PTreeReaderXml(tree).Read(stream));
    EXPECT_NE(capture.Take().find("kal/varn/data/PTreeReaderXml:"), std::string::npos);
    EXPECT_EQ(Dump(tree), "old=\"0\";");
}

TEST(XmlReader, RefusesEmptyTextAndDocumentsNestedTooDeeply)
{
    const int32_t limit = Varn::PTreeReaderXml::MAX_DEPTH;
    auto nested = [](int32_t depth)
    {
        std::string text;
        for (int32_t i = 0; i < depth; ++i)
            text += "<a>";
        text += "x";
        for (int32_t i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    struct Case
    {
        std::string text;
        bool ok;
    };
    // An attribute name with "." names an attribute of a descendant: one level per ".".
    auto dotted = [](int32_t dots)
    {
        std::string name = "x";
        for (int32_t i = 0; i < dots; ++i)
            name += ".x";
        return "<a " + name + "=\"1\"/>";
    };
    const Case cases[] = {{"", false},
                          {"  \n", false},
                          {nested(limit), true},
                          {nested(limit + 1), false},
                          {nested(100000), false},
                          {dotted(limit - 1), true},
                          {dotted(limit), false},
                          {dotted(300000), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.size());
        MemoryStream stream;
        Fill(stream, c.text);
        PTree tree;
        LogCapture capture;
        EXPECT_EQ(Varn::PTreeReaderXml(tree).Read(stream), c.ok);
        EXPECT_EQ(capture.Take().empty(), c.ok);
        EXPECT_EQ(tree.ChildCount(), c.ok ? 1u : 0u);
    }
}

TEST(XmlWriter, WritesTheDeclarationElementsAttributesAndValues)
{
    PTree tree;
    // The root's attributes, and its value beside children, have no place in a document.
    tree.PutAttribute("ignored", "1");
    tree.Value() = "dropped";
    PTree& entry = tree.GetOrAddChild("stats.entry");
    entry.Value() = "5";
    entry.PutAttribute("name", "n");
    entry.PutAttribute("id", "7");
    tree.PutValue("stats.group", "g");
    tree.PutValue("stats.group.count", "3");

    MemoryStream stream;
    EXPECT_TRUE(Varn::PTreeWriterXml(tree).Write(stream));
    EXPECT_EQ(Contents(stream), Fixture("xml/stats_expected.xml"));

    // Reading it back gives the same elements; a value beside children comes back as an attribute.
    stream.Seek(0, 0);
    PTree back;
    EXPECT_TRUE(Varn::PTreeReaderXml(back).Read(stream));
    EXPECT_EQ(Dump(back),
              "stats=\"\" {entry=\"5\" @id=\"7\" @name=\"n\";group=\"\" @value=\"g\" {count=\"3\";};};");
}

TEST(XmlWriter, WritesARootValueWithoutChildrenAsText)
{
    PTree tree;
    tree.Value() = "a<b";
    MemoryStream stream;
    EXPECT_TRUE(Varn::PTreeWriterXml(tree).Write(stream));
    EXPECT_EQ(Contents(stream), "<?xml version=\"1.0\"?>\na&lt;b");
}

TEST(XmlWriter, ReportsAStreamThatFails)
{
    PTree tree;
    tree.PutValue("stats.entry", "5");
    MemoryStream full;
    ASSERT_TRUE(Varn::PTreeWriterXml(tree).Write(full));
    for (int32_t budget : {0, 10, full.GetSize() - 1})
    {
        ShortStream stream(budget);
        LogCapture capture;
        EXPECT_FALSE(Varn::PTreeWriterXml(tree).Write(stream));
        EXPECT_NE(capture.Take().find("kal/varn/data/PTreeWriterXml:"), std::string::npos);
        EXPECT_EQ(stream.written, Contents(full).substr(0, static_cast<size_t>(budget)));
    }
    ShortStream exact(full.GetSize());
    EXPECT_TRUE(Varn::PTreeWriterXml(tree).Write(exact));
}
} // namespace
