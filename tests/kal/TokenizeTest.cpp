// Splitting texts into words, with and without quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/base/Tokenize.h"

namespace
{
struct TokenizeCase
{
    const char* text;
    const char* delimiters;
    bool skipEmpty;
    const char* quotes;
    std::vector<std::string> words;
};

TEST(Tokenize, Cases)
{
    const TokenizeCase cases[] = {
        {"", " ", true, "\"", {}},
        {"   ", " ", true, "\"", {}},
        {"  a   b  ", " ", true, "\"", {"a", "b"}},
        {"a\tb", " ", true, "\"", {"a\tb"}},
        {"\"a b\" c", " ", true, "\"", {"a b", "c"}},
        {"\"ab\"cd", " ", true, "\"", {"ab", "cd"}},
        {"x\"\"", " ", true, "\"", {"x\"\""}},
        {"\"\"", " ", true, "\"", {""}},
        {"a \"\" b", " ", true, "\"", {"a", "", "b"}},
        {"a \"b c", " ", true, "\"", {"a", "b c"}},
        {"pak,,dir", ",", false, "", {"pak", "", "dir"}},
        {",a,", ",", false, "", {"", "a"}},
        {"", ",", false, "", {}},
        {"1280x720:32", "x:", false, "", {"1280", "720", "32"}},
        {"1280x720", "x:", true, "", {"1280", "720"}},
        {"set  k\t\"v w\"", " \t", true, "\"", {"set", "k", "v w"}},
        // Multi-byte delimiters are whole characters.
        {"a\xC2\xB7" "b", "\xC2\xB7", false, "", {"a", "b"}},
    };
    for (const TokenizeCase& c : cases)
    {
        const Varn::Vector<Varn::UtfString> words =
            Varn::Tokenize(Varn::UtfString(c.text), Varn::UtfString(c.delimiters), c.skipEmpty,
                           Varn::UtfString(c.quotes));
        std::vector<std::string> got;
        for (const Varn::UtfString& w : words)
        {
            got.emplace_back(w.c_str(), w.size());
        }
        EXPECT_EQ(c.words, got) << "text: [" << c.text << "]";
    }
}

TEST(Tokenize, EmptiesTheOutputFirst)
{
    Varn::Vector<Varn::UtfString> words;
    words.push_back("stale");
    Varn::Tokenize(words, "a b", " ", true);
    ASSERT_EQ(2u, words.size());
    EXPECT_EQ("a", words[0]);
}
} // namespace
