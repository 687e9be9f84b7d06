// The KVP text form: the reader's character rules, comments, platform
// sections, block-by-block reading, malformed input, and the two writer
// layouts.
#include <gtest/gtest.h>

#include "support/TreeDump.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
const auto& Dump = VarnTest::DumpTree;

void Fill(Varn::MemoryStream& stream, const std::string& text)
{
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

std::string Contents(Varn::MemoryStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

struct ReadResult
{
    bool ok;
    std::string tree;
};

ReadResult ReadText(const std::string& text, int32_t readWhole = 1)
{
    Varn::MemoryStream stream;
    Fill(stream, text);
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree, readWhole);
    const bool ok = reader.Read(stream);
    return {ok, Dump(tree)};
}

std::string Fixture(const char* name)
{
    return VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/kvp/" + name);
}

std::string LogFilePath()
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/varn_logs.txt";
}

// What the log file received since the object was made.
class LogWatch
{
public:
    LogWatch() : m_start(VarnTest::ReadFile(LogFilePath()).size()) {}
    std::string Text() const
    {
        const std::string all = VarnTest::ReadFile(LogFilePath());
        return all.size() > m_start ? all.substr(m_start) : std::string();
    }

private:
    size_t m_start;
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

struct ReadCase
{
    const char* name;
    const char* input;
    const char* expected;
};

// One or more rows per reader state and character class, then the rules
// around them. All of these inputs are well-formed.
const ReadCase READ_CASES[] = {
    // Expecting a key (at the start, or after an entry).
    {"blanks and line breaks before a key", " \t\r\n  a 1\n", "a=\"1\""},
    {"quote starts a quoted key", "\"a b\" 1\n", "a b=\"1\""},
    {"brace after an entry opens its block", "a\n{\nb 1\n}\n", "a=\"\"{b=\"1\"}"},
    {"brace after empty lines still opens the entry's block", "a 1\n\n \n{\nc 2\n}\n", "a=\"1\"{c=\"2\"}"},
    {"close brace after an entry", "a {\nb\n}\nc 2\n", "a=\"\"{b=\"\"} c=\"2\""},
    {"close brace while expecting a key", "a {\nb 1\n\n}\n", "a=\"\"{b=\"1\"}"},
    {"other character starts a key", "ab\n", "ab=\"\""},
    // Quoted key.
    {"quote ends a quoted key", "\"k\"v\n", "k=\"v\""},
    {"line break ends a quoted key", "\"k\n{\nb 1\n}\n", "k=\"\"{b=\"1\"}"},
    {"quoted key keeps blanks and braces", "\"a{b} c\" 1\n", "a{b} c=\"1\""},
    // Unquoted key.
    {"blank ends an unquoted key", "k\t v\n", "k=\"v\""},
    {"line break ends an unquoted key", "k\n", "k=\"\""},
    {"unquoted key keeps quotes and braces", "a\"b{c}\n", "a\"b{c}=\"\""},
    // After a key.
    {"blanks after a key", "k  \t v\n", "k=\"v\""},
    {"line break after a key", "k \n{\nc 1\n}\n", "k=\"\"{c=\"1\"}"},
    {"quote after a key starts a quoted value", "k \"  v  \"\n", "k=\"  v  \""},
    {"brace after a key opens its block", "k {\nc 1\n}\n", "k=\"\"{c=\"1\"}"},
    {"other character starts a value", "k v\n", "k=\"v\""},
    // Quoted value.
    {"quote ends a quoted value", "k \"v\" w\n", "k=\"v\" w=\"\""},
    {"line break ends a quoted value", "k \"v w\nx 1\n", "k=\"v w\" x=\"1\""},
    {"quoted value keeps braces", "k \"{a}\"\n", "k=\"{a}\""},
    {"empty quoted value", "k \"\"\n", "k=\"\""},
    {"quoted value followed by a block", "k \"v\" {\nc 1\n}\n", "k=\"v\"{c=\"1\"}"},
    // Unquoted value.
    {"unquoted value loses outer blanks", "k   hello world   \n", "k=\"hello world\""},
    {"unquoted value keeps inner blanks", "k a \t b\n", "k=\"a \t b\""},
    {"unquoted value keeps quotes and a final brace", "k a\"b{\nc 1\n", "k=\"a\"b{\" c=\"1\""},
    // Line breaks.
    {"CR LF line ends", "a 1\r\nb {\r\nc \"x y\"\r\n}\r\n", "a=\"1\" b=\"\"{c=\"x y\"}"},
    {"CR line ends", "a 1\rb {\rc \"x y\"\r}\r", "a=\"1\" b=\"\"{c=\"x y\"}"},
    // Duplicates and nesting.
    {"duplicate keys stay in order", "x 1\nx 2\n", "x=\"1\" x=\"2\""},
    {"deep nesting", "a {\nb {\nc {\nd 1\n}\n}\n}\n", "a=\"\"{b=\"\"{c=\"\"{d=\"1\"}}}"},
    // Comments.
    {"comment line", "// all of this\na 1\n", "a=\"1\""},
    {"comment after an unquoted value", "a 1  // note\n", "a=\"1\""},
    {"comment inside a quoted value", "a \"x // y\"\nb 2\n", "a=\"x \" b=\"2\""},
    {"comment inside a quoted key", "\"k//x\" 1\nb 2\n", "k=\"\" b=\"2\""},
    {"single slash is ordinary", "a b/c /\n", "a=\"b/c /\""},
    {"comment at the end of the input", "a 1\n// no line break", "a=\"1\""},
    // Platform sections.
    {"ifdef win32 reads", "#ifdef win32\na 1\n#endif\n", "a=\"1\""},
    {"ifndef win32 skips", "#ifndef win32\na 1\n#endif\nb 2\n", "b=\"2\""},
    {"ifndef of another symbol reads", "#ifndef console\na 1\n#endif\n", "a=\"1\""},
    {"ifdef of another symbol skips", "#ifdef console\na 1\n#endif\n", ""},
    {"directives after entries", "x 0\n#ifdef win32\na 1\n#endif\ny 2\n#ifndef win32\nb 1\n#endif\n",
     "x=\"0\" a=\"1\" y=\"2\""},
    {"trailing blank after the symbol skips", "#ifdef win32 \na 1\n#endif\n", ""},
    {"second blank before the symbol skips", "#ifdef  win32\na 1\n#endif\n", ""},
    {"sections inside a block", "b {\n#ifndef win32\nc 1\n#endif\nd 2\n}\n", "b=\"\"{d=\"2\"}"},
    {"skipped block braces", "#ifndef win32\nb {\nc 1\n}\n#endif\n", ""},
    {"CR LF directives", "#ifdef win32\r\na 1\r\n#endif\r\n#ifndef win32\r\nb 2\r\n#endif\r\n", "a=\"1\""},
    {"ifdef inside an active section is text", "#ifdef win32\n#ifdef x\n#endif\n", "#ifdef=\"x\""},
    {"ifdef inside a skipped section is dropped",
     "#ifndef win32\na 1\n#ifdef win32\nb 2\n#endif\nc 3\n#endif\n", "c=\"3\" #endif=\"\""},
    {"rest of the endif line is read", "#ifdef win32\na 1\n#endif b 2\n", "a=\"1\" b=\"2\""},
    {"commented endif does not end the section", "#ifndef win32\n// #endif\na 1\n#endif\nb 2\n", "b=\"2\""},
    {"hash that is no directive starts a key", "#define x\n#if 1\n", "#define=\"x\" #if=\"1\""},
    {"hash in a value is text", "a #ifdef win32\n", "a=\"#ifdef win32\""},
    // The last line without a line break is still read.
    {"last key without line break", "a 1\nb", "a=\"1\" b=\"\""},
    {"last value without line break", "a 1   ", "a=\"1\""},
    {"last quoted value without line break", "a \"x y", "a=\"x y\""},
    {"empty input", "", ""},
};

class KvpRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(KvpRead, GivesTheExpectedTree)
{
    const ReadCase& row = GetParam();
    const ReadResult result = ReadText(row.input);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.tree, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, KvpRead, testing::ValuesIn(READ_CASES),
                         [](const testing::TestParamInfo<ReadCase>& info)
                         {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(KvpRead, SampleFileGivesItsTreeWithAnyLineEnds)
{
    const std::string sample = Fixture("sample.kvp");
    ASSERT_FALSE(sample.empty());
    const char* expected =
        "name=\"Tower one\" hp=\"250\" platform=\"desktop\" "
        "weapons=\"\"{gun=\"laser\"{damage=\"12.5\" range=\"40\"} gun=\"rocket\"{damage=\"90\"}} "
        "tags=\"\"{ground=\"\" air=\"\"} empty=\"\"";
    for (const char* lineEnd : {"\n", "\r\n", "\r"})
    {
        const ReadResult result = ReadText(Replace(sample, "\n", lineEnd));
        EXPECT_TRUE(result.ok) << "line end " << int(lineEnd[0]);
        EXPECT_EQ(result.tree, expected) << "line end " << int(lineEnd[0]);
    }
}

TEST(KvpRead, DuplicateKeysFirstWinsForPaths)
{
    Varn::MemoryStream stream;
    Fill(stream, "x 1\nx 2\nb {\nc 1\n}\nb {\nc 2\nd 3\n}\n");
    Varn::PTree tree;
    ASSERT_TRUE(Varn::PTreeReaderKvp(tree).Read(stream));
    EXPECT_EQ(tree.GetValue("x", "none"), "1");
    EXPECT_EQ(tree.GetValue("b.c", "none"), "1");
    EXPECT_FALSE(tree.HasChild("b.d"));
}

TEST(KvpRead, AppendsToATreeThatHasChildren)
{
    Varn::PTree tree;
    tree.AddChild("a", "0");
    Varn::MemoryStream stream;
    Fill(stream, "a 1\n");
    ASSERT_TRUE(Varn::PTreeReaderKvp(tree).Read(stream));
    EXPECT_EQ(Dump(tree), "a=\"0\" a=\"1\"");
}

TEST(KvpRead, ReadsFromTheCurrentPosition)
{
    Varn::MemoryStream stream;
    Fill(stream, "skip 1\na 2\n");
    stream.Seek(7, 0);
    Varn::PTree tree;
    ASSERT_TRUE(Varn::PTreeReaderKvp(tree).Read(stream));
    EXPECT_EQ(Dump(tree), "a=\"2\"");
    EXPECT_EQ(stream.Tell(), stream.GetSize());
}

TEST(KvpRead, OneTopLevelBlockPerCall)
{
    Varn::MemoryStream stream;
    Fill(stream, Fixture("two_blocks.kvp"));
    const std::string text = Contents(stream);

    Varn::PTree first;
    EXPECT_TRUE(Varn::PTreeReaderKvp(first, 0).Read(stream));
    EXPECT_EQ(Dump(first), "a=\"\"{b=\"1\"}");
    // The stream stays right after the closing brace of the first block.
    EXPECT_EQ(stream.Tell(), static_cast<int32_t>(text.find('}') + 1));

    Varn::PTree second;
    EXPECT_TRUE(Varn::PTreeReaderKvp(second, 0).Read(stream));
    EXPECT_EQ(Dump(second), "c=\"\"{d=\"2\"}");

    // Only a line break is left: nothing more is read.
    Varn::PTree third;
    EXPECT_TRUE(Varn::PTreeReaderKvp(third, 0).Read(stream));
    EXPECT_EQ(Dump(third), "");
    EXPECT_EQ(stream.Tell(), stream.GetSize());

    // The read-whole reader takes both blocks in one call.
    stream.Seek(0, 0);
    Varn::PTree all;
    EXPECT_TRUE(Varn::PTreeReaderKvp(all).Read(stream));
    EXPECT_EQ(Dump(all), "a=\"\"{b=\"1\"} c=\"\"{d=\"2\"}");
}

TEST(KvpRead, BlockPerCallKeepsEntriesBeforeTheBlock)
{
    Varn::MemoryStream stream;
    Fill(stream, "x 1\na {\nb {\n}\n}\ny 2\n");
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree, 0);
    EXPECT_TRUE(reader.Read(stream));
    // The inner block's brace does not end the call; the outer one does.
    EXPECT_EQ(Dump(tree), "x=\"1\" a=\"\"{b=\"\"}");
    EXPECT_TRUE(reader.Read(stream));
    EXPECT_EQ(Dump(tree), "x=\"1\" a=\"\"{b=\"\"} y=\"2\"");
}

// Top-level blocks of very different sizes (one far larger than anything the
// reader takes from the stream at once), with braces inside comments and
// quoted values, so that block ends fall anywhere in what it has read ahead.
struct BlockFile
{
    std::string text;
    std::vector<int32_t> blockEnds; // the position right after each block's "}"
    std::vector<size_t> entryCounts;
};

BlockFile MakeBlockFile()
{
    BlockFile file;
    std::mt19937 random(99);
    for (int block = 0; block < 60; ++block)
    {
        const int entries = block == 7 ? 9000 : static_cast<int>(random() % 200);
        file.text += "block" + std::to_string(block) + (block % 2 == 0 ? " {\n" : "\r\n{\r\n");
        for (int i = 0; i < entries; ++i)
        {
            file.text += "\tkey" + std::to_string(i);
            file.text += i % 3 == 0 ? " \"quoted } value\"\n" : " plain value  // } not a brace\r\n";
            if (i % 50 == 49)
                file.text += "\tinner {\n\t\tx 1\n\t}\n";
        }
        file.text += "}";
        file.blockEnds.push_back(static_cast<int32_t>(file.text.size()));
        file.entryCounts.push_back(static_cast<size_t>(entries + entries / 50));
        file.text += block % 5 == 0 ? "\n\n// between blocks\n" : "\n";
    }
    return file;
}

void ExpectBlockByBlock(Varn::SeekableStream& stream, const BlockFile& file)
{
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree, 0);
    for (size_t block = 0; block < file.blockEnds.size(); ++block)
    {
        ASSERT_TRUE(reader.Read(stream)) << block;
        ASSERT_EQ(stream.Tell(), file.blockEnds[block]) << block;
        ASSERT_EQ(tree.ChildCount(), block + 1);
        const Varn::PTree::Child& last = tree.GetChildren().back();
        EXPECT_EQ(last.first, ("block" + std::to_string(block)).c_str());
        EXPECT_EQ(last.second.ChildCount(), file.entryCounts[block]) << block;
    }
    EXPECT_EQ(tree.GetValue("block7.key0", ""), "quoted } value");
    EXPECT_EQ(tree.GetValue("block7.key1", ""), "plain value");
    // Only blank lines and a comment are left: the last call reads them.
    EXPECT_TRUE(reader.Read(stream));
    EXPECT_EQ(stream.Tell(), stream.GetSize());
    EXPECT_EQ(tree.ChildCount(), file.blockEnds.size());
}

TEST(KvpRead, BlockPerCallLeavesALargeStreamRightAfterEachBlock)
{
    const BlockFile file = MakeBlockFile();
    ASSERT_GT(file.text.size(), size_t(300000));

    Varn::MemoryStream memory;
    Fill(memory, file.text);
    ExpectBlockByBlock(memory, file);

    const std::string path = VarnTest::MakeTempDir("kvp") + "/blocks.kvp";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.text.data(), 1, file.text.size(), out), file.text.size());
    std::fclose(out);
    Varn::NativeFilePosix native;
    ASSERT_EQ(native.Open(path.c_str(), Varn::NativeFilePosix::MODE_READ), 1);
    ExpectBlockByBlock(native, file);

    // Reading whole takes everything in one call.
    memory.Seek(0, 0);
    Varn::PTree all;
    EXPECT_TRUE(Varn::PTreeReaderKvp(all).Read(memory));
    EXPECT_EQ(all.ChildCount(), file.blockEnds.size());
    EXPECT_EQ(memory.Tell(), memory.GetSize());
}

// A long prefix of CR LF, CR and LF lines puts the errors far behind the
// first bytes the reader took from the stream.
std::string LongPrefix(int32_t lines)
{
    static const char* const LINE_ENDS[] = {"\r\n", "\r", "\n"};
    std::string text;
    for (int32_t i = 0; i < lines; ++i)
        text += "filler" + std::to_string(i) + " \"some value\"" + LINE_ENDS[i % 3];
    return text;
}

TEST(KvpRead, ErrorsFarIntoALargeStreamGiveTheirLineAndTheStreamPosition)
{
    {
        // A "}" with no open block, then a block: the block-per-call reader
        // reports the brace with its line and still stops right after the block.
        std::string text = LongPrefix(5000) + "}\r\na {\r\nb 1\r\n}\r\nrest 2\r\n";
        const int32_t afterBlock = static_cast<int32_t>(text.rfind('}') + 1);
        Varn::MemoryStream stream;
        Fill(stream, text);
        Varn::PTree tree;
        Varn::PTreeReaderKvp reader(tree, 0);
        const LogWatch log;
        EXPECT_FALSE(reader.Read(stream));
        EXPECT_NE(log.Text().find("Syntax error: unexpected '}' character in line 5001"), std::string::npos)
            << log.Text();
        EXPECT_EQ(stream.Tell(), afterBlock);
        EXPECT_EQ(tree.ChildCount(), size_t(5001));
        EXPECT_EQ(tree.GetValue("a.b", ""), "1");
        EXPECT_TRUE(reader.Read(stream));
        EXPECT_EQ(tree.GetValue("rest", ""), "2");
        EXPECT_EQ(stream.Tell(), stream.GetSize());
    }
    {
        // A "{" with no entry to own it, after a block, with much more to
        // read after it.
        const std::string text = LongPrefix(5000) + "x {\r\n}\r\n{\r\ny 1\r\n" + LongPrefix(3000);
        Varn::MemoryStream stream;
        Fill(stream, text);
        Varn::PTree tree;
        const LogWatch log;
        EXPECT_FALSE(Varn::PTreeReaderKvp(tree).Read(stream));
        EXPECT_NE(log.Text().find("Syntax error: unexpected '{' character in line 5003"), std::string::npos)
            << log.Text();
        EXPECT_EQ(stream.Tell(), stream.GetSize());
        size_t fillers = 0;
        for (const Varn::PTree::Child& entry : tree)
            fillers += entry.first.substr(0, 6) == "filler" && entry.second.Value() == "some value";
        EXPECT_EQ(fillers, size_t(8000));
        EXPECT_EQ(tree.ChildCount(), size_t(8002));
        EXPECT_EQ(tree.GetValue("y", ""), "1");
    }
    {
        // Nesting refused: reading ends right after the refused "{".
        std::string text = LongPrefix(4000);
        const int32_t nestStart = static_cast<int32_t>(text.size());
        for (int i = 0; i < 300; ++i)
            text += "a {\n";
        Varn::MemoryStream stream;
        Fill(stream, text);
        Varn::PTree tree;
        const LogWatch log;
        EXPECT_FALSE(Varn::PTreeReaderKvp(tree, 0).Read(stream));
        EXPECT_NE(log.Text().find("Syntax error: blocks nested deeper than 256 levels in line 4257"),
                  std::string::npos)
            << log.Text();
        EXPECT_EQ(stream.Tell(), nestStart + 256 * 4 + 3);
    }
}

struct ErrorCase
{
    const char* name;
    const char* input;
    int32_t readWhole;
    const char* expected;
    const char* message;
};

// Malformed input: each is logged, the read fails, and everything that
// could be read is in the tree.
const ErrorCase ERROR_CASES[] = {
    {"stray open brace at the start", "{\na 1\n", 1, "a=\"1\"", "kal/varn/data/PTreeReaderKvp:"},
    {"stray open brace on the first line", "{\n", 1, "", "Syntax error: unexpected '{' character in line 1"},
    {"stray open brace after a block", "a 1\nb {\n}\n\n  {\nc 2\n", 1, "a=\"1\" b=\"\" c=\"2\"",
     "Syntax error: unexpected '{' character in line 5"},
    {"stray open brace after CR LF lines", "a {\r\n}\r\n\r\n{\r\nc 2\r\n", 1, "a=\"\" c=\"2\"",
     "Syntax error: unexpected '{' character in line 4"},
    {"stray open brace after CR lines", "a {\r}\r// x\r{\rc 2\r", 1, "a=\"\" c=\"2\"",
     "Syntax error: unexpected '{' character in line 4"},
    {"line of a brace after skipped lines", "#ifndef win32\nx\ny\n#endif\n{\n", 1, "",
     "Syntax error: unexpected '{' character in line 5"},
    {"missing close brace", "a {\nb 1\nc {\nd 2\n", 1, "a=\"\"{b=\"1\" c=\"\"{d=\"2\"}}",
     "Syntax error: missing '}'"},
    {"missing close brace of the first block", "a {\nb 1\n", 0, "a=\"\"{b=\"1\"}",
     "Syntax error: missing '}'"},
    {"close brace at the top level", "}\na 1\n", 1, "a=\"1\"",
     "Syntax error: unexpected '}' character in line 1"},
    {"extra close brace after a block", "a {\n}\n}\nb 2\n", 1, "a=\"\" b=\"2\"",
     "Syntax error: unexpected '}' character in line 3"},
    {"close brace at the top level, block per call", "x 1\n}\na {\nb 1\n}\nc 3\n", 0,
     "x=\"1\" a=\"\"{b=\"1\"}", "Syntax error: unexpected '}' character in line 2"},
    {"close brace after a key", "k }\nb 2\n", 1, "k=\"\" b=\"2\"",
     "Syntax error: unexpected '}' character in line 1"},
};

class KvpReadError : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(KvpReadError, IsLoggedAndFailsButKeepsWhatWasRead)
{
    const ErrorCase& row = GetParam();
    const LogWatch log;
    const ReadResult result = ReadText(row.input, row.readWhole);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.tree, row.expected);
    EXPECT_NE(log.Text().find(row.message), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Rows, KvpReadError, testing::ValuesIn(ERROR_CASES),
                         [](const testing::TestParamInfo<ErrorCase>& info)
                         {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(KvpReadErrorLogs, OptionalReportFollowsEnableLogsButTheResultDoesNot)
{
    // A "}" right after a key is an optional report; the failure result is not.
    Varn::enable_logs = false;
    const LogWatch log;
    const ReadResult quiet = ReadText("k }\n");
    Varn::enable_logs = true;
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(quiet.tree, "k=\"\"");
    EXPECT_EQ(log.Text(), "");
}

TEST(KvpReadErrorLogs, BlocksNestedTooDeeplyAreRefusedWithoutExhaustingTheStack)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "a {\n";
    const LogWatch log;
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    Varn::PTree tree;
    EXPECT_FALSE(Varn::PTreeReaderKvp(tree).Read(stream));
    EXPECT_NE(log.Text().find("Syntax error: blocks nested deeper than 256 levels in line 257"),
              std::string::npos)
        << log.Text().substr(0, 500);
    int depth = 0;
    for (const Varn::PTree* node = &tree; node->ChildCount() != 0; node = &node->begin()->second)
        ++depth;
    EXPECT_EQ(depth, 257);
    // The tree that was read can still be copied and destroyed.
    Varn::PTree copy = tree;
    EXPECT_EQ(Dump(copy), Dump(tree));
}

// ---- Writer ----

Varn::PTree ExampleTree()
{
    Varn::PTree tree;
    tree.AddChild("a", "1");
    tree.AddChild("b", "").AddChild("c", "x y");
    return tree;
}

std::string Write(const Varn::PTree& tree, int32_t pretty)
{
    Varn::MemoryStream stream;
    EXPECT_TRUE(Varn::PTreeWriterKvp(tree, pretty).Write(stream));
    return Contents(stream);
}

std::string ReadBack(const std::string& text)
{
    const ReadResult result = ReadText(text);
    EXPECT_TRUE(result.ok) << text;
    return result.tree;
}

TEST(KvpWrite, ExampleTreeInBothLayoutsMatchesTheFilesByteForByte)
{
    const Varn::PTree tree = ExampleTree();
    EXPECT_EQ(Write(tree, 1), Fixture("pretty.kvp"));
    EXPECT_EQ(Write(tree, 0), Fixture("compact.kvp"));
}

TEST(KvpWrite, SampleRoundTripsThroughBothLayouts)
{
    Varn::MemoryStream input;
    Fill(input, Fixture("sample.kvp"));
    Varn::PTree tree;
    ASSERT_TRUE(Varn::PTreeReaderKvp(tree).Read(input));

    const std::string pretty = Write(tree, 1);
    const std::string compact = Write(tree, 0);
    EXPECT_EQ(pretty, Fixture("sample_pretty.kvp"));
    EXPECT_EQ(compact, Fixture("sample_compact.kvp"));
    EXPECT_EQ(ReadBack(pretty), Dump(tree));
    EXPECT_EQ(ReadBack(compact), Dump(tree));
}

TEST(KvpWrite, RootValueAndAttributesAreNotWritten)
{
    Varn::PTree tree(Varn::UtfString("root value"));
    tree.PutAttribute("name", "n");
    tree.AddChild("a", "");
    EXPECT_EQ(Write(tree, 1), "a\n");
    EXPECT_EQ(Write(tree, 0), "a\n");
}

TEST(KvpWrite, CompactQuotesValuesWithBlanksAndLineBreaksOnly)
{
    Varn::PTree tree;
    tree.AddChild("a", "x\ty");
    tree.AddChild("b", "x\ry");
    tree.AddChild("c", "x\ny");
    tree.AddChild("d", "x\"y{");
    tree.AddChild("e", " ");
    EXPECT_EQ(Write(tree, 0), "a \"x\ty\"\nb \"x\ry\"\nc \"x\ny\"\nd x\"y{\ne \" \"\n");
}

// Random trees within the restrictions that make text round trips exact:
// keys without blanks, line breaks, quotes, braces, "//", a leading "#" or
// emptiness; values without quotes, line breaks or "//", and (compact) no
// leading brace.
TEST(KvpWrite, RandomTreesReadBackUnchanged)
{
    std::mt19937 random(1234);
    const std::string keyChars = "abcXYZ019_-.#/:";
    const std::string valueChars = "ab 19\t{}#/.";
    auto text = [&](const std::string& chars, size_t minimum)
    {
        std::string out;
        const size_t length = minimum + random() % 6;
        for (size_t i = 0; i < length; ++i)
        {
            const char c = chars[random() % chars.size()];
            if (c == '/' && !out.empty() && out.back() == '/')
                continue;
            out += c;
        }
        return out;
    };
    std::function<void(Varn::PTree&, int)> grow = [&](Varn::PTree& node, int depth)
    {
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i)
        {
            std::string key = text(keyChars, 1);
            if (key[0] == '#')
                key[0] = 'k';
            std::string value = random() % 3 == 0 ? std::string() : text(valueChars, 0);
            if (!value.empty() && (value[0] == '{' || value[0] == '}'))
                value[0] = 'v';
            Varn::PTree& child = node.AddChild(key.c_str(), value.c_str());
            if (depth < 3 && random() % 2 == 0)
                grow(child, depth + 1);
        }
    };
    for (int round = 0; round < 200; ++round)
    {
        Varn::PTree tree;
        grow(tree, 0);
        const std::string expected = Dump(tree);
        const std::string pretty = Write(tree, 1);
        const std::string compact = Write(tree, 0);
        ASSERT_EQ(ReadBack(pretty), expected) << pretty;
        // Compact values lose blanks at their ends unless they are quoted,
        // which they are whenever they hold a blank at all.
        ASSERT_EQ(ReadBack(compact), expected) << compact;
    }
}

// A stream that takes only a limited number of bytes.
class FullStream : public Varn::IOStream
{
public:
    explicit FullStream(int32_t room) : m_room(room) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override
    {
        if (m_shortWrites > 0)
            ++m_writesAfterShort;
        const int32_t taken = count < m_room ? count : m_room;
        m_bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(taken));
        m_room -= taken;
        if (taken < count)
            ++m_shortWrites;
        return taken;
    }
    std::string m_bytes;
    int32_t m_room;
    int32_t m_shortWrites = 0;
    int32_t m_writesAfterShort = 0;
};

TEST(KvpWrite, StreamThatFailsIsReportedAndStopsWriting)
{
    const Varn::PTree tree = ExampleTree();
    for (int32_t pretty : {1, 0})
    {
        const LogWatch log;
        FullStream stream(5);
        EXPECT_FALSE(Varn::PTreeWriterKvp(tree, pretty).Write(stream));
        EXPECT_NE(log.Text().find("kal/varn/data/PTreeWriterKvp:"), std::string::npos) << log.Text();
        // The write that fell short was the last one.
        EXPECT_EQ(stream.m_shortWrites, 1);
        EXPECT_EQ(stream.m_writesAfterShort, 0);
    }

    FullStream roomy(1000);
    EXPECT_TRUE(Varn::PTreeWriterKvp(tree, 1).Write(roomy));
    EXPECT_EQ(roomy.m_bytes, Fixture("pretty.kvp"));
}
} // namespace
