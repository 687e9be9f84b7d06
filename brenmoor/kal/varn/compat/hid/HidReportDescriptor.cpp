#include <algorithm>
#include <map>

#include "varn/compat/hid/HidTransport.h"

namespace Varn
{
namespace
{
// Descriptors are small; anything past these bounds is not a real device.
constexpr size_t MAX_GLOBAL_STACK = 8;
constexpr size_t MAX_USAGES = 256;
constexpr size_t MAX_VALUE_CAPS = 1024;
constexpr uint64_t MAX_REPORT_BITS = 8u * 65534u;

struct GlobalState
{
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

struct LocalState
{
    std::vector<uint32_t> usages;
    uint32_t usageMinimum = 0;
    bool hasMinimum = false;
};

enum ReportKind
{
    REPORT_INPUT,
    REPORT_OUTPUT,
    REPORT_FEATURE,
    REPORT_KINDS
};

// A usage item of four bytes carries its own page in the high half.
uint32_t FullUsage(uint32_t value, size_t size, uint32_t page)
{
    return size == 4 ? value : (page << 16) | (value & 0xFFFF);
}

void AddValueCaps(const GlobalState& global, const LocalState& local, HidCaps& caps)
{
    std::vector<uint32_t> usages = local.usages;
    if (usages.empty())
        usages.push_back(local.hasMinimum ? FullUsage(local.usageMinimum, 2, global.usagePage)
                                          : FullUsage(0, 2, global.usagePage));
    // One field per usage; the last usage takes the remaining values.
    uint32_t remaining = global.reportCount;
    for (size_t i = 0; i < usages.size() && remaining > 0; ++i)
    {
        if (caps.featureValueCaps.size() >= MAX_VALUE_CAPS)
            return;
        const bool last = i + 1 == usages.size();
        const uint32_t count = last ? remaining : 1;
        remaining -= count;
        HidValueCaps cap;
        cap.usagePage = uint16_t(usages[i] >> 16);
        cap.usage = uint16_t(usages[i] & 0xFFFF);
        cap.reportCount = uint16_t(std::min<uint32_t>(count, 0xFFFF));
        cap.reportId = uint8_t(global.reportId);
        caps.featureValueCaps.push_back(cap);
    }
}
} // namespace

bool ParseHidReportDescriptor(const uint8_t* descriptor, size_t size, HidCaps& caps)
{
    caps = HidCaps();
    if (!descriptor && size > 0)
        return false;
    GlobalState global;
    std::vector<GlobalState> stack;
    LocalState local;
    // Bits per report id, for each kind of report.
    std::map<uint32_t, uint64_t> bits[REPORT_KINDS];

    size_t at = 0;
    while (at < size)
    {
        const uint8_t prefix = descriptor[at++];
        if (prefix == 0xFE)
        {
            // A long item: its data size follows, then its tag; skipped.
            if (at + 2 > size)
                return false;
            const size_t dataSize = descriptor[at];
            at += 2;
            if (dataSize > size - at)
                return false;
            at += dataSize;
            continue;
        }
        const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (dataSize > size - at)
            return false;
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i)
            value |= uint32_t(descriptor[at + i]) << (8 * i);
        at += dataSize;
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;

        if (type == 0)
        {
            int kind = -1;
            if (tag == 0x8)
                kind = REPORT_INPUT;
            else if (tag == 0x9)
                kind = REPORT_OUTPUT;
            else if (tag == 0xB)
                kind = REPORT_FEATURE;
            if (kind >= 0)
            {
                uint64_t& total = bits[kind][global.reportId];
                total += uint64_t(global.reportSize) * global.reportCount;
                if (total > MAX_REPORT_BITS)
                    return false;
                const bool constant = (value & 1) != 0;
                const bool variable = (value & 2) != 0;
                if (kind == REPORT_FEATURE && !constant && variable && global.reportSize > 1)
                    AddValueCaps(global, local, caps);
            }
            local = LocalState();
        }
        else if (type == 1)
        {
            switch (tag)
            {
            case 0x0:
                global.usagePage = value & 0xFFFF;
                break;
            case 0x7:
                global.reportSize = value;
                break;
            case 0x8:
                if (value == 0 || value > 0xFF)
                    return false;
                global.reportId = value;
                break;
            case 0x9:
                global.reportCount = value;
                break;
            case 0xA:
                if (stack.size() >= MAX_GLOBAL_STACK)
                    return false;
                stack.push_back(global);
                break;
            case 0xB:
                if (stack.empty())
                    return false;
                global = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
            if (global.reportSize > 0xFFFF || global.reportCount > 0xFFFF)
                return false;
        }
        else if (type == 2)
        {
            if (tag == 0x0)
            {
                if (local.usages.size() >= MAX_USAGES)
                    return false;
                local.usages.push_back(FullUsage(value, dataSize, global.usagePage));
            }
            else if (tag == 0x1)
            {
                local.usageMinimum = value;
                local.hasMinimum = true;
            }
        }
    }

    uint16_t* lengths[REPORT_KINDS] = {&caps.inputReportLength, &caps.outputReportLength,
                                       &caps.featureReportLength};
    for (int kind = 0; kind < REPORT_KINDS; ++kind)
    {
        uint64_t longest = 0;
        for (const auto& report : bits[kind])
            longest = std::max(longest, report.second);
        // The id byte leads every report, numbered or not.
        if (!bits[kind].empty())
            *lengths[kind] = uint16_t((longest + 7) / 8 + 1);
    }
    return true;
}
} // namespace Varn
