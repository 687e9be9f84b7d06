// System-memory vertex and index buffers behind Ogre's buffer interface:
// block sizes, zeroed contents, locks that keep data, initial data, and the
// report of a block that cannot be allocated.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/ogre/instancing/InstancingBufferManager.h"

#include "support/CountingCore.h"

#include <cstdint>
#include <string>
#include <vector>

using Varn::InstancingBufferManager;
using Varn::InstancingIndexBuffer;
using Varn::InstancingVertexBuffer;

namespace
{
std::vector<std::string> g_reports;
std::vector<int32_t> g_lines;

int32_t RecordCheck(int32_t, const char* message, const char*, const char*, int32_t line)
{
    g_reports.push_back(message != nullptr ? message : "");
    g_lines.push_back(line);
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

std::vector<uint8_t> ReadAll(Ogre::HardwareBuffer& buffer)
{
    std::vector<uint8_t> bytes(buffer.getSizeInBytes());
    buffer.readData(0, bytes.size(), bytes.data());
    return bytes;
}
} // namespace

TEST(InstancingBuffer, BlocksAreWholeMultiplesOf128BytesAndStartZeroed)
{
    struct Case
    {
        size_t vertexSize, vertexCount, block;
    } cases[] = {{1, 1, 128}, {128, 1, 128}, {12, 11, 256}, {48, 100, 4864}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertexSize * c.vertexCount);
        Ogre::HardwareVertexBufferSharedPtr buffer =
            InstancingBufferManager::GetInstance().createVertexBuffer(
                c.vertexSize, c.vertexCount, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY, false);
        EXPECT_EQ(static_cast<InstancingVertexBuffer&>(*buffer).GetBlockSize(), c.block);
        EXPECT_EQ(buffer->getSizeInBytes(), c.vertexSize * c.vertexCount);
        EXPECT_TRUE(buffer->isSystemMemory());
        EXPECT_EQ(ReadAll(*buffer), std::vector<uint8_t>(c.vertexSize * c.vertexCount, 0));
    }
    // Sizes near 4 GiB round up in full width instead of wrapping to nothing.
    EXPECT_EQ(Varn::detail::InstancingBlock::RoundedSize(0xFFFFFFF0u), size_t(0x100000000u));
}

TEST(InstancingBuffer, DiscardLockKeepsEarlierContents)
{
    Ogre::HardwareIndexBufferSharedPtr buffer = InstancingBufferManager::GetInstance().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_16BIT, 4, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE,
        false);
    auto* first = static_cast<uint16_t*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(buffer->isLocked());
    first[0] = 7;
    first[3] = 9;
    buffer->unlock();
    EXPECT_FALSE(buffer->isLocked());
    auto* second = static_cast<uint16_t*>(buffer->lock(2, 6, Ogre::HardwareBuffer::HBL_DISCARD));
    EXPECT_EQ(second[2], 9); // offset 2 bytes: index 1 onwards
    buffer->unlock();
    uint16_t out[4] = {};
    buffer->readData(0, sizeof(out), out);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[3], 9);
}

TEST(InstancingBuffer, InitialDataAndCopiesGoThroughOgresInterface)
{
    const float vertices[6] = {1, 2, 3, 4, 5, 6};
    auto& manager = InstancingBufferManager::GetInstance();
    Ogre::HardwareVertexBufferSharedPtr source =
        manager.createVertexBuffer(12, 2, Ogre::HardwareBuffer::HBU_STATIC, false, vertices);
    Ogre::HardwareVertexBufferSharedPtr copy =
        manager.createVertexBuffer(12, 2, Ogre::HardwareBuffer::HBU_STATIC, false);
    copy->copyData(*source);
    float out[6] = {};
    copy->readData(0, sizeof(out), out);
    EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(vertices, vertices + 6));

    const uint32_t indices[3] = {70000, 1, 2};
    Ogre::HardwareIndexBufferSharedPtr index = manager.createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_32BIT, 3, Ogre::HardwareBuffer::HBU_STATIC, false, indices);
    uint32_t readBack[3] = {};
    index->readData(0, sizeof(readBack), readBack);
    EXPECT_EQ(readBack[0], 70000u);
    EXPECT_EQ(index->getIndexSize(), 4u);
}

TEST(InstancingBuffer, FailedAllocationReportsTheRoundedSizeAndStaysInert)
{
    VarnTest::CountingCore core;
    core.failing = true;
    g_reports.clear();
    g_lines.clear();
    const auto previous = Varn::DeveloperBox::SetTestHook(&RecordCheck);
    const bool previousDialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    {
        Varn::detail::InstancingBlock block(1, "InstancingIndexBuffer", 91, &core);
        EXPECT_EQ(block.At(0), nullptr);
        EXPECT_EQ(block.GetSize(), 0u);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        block.Write(0, sizeof(bytes), bytes); // nothing to write into: no effect
        uint8_t out[4] = {9, 9, 9, 9};
        block.Read(0, sizeof(out), out);
        EXPECT_EQ(out[0], 9);
    }
    Varn::DeveloperBox::SetTestHook(previous);
    Varn::show_crash_dialog = previousDialog;
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "InstancingIndexBuffer: Failed to allocate: 0.125 [kB], out of memory?");
    EXPECT_EQ(g_lines[0], 91);
    EXPECT_EQ(core.deallocations, 0);
}

TEST(InstancingBuffer, TheManagerIsAnOgreBufferManagerWithoutGpuOnlyBuffers)
{
    InstancingBufferManager& manager = InstancingBufferManager::GetInstance();
    Ogre::HardwareBufferManagerBase& base = manager;
    // Through Ogre's interface: system memory, and initial data cannot be given.
    Ogre::HardwareVertexBufferSharedPtr buffer =
        base.createVertexBuffer(16, 3, Ogre::HardwareBuffer::HBU_STATIC, true);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->isSystemMemory());
    EXPECT_FALSE(buffer->hasShadowBuffer());
    EXPECT_EQ(ReadAll(*buffer), std::vector<uint8_t>(48, 0));

    EXPECT_FALSE(base.createRenderToVertexBuffer());
    EXPECT_FALSE(base.createUniformBuffer(64));
    EXPECT_FALSE(base.createCounterBuffer(64));

    // Declarations and bindings are Ogre's own.
    Ogre::VertexDeclaration* declaration = base.createVertexDeclaration();
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    EXPECT_EQ(declaration->getVertexSize(0), 12u);
    Ogre::VertexBufferBinding* binding = base.createVertexBufferBinding();
    binding->setBinding(0, buffer);
    EXPECT_EQ(binding->getBufferCount(), 1u);
    base.destroyVertexBufferBinding(binding);
    base.destroyVertexDeclaration(declaration);
}
