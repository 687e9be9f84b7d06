#pragma once
// A render context for draw tests: it records every call of the draws as a
// line of text, and sizes each item's constants from a table indexed by the
// item's type byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/graphics/ConstantBatchDraw.h"

class RecordingContext : public Varn::ConstantDrawContext
{
public:
    using QueueItem = Varn::QueueItem;
    using ShaderStage = Varn::ShaderStage;
    using PassConstantSizes = Varn::PassConstantSizes;

    std::vector<PassConstantSizes> sizesByType;
    uint32_t bufferBytes = 0;
    std::vector<uint32_t> batches; // draws per mapping
    std::vector<std::string> calls;
    // World matrix counts handed over, one entry per call.
    std::vector<uint32_t> worldMatrices;
    bool mapped = false;

    uint32_t GetPassConstantsSize(const QueueItem& item) override
    {
        const PassConstantSizes& s = sizesByType[item.type];
        return uint32_t(s.vertex) + s.geometry + s.fragment;
    }
    void AcquireConstantBuffer(uint32_t bytes) override
    {
        bufferBytes = bytes;
        calls.push_back("acquire" + std::to_string(bytes));
    }
    uint8_t* MapConstantBuffer() override
    {
        EXPECT_FALSE(mapped);
        mapped = true;
        m_storage.assign(bufferBytes, 0);
        batches.push_back(0);
        return m_storage.data();
    }
    void UnmapConstantBuffer() override { mapped = false; }
    bool WritePassConstants(const QueueItem& item, uint8_t* destination, uint32_t room,
                            PassConstantSizes& sizes) override
    {
        EXPECT_TRUE(mapped);
        sizes = sizesByType[item.type];
        const uint32_t total = uint32_t(sizes.vertex) + sizes.geometry + sizes.fragment;
        if (total > room)
            return false;
        EXPECT_LE(destination + total, m_storage.data() + m_storage.size());
        return true;
    }
    void BindConstantRange(ShaderStage stage, uint32_t offset, uint32_t size) override
    {
        EXPECT_FALSE(mapped);
        calls.push_back("bind" + std::to_string(int(stage)) + ":" + std::to_string(offset) + "+" +
                        std::to_string(size));
    }
    void UnbindGeometryStage() override { calls.push_back("unbind_gs"); }
    void Draw(const QueueItem&) override
    {
        EXPECT_FALSE(mapped);
        ++batches.back();
        calls.push_back("draw");
    }
    uint32_t GetProgramConstantsSize(const QueueItem& item, ShaderStage stage) override
    {
        const PassConstantSizes& s = sizesByType[item.type];
        return stage == ShaderStage::VERTEX     ? s.vertex
               : stage == ShaderStage::GEOMETRY ? s.geometry
                                                : s.fragment;
    }
    void WriteProgramConstants(const QueueItem&, ShaderStage stage, uint8_t* destination,
                               uint32_t bytes) override
    {
        EXPECT_TRUE(mapped);
        EXPECT_EQ(destination + bytes, m_storage.data() + m_storage.size());
        calls.push_back("fill" + std::to_string(int(stage)));
    }
    void BindConstantBuffer(ShaderStage stage) override
    {
        EXPECT_FALSE(mapped);
        calls.push_back("bind" + std::to_string(int(stage)));
    }
    void SetWorldMatrices(const float (*)[16], uint32_t count) override { worldMatrices.push_back(count); }

    // The calls with the acquisitions left out.
    std::vector<std::string> Binds() const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, 7, "acquire") != 0)
                out.push_back(call);
        return out;
    }

private:
    std::vector<uint8_t> m_storage;
};
