#pragma once
// What the GUI data tests share: a fresh GUI database per test, fixtures
// from tests/data/gui and property trees written as KVP text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/MemoryStream.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"
#include "varn/gui/GuiDatabase.h"

namespace VarnTest
{
inline std::string GuiFixturePath(const std::string& name)
{
    return std::string(VARN_TEST_DATA_DIR) + "/gui/" + name;
}

inline void FillStream(Varn::MemoryStream& stream, const std::string& text)
{
    if (!text.empty())
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

inline Varn::PTree ParseKvp(const std::string& text)
{
    Varn::MemoryStream stream;
    FillStream(stream, text);
    Varn::PTree tree;
    Varn::PTreeReaderKvp(tree).Read(stream);
    return tree;
}

inline std::string WriteKvp(const Varn::PTree& tree)
{
    Varn::MemoryStream out;
    Varn::PTreeWriterKvp(tree, 1).Write(out);
    std::string text(static_cast<size_t>(out.GetSize()), '\0');
    out.Seek(0, 0);
    if (!text.empty())
        out.Read(&text[0], static_cast<int32_t>(text.size()));
    return text;
}

// The checked-in KVP text under tests/data/gui/expected. With
// VARN_UPDATE_GUI_EXPECTED set the text is written there instead, for review.
inline std::string ExpectedGuiText(const std::string& name, const std::string& actual)
{
    const std::string path = GuiFixturePath("expected/" + name);
    if (std::getenv("VARN_UPDATE_GUI_EXPECTED") != nullptr)
        std::ofstream(path, std::ios::binary) << actual;
    return ReadFile(path);
}

class GuiDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { Varn::GuiDatabase::CreateInstance(); }
    void TearDown() override { Varn::GuiDatabase::DestroyInstance(); }

    Varn::GuiDatabase& Database() { return *Varn::GuiDatabase::Instance(); }

    Varn::UtfString LoadText(const std::string& text)
    {
        Varn::MemoryStream stream;
        FillStream(stream, text);
        return Database().LoadFromStream(stream);
    }
    Varn::UtfString LoadFixture(const std::string& name)
    {
        const std::string text = ReadFile(GuiFixturePath(name));
        EXPECT_FALSE(text.empty()) << name;
        return LoadText(text);
    }
};
} // namespace VarnTest
