#include "varn/gui/definition/GuiItemDef.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiDatabase.h"

namespace Varn
{
namespace
{
const UtfString WHITE_TEXT = "255,255,255";

// Type names live for the whole run.
#define VARN_GUI_TYPE_NAME(Class, text)                                                                      \
    const UtfString& Class::GetType() const                                                                  \
    {                                                                                                        \
        static const UtfString type(text);                                                                   \
        return type;                                                                                         \
    }                                                                                                        \
    SharedPtr<GuiDef> Class::Clone() const                                                                   \
    {                                                                                                        \
        return MakeShared<Class>(*this);                                                                     \
    }

// Integer flags: any number but 0 is on ("true" reads as 0).
bool ReadIntFlag(const PTree& block, const char* key, int32_t defaultValue)
{
    return block.GetInt(key, defaultValue) != 0;
}

// The flags of a movie: on only for the text "1" exactly.
bool ReadExactOne(const PTree& block, const char* key, const char* defaultText)
{
    return block.GetValue(key, defaultText) == "1";
}

IntrusivePtr<GuiTextStyleDef> FindTextStyle(const UtfString& name)
{
    GuiDatabase* database = GuiDatabase::Instance();
    return database != nullptr ? database->GetTextStyle(name) : IntrusivePtr<GuiTextStyleDef>();
}

// A style of the definition's own. Should the database refuse the empty
// name (a style registered under it), the definition still needs one.
IntrusivePtr<GuiTextStyleDef> NewOwnStyle()
{
    GuiDatabase* database = GuiDatabase::Instance();
    IntrusivePtr<GuiTextStyleDef> style =
        database != nullptr ? database->CreateTextStyle(UtfString()) : IntrusivePtr<GuiTextStyleDef>();
    return style ? style : IntrusivePtr<GuiTextStyleDef>(new GuiTextStyleDef());
}
} // namespace

// ---- GuiDef ----

GuiDef::GuiDef(const UtfString& name)
    : m_color{1.0f, 1.0f, 1.0f, 1.0f}, m_zOrder(0.0f), m_name(name), m_offset{0.0f, 0.0f},
      m_rotationAngle(0.0f), m_scale{1.0f, 1.0f}, m_visible(true), m_alignment(0),
      m_animations(new GuiAnimationTimelineDef()), m_scripts(new GuiScriptDefMap())
{
}

GuiDef::GuiDef(const GuiDef& other) : GuiDef(other, other.m_name) {}

GuiDef::GuiDef(const GuiDef& other, const UtfString& name)
    : m_color{other.m_color[0], other.m_color[1], other.m_color[2], other.m_color[3]},
      m_zOrder(other.m_zOrder), m_name(name), m_offset{other.m_offset[0], other.m_offset[1]},
      m_rotationAngle(other.m_rotationAngle), m_scale{other.m_scale[0], other.m_scale[1]},
      m_visible(other.m_visible), m_alignment(other.m_alignment),
      m_animations(new GuiAnimationTimelineDef(*other.m_animations)),
      m_scripts(new GuiScriptDefMap(*other.m_scripts))
{
}

GuiDef::~GuiDef() = default;

bool GuiDef::IsSameKind(const GuiDef& other) const
{
    const bool same = GetType() == other.GetType();
    VARN_CHECK(same);
    return same;
}

void GuiDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    m_alignment = other.m_alignment;
    for (int32_t i = 0; i < 4; ++i)
        m_color[i] = other.m_color[i];
    m_offset[0] = other.m_offset[0];
    m_offset[1] = other.m_offset[1];
    m_rotationAngle = other.m_rotationAngle;
    m_scale[0] = other.m_scale[0];
    m_scale[1] = other.m_scale[1];
    m_visible = other.m_visible;
    m_zOrder = other.m_zOrder;
    m_animations = new GuiAnimationTimelineDef(*other.m_animations);
    m_scripts = new GuiScriptDefMap(*other.m_scripts);
}

void GuiDef::LoadCommon(const PTree& block)
{
    const float offsetX = block.GetFloat("offset_x", 0.0f);
    const float offsetY = block.GetFloat("offset_y", 0.0f);
    const float rotation = block.GetFloat("rotation_angle", 0.0f);
    const float scaleX = block.GetFloat("scale_x", 1.0f);
    const float scaleY = block.GetFloat("scale_y", 1.0f);
    const float zOrder = block.GetFloat("z_order", 0.0f);
    const float alpha = block.GetFloat("alpha", 1.0f);
    const int32_t visible = block.GetInt("visible", 1);
    m_alignment = GuiUtils::ParseAlignment(block.GetValue("alignment", "top_left"));
    GuiUtils::ParseItemColor(block.GetValue("color", WHITE_TEXT), m_color);
    m_offset[0] = offsetX;
    m_offset[1] = offsetY;
    m_rotationAngle = rotation;
    m_scale[0] = scaleX;
    m_scale[1] = scaleY;
    m_zOrder = zOrder;
    m_visible = visible != 0;
    // After the colour: "color" never sets alpha.
    m_color[3] = alpha;
    if (const PTree* animations = block.FindChild("animations"))
        m_animations->Load(*animations, *this);
    if (const PTree* scripts = block.FindChild("scripts"))
        m_scripts->Load(*scripts);
}

bool GuiDef::Load(const PTree& block)
{
    LoadCommon(block);
    return true;
}

void GuiDef::Save(PTree& parent) const
{
    PTree& block = parent.AddChild(m_name, UtfString());
    SaveCommon(block);
    SaveProperties(block);
}

void GuiDef::SaveProperties(PTree& block) const
{
    (void)block;
}

void GuiDef::SaveCommon(PTree& block) const
{
    block.PutValue("type", GetType());
    if (m_offset[0] != 0.0f)
        PutValue(block, "offset_x", m_offset[0]);
    if (m_offset[1] != 0.0f)
        PutValue(block, "offset_y", m_offset[1]);
    if (m_rotationAngle != 0.0f)
        PutValue(block, "rotation_angle", m_rotationAngle);
    if (m_scale[0] != 1.0f)
        PutValue(block, "scale_x", m_scale[0]);
    if (m_scale[1] != 1.0f)
        PutValue(block, "scale_y", m_scale[1]);
    PutValue(block, "z_order", m_zOrder);
    if (m_color[3] != 1.0f)
        PutValue(block, "alpha", m_color[3]);
    if (!m_visible)
        block.PutValue("visible", "0");
    if (m_alignment != 0)
        block.PutValue("alignment", GuiUtils::AlignmentName(m_alignment));
    const UtfString color = GuiUtils::FormatItemColor(m_color);
    if (color != WHITE_TEXT)
        block.PutValue("color", color);
    m_animations->Save(block);
    m_scripts->Save(block);
}

GuiScriptDef* GuiDef::GetScript(IdString id)
{
    return m_scripts->GetOrCreate(id);
}

GuiScriptDef* GuiDef::FindScript(const UtfString& name) const
{
    return m_scripts->Find(IdString(name));
}

void GuiDef::RemoveScript(const UtfString& name)
{
    m_scripts->Remove(IdString(name));
}

// ---- Images, bars and circle bars ----

GuiImageDef::GuiImageDef(const UtfString& name) : GuiDef(name) {}

VARN_GUI_TYPE_NAME(GuiImageDef, "image")

void GuiImageDef::CollectMaterials(Vector<UtfString>& out) const
{
    out.push_back(m_material);
}

void GuiImageDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiDef::CopyFrom(other);
    const GuiImageDef& image = static_cast<const GuiImageDef&>(other);
    m_materialId = image.m_materialId;
    m_material = image.m_material;
}

void GuiImageDef::LoadMaterial(const PTree& block)
{
    m_material = block.GetValue("material", "gui/default");
    m_materialId = IdString(m_material);
}

bool GuiImageDef::Load(const PTree& block)
{
    LoadCommon(block);
    LoadMaterial(block);
    return true;
}

void GuiImageDef::SaveProperties(PTree& block) const
{
    block.PutValue("material", m_material);
}

GuiBarDef::GuiBarDef(const UtfString& name)
    : GuiImageDef(name), m_direction(GUI_BAR_DIRECTION_RIGHT), m_materialType(0), m_behavior(0)
{
}

VARN_GUI_TYPE_NAME(GuiBarDef, "bar")

void GuiBarDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiImageDef::CopyFrom(other);
    const GuiBarDef& bar = static_cast<const GuiBarDef&>(other);
    m_data = bar.m_data;
    m_direction = bar.m_direction;
    m_materialType = bar.m_materialType;
    m_behavior = bar.m_behavior;
}

bool GuiBarDef::Load(const PTree& block)
{
    GuiImageDef::Load(block);
    m_data = block.GetValue("data", "1");
    m_direction = ParseGuiBarDirection(block.GetValue("direction", "right"));
    m_materialType = ParseGuiBarMaterialType(block.GetValue("material_type", "atlas"));
    m_behavior = ParseGuiBarBehavior(block.GetValue("behavior", "clamp"));
    return true;
}

void GuiBarDef::SaveProperties(PTree& block) const
{
    GuiImageDef::SaveProperties(block);
    block.PutValue("direction", GuiBarDirectionName(m_direction));
    block.PutValue("material_type", GuiBarMaterialTypeName(m_materialType));
    block.PutValue("behavior", GuiBarBehaviorName(m_behavior));
    block.PutValue("data", m_data);
}

GuiCircleBarDef::GuiCircleBarDef(const UtfString& name) : GuiImageDef(name), m_angle(0.0f) {}

VARN_GUI_TYPE_NAME(GuiCircleBarDef, "circle_bar")

void GuiCircleBarDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiImageDef::CopyFrom(other);
    m_angle = static_cast<const GuiCircleBarDef&>(other).m_angle;
}

bool GuiCircleBarDef::Load(const PTree& block)
{
    GuiImageDef::Load(block);
    m_angle = block.GetFloat("angle", 0.0f);
    return true;
}

void GuiCircleBarDef::SaveProperties(PTree& block) const
{
    GuiImageDef::SaveProperties(block);
    PutValue(block, "angle", m_angle);
}

// ---- Movies ----

GuiMovieDef::GuiMovieDef(const UtfString& name)
    : GuiDef(name), m_precache(8), m_repeat(false), m_paused(false), m_decoderPriority(1.0f),
      m_memStream(false)
{
}

VARN_GUI_TYPE_NAME(GuiMovieDef, "movie")

void GuiMovieDef::CollectMaterials(Vector<UtfString>& out) const
{
    out.push_back(m_material);
}

void GuiMovieDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiDef::CopyFrom(other);
    const GuiMovieDef& movie = static_cast<const GuiMovieDef&>(other);
    m_material = movie.m_material;
    m_precache = movie.m_precache;
    m_repeat = movie.m_repeat;
    m_paused = movie.m_paused;
    m_decoderPriority = movie.m_decoderPriority;
    m_memStream = movie.m_memStream;
}

bool GuiMovieDef::Load(const PTree& block)
{
    LoadCommon(block);
    m_material = block.GetValue("material", "gui/default");
    m_precache = block.GetInt("precache", 8);
    m_repeat = ReadExactOne(block, "repeat", "1");
    m_paused = ReadExactOne(block, "paused", "0");
    m_decoderPriority = block.GetFloat("decoder_priority", 1.0f);
    m_memStream = GetBool(block, "mem_stream", false);
    return true;
}

void GuiMovieDef::SaveProperties(PTree& block) const
{
    block.PutValue("material", m_material);
    block.PutValue("precache", UtfString::FromUInt(static_cast<uint32_t>(m_precache)));
    block.PutValue("repeat", m_repeat ? "1" : "0");
    block.PutValue("paused", m_paused ? "1" : "0");
    PutValue(block, "decoder_priority", m_decoderPriority);
}

// ---- Untextured kinds ----

GuiItemNoTextureDef::GuiItemNoTextureDef(const UtfString& name) : GuiDef(name), m_materialMode(0) {}

void GuiItemNoTextureDef::CollectMaterials(Vector<UtfString>& out) const
{
    out.push_back(GuiNoTextureMaterialName(m_materialMode));
}

void GuiItemNoTextureDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiDef::CopyFrom(other);
    m_materialMode = static_cast<const GuiItemNoTextureDef&>(other).m_materialMode;
}

void GuiItemNoTextureDef::ParseMaterialMode(const UtfString& text)
{
    if (text == "normal")
        m_materialMode = GUI_MATERIAL_MODE_NORMAL;
    else if (text == "stencil")
        m_materialMode = GUI_MATERIAL_MODE_STENCIL;
    else
        GuiUtils::LogOptional("Error: Incorrect material mode '" + text + "'", VARN_SOURCE, __LINE__);
}

void GuiItemNoTextureDef::LoadMaterialMode(const PTree& block)
{
    ParseMaterialMode(block.GetValue("material_mode", "normal"));
}

void GuiItemNoTextureDef::SaveMaterialMode(PTree& block) const
{
    if (m_materialMode == GUI_MATERIAL_MODE_STENCIL)
        block.PutValue("material_mode", "stencil");
}

// ---- Polylines ----

void GuiPolylineDefAbstract::LoadPoints(const PTree& block)
{
    const Vector<UtfString> pieces = Tokenize(block.GetValue("points", "0.0,0.0;0.0,0.0"), ",;\t", false);
    for (size_t i = 0; i + 1 < pieces.size(); i += 2)
        m_points.push_back(GuiPoint{TextToFloat(pieces[i]), TextToFloat(pieces[i + 1])});
    m_width = block.GetFloat("width", 1.0f);
}

void GuiPolylineDefAbstract::SavePoints(PTree& block) const
{
    UtfString text;
    for (const GuiPoint& point : m_points)
        text += FloatToText(point.x) + "," + FloatToText(point.y) + ";";
    block.PutValue("points", text);
    PutValue(block, "width", m_width);
}

GuiPolylineDef::GuiPolylineDef(const UtfString& name) : GuiImageDef(name), m_textureStretch(false) {}

VARN_GUI_TYPE_NAME(GuiPolylineDef, "polyline")

void GuiPolylineDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiImageDef::CopyFrom(other);
    const GuiPolylineDef& polyline = static_cast<const GuiPolylineDef&>(other);
    m_points = polyline.m_points;
    m_width = polyline.m_width;
    m_textureStretch = polyline.m_textureStretch;
}

bool GuiPolylineDef::Load(const PTree& block)
{
    GuiImageDef::Load(block);
    LoadPoints(block);
    m_textureStretch = GetBool(block, "texture_strech", false);
    return true;
}

void GuiPolylineDef::SaveProperties(PTree& block) const
{
    SavePoints(block);
    GuiImageDef::SaveProperties(block);
    block.PutValue("texture_strech", m_textureStretch ? "1" : "0");
}

GuiPolylineNoTextureDef::GuiPolylineNoTextureDef(const UtfString& name) : GuiItemNoTextureDef(name) {}

VARN_GUI_TYPE_NAME(GuiPolylineNoTextureDef, "polyline_no_texture")

void GuiPolylineNoTextureDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiItemNoTextureDef::CopyFrom(other);
    const GuiPolylineNoTextureDef& polyline = static_cast<const GuiPolylineNoTextureDef&>(other);
    m_points = polyline.m_points;
    m_width = polyline.m_width;
}

bool GuiPolylineNoTextureDef::Load(const PTree& block)
{
    LoadCommon(block);
    LoadMaterialMode(block);
    LoadPoints(block);
    return true;
}

void GuiPolylineNoTextureDef::SaveProperties(PTree& block) const
{
    SavePoints(block);
    SaveMaterialMode(block);
}

// ---- Quads and solid rings ----

GuiQuadDef::GuiQuadDef(const UtfString& name) : GuiItemNoTextureDef(name), m_size{0.0f, 0.0f} {}

VARN_GUI_TYPE_NAME(GuiQuadDef, "quad")

void GuiQuadDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiItemNoTextureDef::CopyFrom(other);
    const GuiQuadDef& quad = static_cast<const GuiQuadDef&>(other);
    m_size[0] = quad.m_size[0];
    m_size[1] = quad.m_size[1];
}

bool GuiQuadDef::Load(const PTree& block)
{
    LoadCommon(block);
    LoadMaterialMode(block);
    m_size[0] = block.GetFloat("size_x", 1.0f);
    m_size[1] = block.GetFloat("size_y", 1.0f);
    return true;
}

void GuiQuadDef::SaveProperties(PTree& block) const
{
    SaveMaterialMode(block);
    PutValue(block, "size_x", m_size[0]);
    PutValue(block, "size_y", m_size[1]);
}

GuiSolidRingDef::GuiSolidRingDef(const UtfString& name)
    : GuiItemNoTextureDef(name), m_radius(1.0f), m_innerRadius(0.0f)
{
}

VARN_GUI_TYPE_NAME(GuiSolidRingDef, "solid_ring")

void GuiSolidRingDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiItemNoTextureDef::CopyFrom(other);
    const GuiSolidRingDef& ring = static_cast<const GuiSolidRingDef&>(other);
    m_radius = ring.m_radius;
    m_innerRadius = ring.m_innerRadius;
}

bool GuiSolidRingDef::Load(const PTree& block)
{
    LoadCommon(block);
    LoadMaterialMode(block);
    m_radius = block.GetFloat("radius", 1.0f);
    m_innerRadius = block.GetFloat("inner_radius", 0.0f);
    return true;
}

void GuiSolidRingDef::SaveProperties(PTree& block) const
{
    SaveMaterialMode(block);
    PutValue(block, "radius", m_radius);
    PutValue(block, "inner_radius", m_innerRadius);
}

// ---- Text lines and text boxes ----

GuiTextLineDef::GuiTextLineDef(const UtfString& name)
    : GuiDef(name), m_translate(false), m_capitals(false), m_style(new GuiTextStyleDef())
{
}

VARN_GUI_TYPE_NAME(GuiTextLineDef, "text_line")

void GuiTextLineDef::CollectMaterials(Vector<UtfString>& out) const
{
    (void)out;
}

void GuiTextLineDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiDef::CopyFrom(other);
    const GuiTextLineDef& text = static_cast<const GuiTextLineDef&>(other);
    m_styleName = text.m_styleName;
    m_content = text.m_content;
    m_capitals = text.m_capitals;
    m_translate = text.m_translate;
    m_style = m_styleName.empty() ? text.m_style : FindTextStyle(m_styleName);
}

void GuiTextLineDef::SetStyleName(const UtfString& name)
{
    m_styleName = name;
    if (!name.empty())
        m_style = FindTextStyle(name);
}

void GuiTextLineDef::LoadTextLine(const PTree& block)
{
    m_styleName = block.GetValue("style_name", "");
    m_content = block.GetValue("content", "");
    m_capitals = ReadIntFlag(block, "capitals", 0);
    m_translate = ReadIntFlag(block, "translate", 1);
    if (!m_styleName.empty())
        m_style = FindTextStyle(m_styleName);
    else
    {
        m_style = NewOwnStyle();
        const PTree* style = block.FindChild("style");
        m_style->Load(style != nullptr ? *style : PTree::SharedEmptyTree());
    }
    LoadCommon(block);
}

bool GuiTextLineDef::Load(const PTree& block)
{
    LoadTextLine(block);
    return true;
}

void GuiTextLineDef::SaveTextLine(PTree& block) const
{
    block.PutValue("translate", m_translate ? "1" : "0");
    block.PutValue("content", m_translate ? m_content : UtfString());
    block.PutValue("capitals", m_capitals ? "1" : "0");
    block.PutValue("style_name", m_styleName);
    if (m_styleName.empty() && m_style)
        m_style->Save(block.AddChild("style", UtfString()));
}

void GuiTextLineDef::SaveProperties(PTree& block) const
{
    SaveTextLine(block);
}

GuiTextBoxDef::GuiTextBoxDef(const UtfString& name) : GuiTextLineDef(name), m_maxSize{0.0f, 0.0f} {}

VARN_GUI_TYPE_NAME(GuiTextBoxDef, "text_box")

void GuiTextBoxDef::CopyFrom(const GuiDef& other)
{
    if (!IsSameKind(other))
        return;
    GuiTextLineDef::CopyFrom(other);
    const GuiTextBoxDef& box = static_cast<const GuiTextBoxDef&>(other);
    m_maxSize[0] = box.m_maxSize[0];
    m_maxSize[1] = box.m_maxSize[1];
}

bool GuiTextBoxDef::Load(const PTree& block)
{
    m_maxSize[0] = block.GetFloat("max_size_x", 0.0f);
    m_maxSize[1] = block.GetFloat("max_size_y", 0.0f);
    LoadTextLine(block);
    return true;
}

void GuiTextBoxDef::SaveProperties(PTree& block) const
{
    block.PutValue("max_size_x", GuiUtils::FormatFixed6(m_maxSize[0]));
    block.PutValue("max_size_y", GuiUtils::FormatFixed6(m_maxSize[1]));
    SaveTextLine(block);
}
} // namespace Varn
