// The field lists of the engine's component records and their text forms.
#include "varn/entity/component/ComponentRecords.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/math/Vector.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Varn
{
namespace
{
using CompSerialization::IsBinary;

// True when the text is not empty and ends in the digit one ("1", "01").
bool TextToBool(const UtfString& text)
{
    return !text.empty() && text[text.size() - 1] == '1';
}

const char* BoolText(bool value)
{
    return value ? "1" : "0";
}

// An unsigned 16-bit decimal number: an optional sign, then digits; "-"
// negates modulo 65536. False for any other text, or a number past 65535.
bool ParseUnsignedShort(const UtfString& text, uint16_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    uint32_t number = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint32_t>(c - '0');
        if (number > 0xFFFFu)
            return false;
    }
    value = static_cast<uint16_t>(negative ? 0x10000u - number : number);
    return true;
}

bool NoSerialization(Serializer*, void*, const char*, const TypeDesc*)
{
    return true;
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Entity>()
{
    TypeDesc* type = Get().GetOrRegister<Entity>();
    type->AddField("id", &Entity::id);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<AffectorDesc>()
{
    TypeDesc* type = Get().GetOrRegister<AffectorDesc>();
    type->AddField("accessor", &AffectorDesc::m_accessor);
    type->AddField("accessor_mode", &AffectorDesc::m_accessorMode).m_function =
        &CompSerialization::SerializeAccessorMode;
    type->AddField("function", &AffectorDesc::m_function);
    type->AddField("start_value", &AffectorDesc::m_startValue).m_function =
        &CompSerialization::SerializeVector4Text;
    type->AddField("end_value", &AffectorDesc::m_endValue).m_function =
        &CompSerialization::SerializeVector4Text;
    type->AddField("const_value", &AffectorDesc::m_constValue).m_function =
        &CompSerialization::SerializeVector4Text;
    type->AddField("scale", &AffectorDesc::m_scale).m_function = &CompSerialization::SerializeVector4Text;
    type->AddField("duration", &AffectorDesc::m_duration);
    type->AddField("frequency", &AffectorDesc::m_frequency);
    type->AddField("persistance", &AffectorDesc::m_persistance);
    type->AddField("steps", &AffectorDesc::m_steps);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<AffectorComp>()
{
    TypeDesc* type = Get().GetOrRegister<AffectorComp>();
    type->AddField("affector_desc_vec", &AffectorComp::m_affectorDescVec);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<AnimationComp>()
{
    TypeDesc* type = Get().GetOrRegister<AnimationComp>();
    type->AddField("animations", &AnimationComp::m_animations);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<AnimationComp::Anim>()
{
    TypeDesc* type = Get().GetOrRegister<AnimationComp::Anim>();
    type->AddField("animName", &AnimationComp::Anim::m_animName);
    type->AddField("animTime", &AnimationComp::Anim::m_animTime);
    type->AddField("animFactor", &AnimationComp::Anim::m_animFactor);
    type->AddField("animLoop", &AnimationComp::Anim::m_animLoop);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<BlueprintComp>()
{
    TypeDesc* type = Get().GetOrRegister<BlueprintComp>();
    type->AddField("blueprint", &BlueprintComp::m_blueprint);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<IdComp>()
{
    TypeDesc* type = Get().GetOrRegister<IdComp>();
    type->AddField("name", &IdComp::m_name);
    type->AddField("group", &IdComp::m_group);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<LocalAabbComp>()
{
    TypeDesc* type = Get().GetOrRegister<LocalAabbComp>();
    type->AddField("local_aabb", &LocalAabbComp::m_localAabb);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NetRepComp>()
{
    TypeDesc* type = Get().GetOrRegister<NetRepComp>();
    type->AddField("flags", &NetRepComp::m_flags).m_function = &CompSerialization::SerializeNetRepFlags;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NoSaveComp>()
{
    // A marker: the block's presence is its whole content.
    Get().GetOrRegister<NoSaveComp>()->m_customFunction = &NoSerialization;
}

template <>
void TypeRegistry::RegisterFields<NodeAnimationComp>()
{
    TypeDesc* type = Get().GetOrRegister<NodeAnimationComp>();
    type->AddField("name", &NodeAnimationComp::m_name);
    type->AddField("is_looped", &NodeAnimationComp::m_isLooped);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NodeCullerComp>()
{
    Get().GetOrRegister<NodeCullerComp>()->m_customFunction = &CompSerialization::SerializeNodeCuller;
}

template <>
void TypeRegistry::RegisterFields<OrientComp>()
{
    TypeDesc* type = Get().GetOrRegister<OrientComp>();
    type->AddField("q", &OrientComp::m_q);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<OwnershipComp>()
{
    TypeDesc* type = Get().GetOrRegister<OwnershipComp>();
    type->AddField("children", &OwnershipComp::m_children);
    type->AddField("names", &OwnershipComp::m_names);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<ParentComp>()
{
    TypeDesc* type = Get().GetOrRegister<ParentComp>();
    type->AddField("parent", &ParentComp::m_parent);
    type->AddField("transform_type", &ParentComp::m_transformType);
    type->AddField("bone", &ParentComp::m_bone);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<ParticleDescComp>()
{
    TypeDesc* type = Get().GetOrRegister<ParticleDescComp>();
    type->AddField("name", &ParticleDescComp::m_name);
    type->AddField("flags", &ParticleDescComp::m_flags);
    type->m_differs = &CompSerialization::CompareParticleDesc;
    type->UpdateCompoundFlag();
}

namespace CompSerialization
{
bool SerializeAccessorMode(Serializer* serializer, void* field, const char*)
{
    // The key is the field's own whatever name the caller passes.
    static constexpr const char* KEY = "accessor_mode";
    int32_t& mode = *static_cast<int32_t*>(field);
    if (serializer->IsWriting())
    {
        UtfString text;
        switch (mode)
        {
        case AffectorDesc::MODE_ADD:
            text = "add";
            break;
        case AffectorDesc::MODE_SUBTRACT:
            text = "subtract";
            break;
        case AffectorDesc::MODE_MULTIPLY:
            text = "multiply";
            break;
        default:
            text = "set";
            break;
        }
        return serializer->SerializeValue(KEY, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(KEY, text))
        return false;
    if (text == "set")
        mode = AffectorDesc::MODE_SET;
    else if (text == "add")
        mode = AffectorDesc::MODE_ADD;
    else if (text == "subtract")
        mode = AffectorDesc::MODE_SUBTRACT;
    else if (text == "multiply")
        mode = AffectorDesc::MODE_MULTIPLY;
    return true;
}

namespace
{
// Three decimals as the data files write them, unless that loses the value:
// then enough digits to read back the same float, so a saved value survives a
// save and reload unchanged.
UtfString Vector4ComponentText(float component)
{
    UtfString text = UtfString::Format("%.3f", static_cast<double>(component));
    if (std::strtof(text.c_str(), nullptr) != component)
        text = UtfString::Format("%.9g", static_cast<double>(component));
    return text;
}
} // namespace

bool SerializeVector4Text(Serializer* serializer, void* field, const char* name)
{
    Math::Vector4<float>& value = *static_cast<Math::Vector4<float>*>(field);
    if (serializer->IsWriting())
    {
        const float components[4] = {value.x, value.y, value.z, value.w};
        UtfString text;
        for (int i = 0; i < 4; ++i)
        {
            if (i != 0)
                text += " ";
            text += Vector4ComponentText(components[i]);
        }
        return serializer->SerializeValue(name, text);
    }
    UtfString text;
    if (!serializer->SerializeValue(name, text))
        return false;
    // An absent or empty text, and one of no or more than four numbers, is the zero vector.
    value = Math::Vector4<float>();
    const Vector<UtfString> parts = detail::SplitText(text, ' ');
    if (parts.size() > 4)
        return true;
    float* components[4] = {&value.x, &value.y, &value.z, &value.w};
    for (size_t i = 0; i < parts.size(); ++i)
        *components[i] = static_cast<float>(std::atof(parts[i].c_str()));
    return true;
}

bool SerializeNetRepFlags(Serializer* serializer, void* field, const char* name)
{
    uint8_t& flags = *static_cast<uint8_t*>(field);
    if (IsBinary(serializer))
    {
        unsigned char byte = flags;
        if (!serializer->SerializeValue(name, byte))
            return false;
        flags = byte;
        return true;
    }
    // A key absent from the block keeps its bit.
    bool repAlways = (flags & NetRepComp::REP_ALWAYS) != 0;
    bool repOnce = (flags & NetRepComp::REP_ONCE) != 0;
    bool repVisible = (flags & NetRepComp::REP_VISIBLE) != 0;
    bool repNever = (flags & NetRepComp::REP_NEVER) != 0;
    if (!serializer->SerializeValue("rep_always", repAlways) ||
        !serializer->SerializeValue("rep_once", repOnce) ||
        !serializer->SerializeValue("rep_visible", repVisible) ||
        !serializer->SerializeValue("rep_never", repNever))
        return false;
    if (serializer->IsReading())
    {
        flags = static_cast<uint8_t>(
            (repOnce ? NetRepComp::REP_ONCE : 0) | (repAlways ? NetRepComp::REP_ALWAYS : 0) |
            (repVisible ? NetRepComp::REP_VISIBLE : 0) | (repNever ? NetRepComp::REP_NEVER : 0));
    }
    return true;
}

int CompareParticleDesc(const void* a, const void* b, const TypeDesc*)
{
    const ParticleDescComp& first = *static_cast<const ParticleDescComp*>(a);
    const ParticleDescComp& second = *static_cast<const ParticleDescComp*>(b);
    return first.m_name == second.m_name && first.m_flags == second.m_flags ? 0 : 1;
}

bool SerializeNodeCuller(Serializer* serializer, void* value, const char*, const TypeDesc*)
{
    NodeCullerComp& culler = *static_cast<NodeCullerComp*>(value);
    if (serializer->IsWriting())
    {
        UtfString size = UtfString::FromUInt(culler.m_size);
        UtfString cullType = UtfString::FromInt(culler.m_cullType);
        UtfString manual(BoolText(culler.m_manual));
        UtfString canBuild(BoolText(culler.m_canBuild));
        UtfString isBigChunk(BoolText(culler.m_isBigChunk));
        UtfString isCreateOn(BoolText(culler.m_isCreateOn));
        UtfString multiplayer = UtfString::Format("%.*g", 9, static_cast<double>(culler.m_multiplayer));
        UtfString costTypes;
        for (uint32_t id = 0; id < NavMeshCostIds::MAX_TYPES; ++id)
        {
            if ((culler.m_costTypes & (1u << id)) == 0)
                continue;
            if (!costTypes.empty())
                costTypes += "|";
            costTypes += NavMeshCostIds::GetTypeName(id);
        }
        UtfString nodes;
        for (size_t i = 0; i < culler.m_nodes.size() && culler.m_nodes[i] != NodeCullerComp::NO_NODE; ++i)
        {
            if (i != 0)
                nodes += "|";
            nodes += UtfString::FromInt(culler.m_nodes[i]);
        }
        return serializer->SerializeValue("size", size) &&
               serializer->SerializeValue("nav_mesh_cull_type", cullType) &&
               serializer->SerializeValue("manual", manual) &&
               serializer->SerializeValue("cost_type", costTypes) &&
               serializer->SerializeValue("can_build", canBuild) &&
               serializer->SerializeValue("nodes", nodes) &&
               serializer->SerializeValue("multiplayer", multiplayer) &&
               serializer->SerializeValue("is_big_chunk", isBigChunk) &&
               serializer->SerializeValue("is_create_on", isCreateOn);
    }

    // Texts a key absent from the block (or present without a value) leaves in place.
    UtfString size("0");
    UtfString cullType("0");
    UtfString manual("0");
    UtfString canBuild("0");
    UtfString isBigChunk("0");
    UtfString isCreateOn("0");
    UtfString multiplayer("1");
    UtfString nodes;
    // No cost type unless the block names some: an empty set writes the empty
    // text, which reads back as the empty set.
    UtfString costTypes;
    if (!serializer->SerializeValue("size", size) ||
        !serializer->SerializeValue("nav_mesh_cull_type", cullType) ||
        !serializer->SerializeValue("manual", manual) ||
        !serializer->SerializeValue("cost_type", costTypes) ||
        !serializer->SerializeValue("can_build", canBuild) || !serializer->SerializeValue("nodes", nodes) ||
        !serializer->SerializeValue("multiplayer", multiplayer) ||
        !serializer->SerializeValue("is_big_chunk", isBigChunk) ||
        !serializer->SerializeValue("is_create_on", isCreateOn))
        return false;

    // A key present without a value counts as absent.
    const auto orDefault = [](UtfString& text, const char* fallback)
    {
        if (text.empty())
            text = fallback;
    };
    orDefault(size, "0");
    orDefault(cullType, "0");
    orDefault(manual, "0");
    orDefault(canBuild, "0");
    orDefault(isBigChunk, "0");
    orDefault(isCreateOn, "0");
    orDefault(multiplayer, "1");

    uint16_t sizeValue = 0;
    // A size that is no unsigned 16-bit number keeps the size the component had.
    if (ParseUnsignedShort(size, sizeValue))
        culler.m_size = sizeValue;
    culler.m_cullType = std::atoi(cullType.c_str());
    culler.m_manual = TextToBool(manual);
    culler.m_canBuild = TextToBool(canBuild);
    culler.m_isBigChunk = TextToBool(isBigChunk);
    culler.m_isCreateOn = TextToBool(isCreateOn);
    culler.m_multiplayer = static_cast<float>(std::atof(multiplayer.c_str()));

    uint32_t costTypeBits = 0;
    bool costTypesOk = true;
    for (const UtfString& part : detail::SplitText(costTypes, '|'))
    {
        // An empty part ("a||b") names no cost type.
        if (part.empty())
            continue;
        if (!NavMeshCostIds::IsRegistered(part) &&
            NavMeshCostIds::GetTypeCount() >= NavMeshCostIds::MAX_TYPES)
        {
            if (enable_logs)
            {
                UtfString message("Error : Too many navigation cost types, cost type ignored: ");
                message += part;
                Log(message.c_str(), VARN_SOURCE, __LINE__);
            }
            costTypesOk = false;
            continue;
        }
        costTypeBits |= 1u << (NavMeshCostIds::GetTypeId(part) & 31u);
    }
    culler.m_costTypes = costTypeBits;

    const Vector<UtfString> nodeParts = detail::SplitText(nodes, '|');
    culler.ClearNodes();
    if (nodeParts.size() > culler.m_nodes.size())
        culler.m_nodes.resize(nodeParts.size(), NodeCullerComp::NO_NODE);
    for (size_t i = 0; i < nodeParts.size(); ++i)
        culler.m_nodes[i] = std::atoi(nodeParts[i].c_str());
    return costTypesOk;
}
} // namespace CompSerialization
} // namespace Varn
