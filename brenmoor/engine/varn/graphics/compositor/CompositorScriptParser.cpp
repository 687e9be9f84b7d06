#include "varn/graphics/compositor/CompositorScriptParser.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorLog.h"

#include <OgrePixelFormat.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace Varn
{
namespace
{
// Texture units a pass can bind.
constexpr int32_t TEXTURE_UNITS = 16;

Vector<UtfString> SplitBlanks(const UtfString& text)
{
    return Tokenize(text, " ", false);
}

Vector<UtfString> SplitBlankRuns(const UtfString& text)
{
    return Tokenize(text, " \t", true);
}

// A decimal 32-bit integer with an optional sign, nothing else; false for
// any other text.
bool ParseInteger(const UtfString& text, int32_t& out)
{
    const char* begin = text.c_str();
    if (*begin == '\0' || *begin == ' ' || *begin == '\t')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || errno != 0 || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Integers of data keys: text that is not one reads as 0.
int32_t IntegerOrZero(const UtfString& text)
{
    int32_t value = 0;
    return ParseInteger(text, value) ? value : 0;
}

float ParseFloat(const UtfString& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

uint8_t ParseByte(const UtfString& text)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(IntegerOrZero(text)) & 0xFFu);
}

int32_t ParseSortMode(const UtfString& word)
{
    static const struct
    {
        const char* word;
        int32_t code;
    } MODES[] = {{"none", SORT_NONE},
                 {"ascending", SORT_ASCENDING},
                 {"descending", SORT_DESCENDING},
                 {"rg_then_ascending", SORT_RG_THEN_ASCENDING},
                 {"rg_then_descending", SORT_RG_THEN_DESCENDING},
                 {"pass", SORT_PASS},
                 {"visitor", SORT_VISITOR}};
    for (const auto& mode : MODES)
    {
        if (word == mode.word)
            return mode.code;
    }
    return SORT_PASS;
}

CompositorPassType PassTypeOf(const UtfString& word)
{
    static const char* const WORDS[] = {"clear",         "quad",       "compute",        "render_scene",
                                        "render_shadow", "render_gui", "deferred_lights"};
    for (int32_t type = 0; type < CUSTOM; ++type)
    {
        if (word == WORDS[type])
            return static_cast<CompositorPassType>(type);
    }
    return CUSTOM;
}

// The keys every pass has. False at the first malformed line: the pass's
// further keys are not read.
bool ApplyCommonKeys(CompositorPassDesc& pass, const PTree& block)
{
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const UtfString& value = entry.second.Value();
        if (key == "viewport")
        {
            const Vector<UtfString> words = SplitBlanks(value);
            if (words.size() != 4)
            {
                LogOptional("Parsing viewport failed, four arguments required", VARN_SOURCE, __LINE__);
                return false;
            }
            for (size_t i = 0; i < 4; ++i)
                pass.m_viewport[i] = ParseFloat(words[i]);
        }
        else if (key == "input")
        {
            const Vector<UtfString> words = SplitBlanks(value);
            if (words.size() != 2 && words.size() != 3)
            {
                LogOptional("Parsing input failed, two or three arguments required", VARN_SOURCE, __LINE__);
                return false;
            }
            int32_t unit = 0;
            int32_t surface = 0;
            // A pass has 16 texture units; a line that names another unit, or
            // a surface that is no index, would bind nothing real.
            if (!ParseInteger(words[0], unit) || unit < 0 || unit >= TEXTURE_UNITS ||
                (words.size() == 3 && (!ParseInteger(words[2], surface) || surface < 0)))
            {
                LogOptional("Compositor pass input refused, units are 0 to 15 and surfaces count from 0: " +
                                value,
                            VARN_SOURCE, __LINE__);
                continue;
            }
            pass.SetInput(static_cast<uint32_t>(unit), IdString(words[1]), static_cast<uint32_t>(surface));
        }
        else if (key == "depth_mode")
        {
            pass.m_depthReadOnly = value == "read_only";
        }
    }
    return true;
}

void ApplyClearKeys(CompositorPassClearDesc& pass, const PTree& block)
{
    for (const PTree::Child& entry : block)
    {
        const UtfString& value = entry.second.Value();
        if (entry.first == "clear_color")
        {
            const Vector<UtfString> words = SplitBlanks(value);
            if (words.size() > 4)
            {
                LogOptional("Color can have max 4 components.", VARN_SOURCE, __LINE__);
                pass.m_clearColor[0] = pass.m_clearColor[1] = pass.m_clearColor[2] = 0.0f;
                pass.m_clearColor[3] = 1.0f;
                continue;
            }
            for (size_t i = 0; i < 4; ++i)
                pass.m_clearColor[i] = i < words.size() ? ParseFloat(words[i]) : 1.0f;
        }
        else if (entry.first == "clear_mask")
        {
            pass.m_clearMask = 0;
            for (const UtfString& word : Tokenize(value, "|", false))
            {
                if (word.find("COLOR") != UtfString::npos)
                    pass.m_clearMask |= CLEAR_COLOR;
                else if (word.find("DEPTH") != UtfString::npos)
                    pass.m_clearMask |= CLEAR_DEPTH;
                else if (word.find("STENCIL") != UtfString::npos)
                    pass.m_clearMask |= CLEAR_STENCIL;
                else
                {
                    LogOptional("Invalid clear mask.", VARN_SOURCE, __LINE__);
                    break;
                }
            }
        }
    }
}

void ApplySceneKeys(CompositorPassRenderSceneDesc& pass, const PTree& block)
{
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const UtfString& value = entry.second.Value();
        if (key == "camera")
            pass.m_camera = IdString(value);
        else if (key == "rg_start")
            pass.m_rgStart = ParseByte(value);
        else if (key == "rg_end")
            pass.m_rgEnd = ParseByte(value);
        else if (key == "material")
            pass.m_material = value;
        else if (key == "custom_visitor")
            pass.m_customVisitor = value;
        else if (key == "sort_mode")
            pass.m_sortMode = ParseSortMode(value);
    }
}

void ApplyShadowKeys(CompositorPassShadowDesc& pass, const PTree& block)
{
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const UtfString& value = entry.second.Value();
        if (key == "light_index")
            pass.m_lightIndex = ParseByte(value);
        else if (key == "const_bias")
            pass.m_constBias = ParseFloat(value);
        else if (key == "slope_bias")
            pass.m_slopeBias = ParseFloat(value);
        else if (key == "custom_visitor")
            pass.m_shadowVisitor = value;
        else if (key == "parent_camera")
            pass.m_parentCamera = value;
    }
}

void ApplyTypeKeys(CompositorPassDesc& pass, const PTree& block)
{
    switch (pass.m_type)
    {
    case CLEAR:
        ApplyClearKeys(static_cast<CompositorPassClearDesc&>(pass), block);
        break;
    case QUAD:
    {
        auto& quad = static_cast<CompositorPassQuadDesc&>(pass);
        for (const PTree::Child& entry : block)
        {
            if (entry.first == "material")
                quad.m_material = entry.second.Value();
            else if (entry.first == "texture_camera")
                quad.m_textureCamera = entry.second.Value();
        }
        break;
    }
    case COMPUTE:
        for (const PTree::Child& entry : block)
        {
            if (entry.first == "material")
                static_cast<CompositorPassComputeDesc&>(pass).m_material = entry.second.Value();
        }
        break;
    case RENDER_SCENE:
        ApplySceneKeys(static_cast<CompositorPassRenderSceneDesc&>(pass), block);
        break;
    case RENDER_SHADOW:
        ApplySceneKeys(static_cast<CompositorPassRenderSceneDesc&>(pass), block);
        ApplyShadowKeys(static_cast<CompositorPassShadowDesc&>(pass), block);
        break;
    case DEFERRED_LIGHTS:
        for (const PTree::Child& entry : block)
        {
            if (entry.first == "camera")
                static_cast<CompositorPassDeferredLightsDesc&>(pass).m_camera =
                    IdString(entry.second.Value());
        }
        break;
    default:
        break;
    }
}
} // namespace

void CompositorScriptParser::AddListener(Listener* listener)
{
    if (listener != nullptr)
        m_listeners.insert(listener);
}

int32_t CompositorScriptParser::ParsePixelFormat(const UtfString& name)
{
    // Ogre names the depth format by its 16-bit alias only.
    if (name.size() == 8)
    {
        std::string upper(name.c_str());
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (upper == "PF_DEPTH")
            return Ogre::PF_DEPTH;
    }
    return static_cast<int32_t>(Ogre::PixelUtil::getFormatFromName(name.c_str(), false, false));
}

bool CompositorScriptParser::Parse(CompositorDescDb& database, SeekableStream& stream)
{
    PTree tree;
    PTreeReaderKvp reader(tree);
    // Syntax errors are logged by the reader; what it read is still used.
    reader.Read(stream);
    return Parse(database, tree);
}

bool CompositorScriptParser::Parse(CompositorDescDb& database, const PTree& tree)
{
    bool ok = true;
    for (const PTree::Child& entry : tree)
    {
        if (entry.first == "CompositorNode")
            ok = ParseNode(database, entry.second.Value(), entry.second) && ok;
        else if (entry.first == "CompositorNodeSelector")
            ok = ParseNodeSelector(database, entry.second.Value(), entry.second) && ok;
        else if (entry.first == "CompositorGraph")
            ok = ParseGraph(database, entry.second.Value(), entry.second) && ok;
    }
    return ok;
}

bool CompositorScriptParser::ParseNodeInput(CompositorNodeDesc& node, const UtfString& value)
{
    const Vector<UtfString> words = SplitBlanks(value);
    if (words.size() != 1 && words.size() != 2)
    {
        LogOptional("Parsing input failed, one or two arguments required", VARN_SOURCE, __LINE__);
        return false;
    }
    const int32_t index = words.size() == 2 ? IntegerOrZero(words[1]) : -1;
    if (index == -1)
        node.AddInput(words[0]);
    else
        node.AddInput(words[0], index);
    return true;
}

bool CompositorScriptParser::ParseNode(CompositorDescDb& database, const UtfString& name, const PTree& block)
{
    CompositorNodeDesc* node = database.CreateNodeDesc(name);
    if (node == nullptr)
    {
        // A script mistake, not the engine's: logged, the first node stays.
        LogOptional("Compositor node '" + name + "' already exists.", VARN_SOURCE, __LINE__);
        return false;
    }
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const UtfString& value = entry.second.Value();
        if (key == "rt")
        {
            ParseRenderTarget(*node, entry.second);
        }
        else if (key == "rt_final")
        {
            node->AddTarget(CompositorRenderTargetDesc(value, true));
        }
        else if (key == "target")
        {
            ParseTarget(*node, value, entry.second);
        }
        else if (key == "in")
        {
            if (!ParseNodeInput(*node, value))
                return false;
        }
        else if (key == "out")
        {
            node->AddOutput(value);
        }
    }
    return true;
}

void CompositorScriptParser::ParseRenderTarget(CompositorNodeDesc& node, const PTree& entry)
{
    CompositorRenderTargetDesc target;
    if (entry.Empty())
    {
        const Vector<UtfString> words = SplitBlanks(entry.Value());
        if (words.size() < 5)
        {
            LogOptional("Compositor render target needs a name, a size and a texture with its format: " +
                            entry.Value(),
                        VARN_SOURCE, __LINE__);
            return;
        }
        if (words.size() % 2 == 0)
            LogOptional("Compositor render target texture without a format ignored: " + words.back(),
                        VARN_SOURCE, __LINE__);
        target = CompositorRenderTargetDesc(words[0], ParseFloat(words[1]), ParseFloat(words[2]), words[3],
                                            ParsePixelFormat(words[4]));
        for (size_t i = 5; i + 1 < words.size(); i += 2)
            target.AddTexture(words[i], ParsePixelFormat(words[i + 1]));
    }
    else
    {
        target = CompositorRenderTargetDesc(entry.Value(), 1.0f, 1.0f, 2);
        for (const PTree::Child& line : entry)
        {
            if (line.first == "width")
                target.m_width = ParseFloat(line.second.Value());
            else if (line.first == "height")
                target.m_height = ParseFloat(line.second.Value());
            else if (line.first == "texture")
            {
                const Vector<UtfString> words = SplitBlanks(line.second.Value());
                if (words.size() == 2)
                    target.AddTexture(words[0], ParsePixelFormat(words[1]));
            }
        }
        for (const PTree::Child& line : entry)
        {
            if (line.first != "depth_buffer")
                continue;
            const Vector<UtfString> words = SplitBlanks(line.second.Value());
            if (words.size() >= 2 && words[0] == "pool")
                target.m_depthPool = IntegerOrZero(words[1]);
        }
    }
    for (Listener* listener : m_listeners)
        listener->OnRenderTarget(target);
    node.AddTarget(target);
}

void CompositorScriptParser::ParseTarget(CompositorNodeDesc& node, const UtfString& target,
                                         const PTree& block)
{
    for (const PTree::Child& entry : block)
    {
        if (entry.first != "pass")
            continue;
        const UtfString& word = entry.second.Value();
        CompositorPassDesc* pass = node.CreatePass(target, PassTypeOf(word));
        const bool commonRead = ApplyCommonKeys(*pass, entry.second);
        if (pass->m_type == CUSTOM)
        {
            auto* custom = static_cast<CompositorPassCustomDesc*>(pass);
            custom->m_properties = entry.second;
            custom->m_typeName = word;
        }
        else if (commonRead)
        {
            ApplyTypeKeys(*pass, entry.second);
        }
        for (Listener* listener : m_listeners)
            listener->OnPass(*pass);
    }
}

bool CompositorScriptParser::ParseNodeSelector(CompositorDescDb& database, const UtfString& name,
                                               const PTree& block)
{
    CompositorNodeSelectorDesc* selector = database.CreateNodeSelectorDesc(name);
    if (selector == nullptr)
    {
        LogOptional("Compositor node selector '" + name + "' already exists.", VARN_SOURCE, __LINE__);
        return false;
    }
    // The candidates first, so "in" and "out" reach each wherever they stand.
    Vector<CompositorNodeDesc*> candidates;
    for (const PTree::Child& entry : block)
    {
        if (entry.first != "CompositorNode")
            continue;
        ParseNode(database, entry.second.Value(), entry.second);
        if (CompositorNodeDesc* node = database.FindNodeDesc(entry.second.Value()))
        {
            selector->AddNode(node);
            candidates.push_back(node);
        }
    }
    for (const PTree::Child& entry : block)
    {
        const UtfString& value = entry.second.Value();
        if (entry.first == "in")
        {
            const size_t count = SplitBlanks(value).size();
            if (count != 1 && count != 2)
            {
                LogOptional("Parsing input failed, one or two arguments required", VARN_SOURCE, __LINE__);
                return false;
            }
            for (CompositorNodeDesc* node : candidates)
                ParseNodeInput(*node, value);
        }
        else if (entry.first == "out")
        {
            for (CompositorNodeDesc* node : candidates)
                node->AddOutput(value);
        }
        else if (entry.first == "ConfigOption")
        {
            selector->m_configOption = value;
            for (const PTree::Child& option : entry.second)
                selector->SetOption(option.first, option.second.Value());
        }
    }
    return true;
}

bool CompositorScriptParser::ParseGraph(CompositorDescDb& database, const UtfString& name, const PTree& block)
{
    CompositorGraphDesc* graph = database.CreateGraphDesc(name);
    if (graph == nullptr)
    {
        LogOptional("Compositor graph '" + name + "' already exists.", VARN_SOURCE, __LINE__);
        return false;
    }
    for (const PTree::Child& entry : block)
    {
        if (entry.first == "connect")
        {
            const Vector<UtfString> words = SplitBlankRuns(entry.second.Value());
            if (words.size() != 4)
            {
                LogOptional("Compositor connection requires 4 arguments", VARN_SOURCE, __LINE__);
                return false;
            }
            graph->AddConnection({words[0], words[1], words[2], words[3]});
        }
        else if (entry.first == "context")
        {
            const Vector<UtfString> words = SplitBlankRuns(entry.second.Value());
            if (words.size() != 2)
            {
                LogOptional("Compositor context requires 2 arguments", VARN_SOURCE, __LINE__);
                return false;
            }
            graph->AddContext({words[0], words[1]});
        }
    }
    return true;
}
} // namespace Varn
