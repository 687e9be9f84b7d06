#pragma once
// GUI item definitions: one item of a GUI screen as data (placement, colour,
// visibility, animations, scripts and the properties of its kind), read from
// the item blocks of "*.gui" and "*.gvd" files, written back, copied and
// cloned. Items are built from them; once loaded a definition is only read.
//
// Number keys read as by atof and atoi in the "C" locale; a key's default
// applies only when it is absent. Writers skip common keys that hold their
// defaults; the keys of a kind are always written.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/gui/GuiTextStyleDef.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/animations/GuiAnimationTimelineDef.h"
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>

namespace Varn
{
class GuiDef
{
public:
    explicit GuiDef(const UtfString& name);
    // Copies every member; the copy gets its own copies of the timeline and
    // the script map.
    GuiDef(const GuiDef& other);
    GuiDef(const GuiDef& other, const UtfString& name);
    GuiDef& operator=(const GuiDef&) = delete;
    virtual ~GuiDef();

    virtual const UtfString& GetType() const = 0;
    virtual SharedPtr<GuiDef> Clone() const = 0;
    // Appends the names of the materials this definition needs.
    virtual void CollectMaterials(Vector<UtfString>& out) const = 0;
    // Copies everything but the name from a definition of the same kind.
    virtual void CopyFrom(const GuiDef& other);
    // Reads the block. False when the block held an error that was logged
    // (the definition still holds what could be read).
    virtual bool Load(const PTree& block);
    // Appends a block named after the definition and writes it.
    virtual void Save(PTree& parent) const;
    // Writes the kind's own keys into the block.
    virtual void SaveProperties(PTree& block) const;
    // "type" and the common keys that differ from their defaults, the
    // animations and the scripts.
    void SaveCommon(PTree& block) const;

    // The script of that event, made empty when missing.
    GuiScriptDef* GetScript(IdString id);
    GuiScriptDef* FindScript(const UtfString& name) const;
    void RemoveScript(const UtfString& name);

    const UtfString& GetName() const { return m_name; }
    void SetName(const UtfString& name) { m_name = name; }
    const GuiAnimationTimelineDef& GetAnimations() const { return *m_animations; }
    const GuiScriptDefMap& GetScripts() const { return *m_scripts; }

    float m_color[4];
    float m_zOrder;
    UtfString m_name;
    float m_offset[2];
    float m_rotationAngle;
    float m_scale[2];
    bool m_visible;
    GuiAlignment m_alignment;
    IntrusivePtr<GuiAnimationTimelineDef> m_animations;
    IntrusivePtr<GuiScriptDefMap> m_scripts;

protected:
    // Reads the common keys of every item block.
    void LoadCommon(const PTree& block);
    // True when other is of this kind; a failed check otherwise.
    bool IsSameKind(const GuiDef& other) const;
};

class GuiImageDef : public GuiDef
{
public:
    explicit GuiImageDef(const UtfString& name);
    GuiImageDef(const GuiImageDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CollectMaterials(Vector<UtfString>& out) const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    IdString m_materialId;
    UtfString m_material;

protected:
    void LoadMaterial(const PTree& block);
};

class GuiBarDef : public GuiImageDef
{
public:
    explicit GuiBarDef(const UtfString& name);
    GuiBarDef(const GuiBarDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    UtfString m_data;
    GuiBarDirection m_direction;
    GuiBarMaterialType m_materialType;
    GuiBarBehavior m_behavior;
};

class GuiCircleBarDef : public GuiImageDef
{
public:
    explicit GuiCircleBarDef(const UtfString& name);
    GuiCircleBarDef(const GuiCircleBarDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    float m_angle;
};

class GuiMovieDef : public GuiDef
{
public:
    explicit GuiMovieDef(const UtfString& name);
    GuiMovieDef(const GuiMovieDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CollectMaterials(Vector<UtfString>& out) const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    UtfString m_material;
    int32_t m_precache;
    bool m_repeat;
    bool m_paused;
    float m_decoderPriority;
    bool m_memStream;
};

// The base of the kinds drawn without a texture.
class GuiItemNoTextureDef : public GuiDef
{
public:
    explicit GuiItemNoTextureDef(const UtfString& name);
    GuiItemNoTextureDef(const GuiItemNoTextureDef& other) = default;

    void CollectMaterials(Vector<UtfString>& out) const override;
    void CopyFrom(const GuiDef& other) override;
    // "normal" gives 0, "stencil" 1; any other text is logged and leaves
    // the mode as it is.
    void ParseMaterialMode(const UtfString& text);

    GuiMaterialMode m_materialMode;

protected:
    void LoadMaterialMode(const PTree& block);
    void SaveMaterialMode(PTree& block) const;
};

struct GuiPoint
{
    float x;
    float y;
};

// What both polyline kinds share: the points and the line width.
class GuiPolylineDefAbstract
{
public:
    virtual ~GuiPolylineDefAbstract() = default;
    virtual bool Load(const PTree& block) = 0;
    virtual void SaveProperties(PTree& block) const = 0;

    Vector<GuiPoint> m_points;
    float m_width = 1.0f;

protected:
    // Splits "points" at ",", ";" and tabs and appends the pairs; a lone
    // last coordinate has no partner and is dropped.
    void LoadPoints(const PTree& block);
    void SavePoints(PTree& block) const;
};

class GuiPolylineDef : public GuiImageDef, public GuiPolylineDefAbstract
{
public:
    explicit GuiPolylineDef(const UtfString& name);
    GuiPolylineDef(const GuiPolylineDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    bool m_textureStretch;
};

class GuiPolylineNoTextureDef : public GuiItemNoTextureDef, public GuiPolylineDefAbstract
{
public:
    explicit GuiPolylineNoTextureDef(const UtfString& name);
    GuiPolylineNoTextureDef(const GuiPolylineNoTextureDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;
};

class GuiQuadDef : public GuiItemNoTextureDef
{
public:
    explicit GuiQuadDef(const UtfString& name);
    GuiQuadDef(const GuiQuadDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    float m_size[2];
};

class GuiSolidRingDef : public GuiItemNoTextureDef
{
public:
    explicit GuiSolidRingDef(const UtfString& name);
    GuiSolidRingDef(const GuiSolidRingDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    float m_radius;
    float m_innerRadius;
};

class GuiTextLineDef : public GuiDef
{
public:
    explicit GuiTextLineDef(const UtfString& name);
    // Shares the source's style.
    GuiTextLineDef(const GuiTextLineDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CollectMaterials(Vector<UtfString>& out) const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    void SetContent(const UtfString& text) { m_content = text; }
    // A non-empty name takes the style registered under it (null when none
    // is); an empty name keeps the style.
    void SetStyleName(const UtfString& name);

    UtfString m_content;
    bool m_translate;
    bool m_capitals;
    UtfString m_styleName;
    IntrusivePtr<GuiTextStyleDef> m_style;

protected:
    void LoadTextLine(const PTree& block);
    void SaveTextLine(PTree& block) const;
};

class GuiTextBoxDef : public GuiTextLineDef
{
public:
    explicit GuiTextBoxDef(const UtfString& name);
    GuiTextBoxDef(const GuiTextBoxDef& other) = default;

    const UtfString& GetType() const override;
    SharedPtr<GuiDef> Clone() const override;
    void CopyFrom(const GuiDef& other) override;
    bool Load(const PTree& block) override;
    void SaveProperties(PTree& block) const override;

    float m_maxSize[2];
};
} // namespace Varn
