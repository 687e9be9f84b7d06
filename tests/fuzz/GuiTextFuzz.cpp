// Arbitrary UTF-8 (markup, variables, image tags) laid out and built in a
// text line and in text boxes of a few sizes. The input up to its first
// zero byte is the text; what follows is the value of the variable "v".
// The counted characters of every segment must exist in its text, and no
// number that is not finite may come out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "../engine/GuiTextSupport.h"
#include "FuzzSupport.h"

namespace
{
VarnTest::GuiTextWorld* g_world = nullptr;

void CheckSegments(const Varn::GuiTextSegmentList& segments)
{
    for (const Varn::GuiTextSegment& segment : segments)
    {
        size_t characters = 0;
        for (size_t at = 0; at < segment.text.size(); ++characters)
        {
            size_t length = 1;
            Varn::GuiTextDecodeUtf8(segment.text, at, length);
            at += length;
        }
        size_t counted = 0;
        for (int32_t count : segment.lineGlyphCounts)
        {
            if (count < 0)
                std::abort();
            counted += static_cast<size_t>(count);
        }
        if (counted > characters || segment.lineWidths.size() != segment.lineGlyphCounts.size())
            std::abort();
        for (float width : segment.lineWidths)
            if (!std::isfinite(width))
                std::abort();
        if (!std::isfinite(segment.start.x) || !std::isfinite(segment.start.y))
            std::abort();
    }
}

void CheckBatches(const Varn::GuiItem& item)
{
    for (const Varn::GuiRenderBatch& batch : item.GetBatches())
    {
        for (const Varn::GuiVertex& v : batch.m_vertices)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.a))
                std::abort();
        for (uint16_t index : batch.m_indices)
            if (index >= batch.m_vertices.size())
                std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_world = new VarnTest::GuiTextWorld();
    VarnTest::GuiTextWorld::Dictionary().SetOrAddVariable("v", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t split = std::find(bytes, bytes + size, '\0') - bytes;
    const std::string text(bytes, split);
    const std::string value = split < size ? std::string(bytes + split + 1, size - split - 1) : std::string();
    VarnTest::GuiTextWorld::Dictionary().SetVariable("v", value.c_str());

    for (const bool capitals : {false, true})
    {
        auto line = VarnTest::GuiTextWorld::Line(text, capitals);
        Varn::GuiTextSegmentList segments;
        line->LayoutLine(segments, line->SubstituteVariables(text.c_str()), Varn::Math::Vector2<float>(0, 0),
                         Varn::UtfString());
        CheckSegments(segments);
        line->RebuildGeometry();
        CheckBatches(*line);
    }
    const float sizes[][2] = {{100.0f, 50.0f}, {25.0f, 1000.0f}, {0.0f, 0.0f}};
    for (const auto& boxSize : sizes)
    {
        auto box = VarnTest::GuiTextWorld::Box(text, boxSize[0], boxSize[1]);
        Varn::GuiTextSegmentList segments;
        box->LayoutBox(segments, box->SubstituteVariables(text.c_str()), Varn::Math::Vector2<float>(0, 0),
                       Varn::UtfString(), -1.0f);
        CheckSegments(segments);
        box->RebuildGeometry();
        CheckBatches(*box);
    }
    VarnTest::GuiTextWorld::Dictionary().RebuildMarkedItems(nullptr);
    return 0;
}
