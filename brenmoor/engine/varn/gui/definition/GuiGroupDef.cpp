#include "varn/gui/definition/GuiGroupDef.h"

#include "varn/base/Errors.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

namespace Varn
{
namespace
{
SharedPtr<GuiDef> MakeChild(const UtfString& name, IdString type)
{
    static const IdString BAR("bar"), CIRCLE_BAR("circle_bar"), GROUP("group"), IMAGE("image"),
        MOVIE("movie"), POLYLINE("polyline"), POLYLINE_NO_TEXTURE("polyline_no_texture"), QUAD("quad"),
        SOLID_RING("solid_ring"), TEXT_BOX("text_box"), TEXT_LINE("text_line");
    if (type == BAR)
        return MakeShared<GuiBarDef>(name);
    if (type == CIRCLE_BAR)
        return MakeShared<GuiCircleBarDef>(name);
    if (type == GROUP)
        return MakeShared<GuiGroupDef>(name);
    if (type == IMAGE)
        return MakeShared<GuiImageDef>(name);
    if (type == MOVIE)
        return MakeShared<GuiMovieDef>(name);
    if (type == POLYLINE)
        return MakeShared<GuiPolylineDef>(name);
    if (type == POLYLINE_NO_TEXTURE)
        return MakeShared<GuiPolylineNoTextureDef>(name);
    if (type == QUAD)
        return MakeShared<GuiQuadDef>(name);
    if (type == SOLID_RING)
        return MakeShared<GuiSolidRingDef>(name);
    if (type == TEXT_BOX)
        return MakeShared<GuiTextBoxDef>(name);
    if (type == TEXT_LINE)
        return MakeShared<GuiTextLineDef>(name);
    // An unknown kind shows as a text that says so.
    SharedPtr<GuiTextLineDef> placeholder = MakeShared<GuiTextLineDef>(name);
    placeholder->m_content = "ERROR:undefined def type";
    placeholder->m_style->SetFont("arial");
    return placeholder;
}

// The definition at a dotted path; a part before the last that is no group
// is logged with the caller's wording and ends the walk.
template <class NotGroupMessage>
const GuiDef* WalkPath(const GuiGroupDef& start, const UtfString& path, NotGroupMessage notGroup)
{
    const GuiGroupDef* group = &start;
    UtfString rest = path;
    for (;;)
    {
        const size_t dot = rest.find('.');
        const UtfString head = dot == UtfString::npos ? rest : rest.SubstrBytes(0, dot);
        const auto found = group->m_children.find(head);
        if (found == group->m_children.end())
            return nullptr;
        if (dot == UtfString::npos)
            return found->second.get();
        if (found->second->GetType() != "group")
        {
            GuiUtils::LogOptional(notGroup(head), VARN_SOURCE, __LINE__);
            return nullptr;
        }
        group = static_cast<const GuiGroupDef*>(found->second.get());
        rest = rest.SubstrBytes(dot + 1);
    }
}

void CloneChildren(const GuiGroupDef::Children& from, GuiGroupDef::Children& to)
{
    for (const auto& child : from)
        to[child.first] = child.second->Clone();
}
} // namespace

GuiGroupDef::GuiGroupDef(const UtfString& name) : GuiDef(name), m_size{-1.0f, -1.0f}, m_allowOverflow(true) {}

GuiGroupDef::GuiGroupDef(const GuiGroupDef& other)
    : GuiDef(other), m_size{other.m_size[0], other.m_size[1]}, m_allowOverflow(other.m_allowOverflow)
{
    CloneChildren(other.m_children, m_children);
}

const UtfString& GuiGroupDef::GetType() const
{
    static const UtfString type("group");
    return type;
}

SharedPtr<GuiDef> GuiGroupDef::Clone() const
{
    return MakeShared<GuiGroupDef>(*this);
}

void GuiGroupDef::CollectMaterials(Vector<UtfString>& out) const
{
    for (const auto& child : m_children)
        child.second->CollectMaterials(out);
}

void GuiGroupDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiDef::CopyFrom(other);
    const GuiGroupDef& group = static_cast<const GuiGroupDef&>(other);
    m_size[0] = group.m_size[0];
    m_size[1] = group.m_size[1];
    m_allowOverflow = group.m_allowOverflow;
    CloneChildren(group.m_children, m_children);
}

bool GuiGroupDef::LoadGroup(const PTree& block)
{
    m_size[0] = block.GetFloat("width", -1.0f);
    m_size[1] = block.GetFloat("height", -1.0f);
    m_allowOverflow = block.GetInt("allow_overflow", 1) == 1;
    bool ok = true;
    for (const PTree::Child& child : block)
    {
        if (child.second.Empty() || !child.second.HasChild("type"))
            continue;
        ok = LoadChild(child.first, child.second) && ok;
    }
    return ok;
}

bool GuiGroupDef::LoadChild(const UtfString& name, const PTree& block)
{
    bool duplicate = false;
    GuiDef* child = CreateChildDef(name, IdString(block.GetValue("type", "")), &duplicate);
    const bool loaded = child->Load(block);
    return loaded && !duplicate;
}

bool GuiGroupDef::Load(const PTree& block)
{
    LoadCommon(block);
    return LoadGroup(block);
}

void GuiGroupDef::SaveProperties(PTree& block) const
{
    PutValue(block, "width", m_size[0]);
    PutValue(block, "height", m_size[1]);
    if (!m_allowOverflow)
        block.PutValue("allow_overflow", "0");
    SaveChildren(block);
}

void GuiGroupDef::SaveChildren(PTree& parent) const
{
    for (const auto& child : m_children)
        child.second->Save(parent);
}

GuiDef* GuiGroupDef::CreateChildDef(const UtfString& name, IdString type, bool* duplicate)
{
    SharedPtr<GuiDef>& slot = m_children[name];
    if (slot)
    {
        // Two items of one name in one group: a fault of the file, not of the
        // program. The later definition is kept.
        GuiUtils::LogOptional("Error: Gui definition name is already taken in requested group.", VARN_SOURCE,
                              __LINE__);
        if (duplicate != nullptr)
            *duplicate = true;
    }
    slot = MakeChild(name, type);
    return slot.get();
}

GuiDef* GuiGroupDef::GetChildDef(const UtfString& path)
{
    return const_cast<GuiDef*>(static_cast<const GuiGroupDef*>(this)->GetChildDef(path));
}

const GuiDef* GuiGroupDef::GetChildDef(const UtfString& path) const
{
    return WalkPath(*this, path,
                    [](const UtfString& head) { return "Error: '" + head + "' is not a group"; });
}

bool GuiGroupDef::HasChildDef(const UtfString& path) const
{
    return WalkPath(*this, path,
                    [](const UtfString& head) { return "Error: " + head + " is not a group"; }) != nullptr;
}

bool GuiGroupDef::RemoveChildDef(const UtfString& name)
{
    const auto found = m_children.find(name);
    if (found == m_children.end())
    {
        GuiUtils::LogOptional("Item with id " + name + " doesn't exists", VARN_SOURCE, __LINE__);
        return false;
    }
    m_children.erase(found);
    return true;
}
} // namespace Varn
