#!/usr/bin/env python3
"""Writes data/data/materials/deferred/deferred_gbuffer.program: the G-buffer vertex and
fragment programs of every feature combination the engine's G-buffer
technique generator supports, named by its naming rule, all compiled from the
two shared sources deferred_gbuffer_vp.glsl and deferred_gbuffer_fp.glsl with
one define per feature.

Usage: tools/make_gbuffer_programs.py [output]   (default: the data file)
       tools/make_gbuffer_programs.py --check     (fails when the file is stale)
"""
import os
import sys

SKINNED = 0x1
NORMAL = 0x2
VERTEX_COLOUR = 0x4
SPECULAR = 0x8
ENVIRONMENT = 0x10
EMISSIVE = 0x20
GRADIENT = 0x40
DISSOLVE = 0x80
ALPHA_BLEND = 0x100
ENV_SPEC_MIX = 0x200
# The dissolve of a whole entity: a pattern of the screen cut away as the
# renderable's "cDissolveAmount" runs from 0 to 1 (the dissolve techniques).
FADE = 0x400

MAP_BITS = NORMAL | SPECULAR | ENVIRONMENT | EMISSIVE | DISSOLVE | ENV_SPEC_MIX


def table_masks():
    """The masks of the generator's table, in the order it adds them."""
    masks = [0, SKINNED, VERTEX_COLOUR]
    for m in range(0, MAP_BITS + 1):
        if m & ~MAP_BITS:
            continue
        if m & (ENV_SPEC_MIX | ENVIRONMENT) == ENV_SPEC_MIX | ENVIRONMENT:
            continue
        if m & (ENV_SPEC_MIX | SPECULAR) == ENV_SPEC_MIX | SPECULAR:
            continue
        masks += [m, m | SKINNED]
        if m & EMISSIVE:
            masks += [m | GRADIENT, m | GRADIENT | SKINNED]
    masks += [ALPHA_BLEND, ALPHA_BLEND | NORMAL, ALPHA_BLEND | SPECULAR, ALPHA_BLEND | NORMAL | SPECULAR]
    return sorted(set(masks))


# The dissolve techniques' fragment programs: outside the table, no material
# of their own (the dissolve generator puts them on the materials' passes).
FADE_MASKS = [FADE, FADE | NORMAL, FADE | SPECULAR, FADE | NORMAL | SPECULAR]


def names(mask):
    """(material, vertex base, fragment base) of a mask."""
    m = v = f = "deferred_gbuffer"
    if mask & SKINNED:
        m += "_skinned"
        v += "_skinned"
    elif mask & VERTEX_COLOUR:
        m += "_vertex_color"
        v += "_vertex_color"
        f += "_vertex_color"
    vmap = bool(mask & (NORMAL | ENVIRONMENT | ENV_SPEC_MIX))
    fmap = bool(mask & (NORMAL | SPECULAR | ENVIRONMENT | EMISSIVE | DISSOLVE | ENV_SPEC_MIX | FADE))
    if vmap:
        v += "_"
    if fmap:
        m += "_"
        f += "_"
    if mask & NORMAL:
        m += "n"
        v += "n"
        f += "n"
    if mask & SPECULAR:
        m += "s"
        f += "s"
    if mask & ENVIRONMENT:
        m += "e"
        v += "e"
        f += "e"
    if mask & ENV_SPEC_MIX:
        m += "semix"
        v += "e"
        f += "semix"
    if mask & EMISSIVE:
        m += "i"
        f += "i"
    if mask & GRADIENT:
        m += "g"
        f += "g"
    if mask & DISSOLVE:
        m += "d"
        f += "d"
    if mask & FADE:
        m += "f"
        f += "f"
    if vmap:
        v += "map"
    if fmap:
        m += "map"
        f += "map"
    if mask & ALPHA_BLEND:
        m += "_alpha_blend"
        f += "_alpha_blend"
    return m, v, f


VERTEX_DEFINES = [
    (SKINNED, "SKINNED"),
    (VERTEX_COLOUR, "VERTEX_COLOUR"),
    (NORMAL, "NORMAL_MAP"),
    (ENVIRONMENT | ENV_SPEC_MIX, "ENVIRONMENT_MAP"),
]
FRAGMENT_DEFINES = [
    (VERTEX_COLOUR, "VERTEX_COLOUR"),
    (NORMAL, "NORMAL_MAP"),
    (SPECULAR, "SPECULAR_MAP"),
    (ENVIRONMENT, "ENVIRONMENT_MAP"),
    (ENV_SPEC_MIX, "ENV_SPEC_MIX_MAP"),
    (EMISSIVE, "EMISSIVE_MAP"),
    (GRADIENT, "GRADIENT_MAP"),
    (DISSOLVE, "DISSOLVE_MAP"),
    (ALPHA_BLEND, "ALPHA_BLEND"),
    (FADE, "DISSOLVE_FADE"),
]


def defines(mask, table):
    return ",".join(name + "=1" for bit, name in table if mask & bit)


def fragment_samplers(mask):
    """The texture units of a pass of this mask, in the generator's order:
    the sampler of each is its unit index."""
    units = ["diffuse"]
    if mask & NORMAL:
        units.append("normal")
    if mask & SPECULAR:
        units.append("specular")
    if mask & ENVIRONMENT:
        units += ["environment", "skybox"]
    if mask & ENV_SPEC_MIX:
        units += ["env_spec_mix", "skybox"]
    if mask & EMISSIVE:
        units.append("emissive")
    if mask & GRADIENT:
        units.append("gradient")
    if mask & DISSOLVE:
        units.append("dissolve")
    return units


def render():
    vertex = {}
    fragment = {}
    for mask in table_masks():
        _, v, f = names(mask)
        # Skinning changes the vertex program only; the fragment program of
        # a skinned combination is its unskinned one's.
        vertex.setdefault(v, mask & (SKINNED | VERTEX_COLOUR | NORMAL | ENVIRONMENT | ENV_SPEC_MIX))
        fragment.setdefault(f, mask & ~SKINNED)
    for mask in FADE_MASKS:
        fragment.setdefault(names(mask)[2], mask)
    out = [
        "// Written by tools/make_material_programs.py: do not edit. The G-buffer",
        "// programs of every feature combination, from two shared sources.",
        "// %d vertex programs, %d fragment programs." % (len(vertex), len(fragment)),
        "",
    ]
    for name in sorted(vertex):
        mask = vertex[name]
        out += [
            "vertex_program %s_vp glsl" % name,
            "{",
            "    source deferred_gbuffer_vp.glsl",
        ]
        d = defines(mask, VERTEX_DEFINES)
        if d:
            out.append("    preprocessor_defines " + d)
        if mask & SKINNED:
            out.append("    includes_skeletal_animation true")
        out += [
            "    default_params",
            "    {",
            "        param_named_auto worldViewProj worldviewproj_matrix",
            "        param_named_auto worldView worldview_matrix",
        ]
        if mask & SKINNED:
            out.append("        param_named_auto worldMatrices world_matrix_array_3x4")
            out.append("        param_named_auto viewProj viewproj_matrix")
            out.append("        param_named_auto view view_matrix")
        if mask & (ENVIRONMENT | ENV_SPEC_MIX):
            out.append("        param_named_auto world world_matrix")
            out.append("        param_named_auto cameraPosition camera_position")
        out += ["    }", "}", ""]
    for name in sorted(fragment):
        mask = fragment[name]
        out += [
            "fragment_program %s_fp glsl" % name,
            "{",
            "    source deferred_gbuffer_fp.glsl",
        ]
        d = defines(mask, FRAGMENT_DEFINES)
        if d:
            out.append("    preprocessor_defines " + d)
        out += [
            "    default_params",
            "    {",
            "        param_named_auto surfaceDiffuse surface_diffuse_colour",
            "        param_named_auto surfaceSpecular surface_specular_colour",
            "        param_named_auto surfaceEmissive surface_emissive_colour",
            "        param_named_auto shininess surface_shininess",
            "        param_named_auto alphaReject alpha_reject_value",
        ]
        if mask & DISSOLVE:
            out.append("        param_named_auto dissolveColour surface_dissolve_colour")
        if mask & FADE:
            # Whole until the renderable's own values come.
            out.append("        param_named cDissolveAmount float 0")
            out.append("        param_named cDissolveColor float4 0 0 0 0")
        seen = set()
        for index, unit in enumerate(fragment_samplers(mask)):
            # A vertex-coloured pass keeps its diffuse unit unsampled.
            if unit in seen or (unit == "diffuse" and mask & VERTEX_COLOUR):
                continue
            seen.add(unit)
            out.append("        param_named %sMap int %d" % (unit.replace("env_spec_mix", "envSpecMix"), index))
        out += ["    }", "}", ""]
    return "\n".join(out), len(vertex), len(fragment)


FACINGS = [(True, "a", "ACCURATE_FACING"), (False, "", None)]
TYPES = [("p", "POINT"), ("oc", "ORIENTED_COMMON"), ("os", "ORIENTED_SELF"), ("pc", "PERPENDICULAR_COMMON"),
         ("ps", "PERPENDICULAR_SELF")]
ROTATIONS = [("rv", "ROTATE_VERTEX"), ("rt", "ROTATE_TEXCOORD")]


def render_particles():
    out = [
        "// Written by tools/make_material_programs.py: do not edit. The particle",
        "// programs: one geometry program per billboard configuration (accurate",
        "// facing, billboard type, rotation), named as the particle techniques are.",
        "",
        "vertex_program particle_billboard_vp glsl",
        "{",
        "    source particle_billboard_vp.glsl",
        "}",
        "",
    ]
    count = 0
    for _, facing, facing_define in FACINGS:
        for type_name, type_define in TYPES:
            for rotation_name, rotation_define in ROTATIONS:
                name = facing + type_name + rotation_name
                defines = [d + "=1" for d in (facing_define, type_define, rotation_define) if d]
                out += [
                    "geometry_program particle_billboard_%s_gp glsl" % name,
                    "{",
                    "    source particle_billboard_gp.glsl",
                    "    preprocessor_defines " + ",".join(defines),
                    "    default_params",
                    "    {",
                    "        param_named_auto viewProj viewproj_matrix",
                    "        param_named_auto view view_matrix",
                    "        param_named_auto cameraPosition camera_position",
                    "        param_named commonDirection float3 0 1 0",
                    "        param_named commonUp float3 0 0 1",
                    "    }",
                    "}",
                    "",
                ]
                count += 1
    out += [
        "vertex_program particle_ribbon_vp glsl",
        "{",
        "    source particle_ribbon_vp.glsl",
        "}",
        "",
        "geometry_program particle_ribbon_gp glsl",
        "{",
        "    source particle_ribbon_gp.glsl",
        "    default_params",
        "    {",
        "        param_named_auto viewProj viewproj_matrix",
        "        param_named_auto cameraPosition camera_position",
        "    }",
        "}",
        "",
        "// The particle materials' own pass: the particle's colour times the",
        "// diffuse texture's (unit 0).",
        "fragment_program particle_fp glsl",
        "{",
        "    source particle_fp.glsl",
        "    default_params",
        "    {",
        "        param_named diffuseMap int 0",
        "    }",
        "}",
        "",
    ]
    return "\n".join(out), count


def write(target, text, check):
    if check:
        with open(target) as existing:
            if existing.read() != text:
                sys.exit("%s is stale: run %s" % (target, sys.argv[0]))
        return
    with open(target, "w") as out:
        out.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    materials = os.path.join(here, "..", "data", "data", "materials")
    check = "--check" in sys.argv[1:]
    text, vertex_count, fragment_count = render()
    write(os.path.join(materials, "deferred", "deferred_gbuffer.program"), text, check)
    particles, billboards = render_particles()
    write(os.path.join(materials, "particle.program"), particles, check)
    if not check:
        print("G-buffer: %d entries, %d vertex and %d fragment programs; particles: %d billboard programs"
              % (len(table_masks()), vertex_count, fragment_count, billboards))


if __name__ == "__main__":
    main()
