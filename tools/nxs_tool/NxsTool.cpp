// Writes the physics mesh files ("*.nxs") the engine loads, from sources the
// data keeps in text:
//
//   nxs_tool convex <model.mesh.xml> <out.nxs>       the hull of the model's vertices
//   nxs_tool triangle <model.mesh.xml> <out.nxs>     the model's triangles as they are
//   nxs_tool heightfield <samples.txt> <out.nxs>     one row of samples per line
//
// Models are Ogre's XML mesh form (the source of every ".mesh" in data/).
// A height-field text holds whole numbers from -32768 to 32767 separated by
// blanks, the same count on every line; empty lines and lines starting with
// '#' are skipped. Every file is checked with the engine's own reader before
// it is written, so the tool never writes a file the game would refuse.
#include "varn/physics/bullet/NxsPayload.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using Varn::Vector;
using Vec3 = Varn::Math::Vector3<float>;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "nxs_tool: %s\n", message.c_str());
    return 1;
}

bool ReadFloatAttribute(const pugi::xml_node& node, const char* name, float& value)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(attribute.value(), &end);
    return errno == 0 && end != attribute.value() && *end == '\0';
}

// Appends the positions of a <geometry> or <sharedgeometry> element.
bool ReadVertices(const pugi::xml_node& geometry, Vector<Vec3>& vertices, std::string& error)
{
    for (const pugi::xml_node& buffer : geometry.children("vertexbuffer"))
    {
        for (const pugi::xml_node& vertex : buffer.children("vertex"))
        {
            const pugi::xml_node position = vertex.child("position");
            if (!position)
                continue;
            Vec3 point;
            if (!ReadFloatAttribute(position, "x", point.x) || !ReadFloatAttribute(position, "y", point.y) ||
                !ReadFloatAttribute(position, "z", point.z))
            {
                error = "a <position> without numbers x, y and z";
                return false;
            }
            vertices.push_back(point);
        }
    }
    return true;
}

// Every vertex and triangle of every submesh; a submesh with its own
// geometry numbers its faces from its first vertex.
bool ReadModel(const char* path, Vector<Vec3>& vertices, Vector<uint32_t>& indices, std::string& error)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path);
    if (!parsed)
    {
        error = std::string(path) + ": " + parsed.description();
        return false;
    }
    const pugi::xml_node mesh = document.child("mesh");
    if (!mesh)
    {
        error = std::string(path) + ": no <mesh> element";
        return false;
    }
    if (!ReadVertices(mesh.child("sharedgeometry"), vertices, error))
        return false;
    const size_t shared = vertices.size();
    for (const pugi::xml_node& submesh : mesh.child("submeshes").children("submesh"))
    {
        size_t base = 0;
        size_t end = shared;
        if (!submesh.attribute("usesharedvertices").as_bool(false))
        {
            base = vertices.size();
            if (!ReadVertices(submesh.child("geometry"), vertices, error))
                return false;
            end = vertices.size();
        }
        for (const pugi::xml_node& face : submesh.child("faces").children("face"))
        {
            for (const char* corner : {"v1", "v2", "v3"})
            {
                const pugi::xml_attribute attribute = face.attribute(corner);
                const unsigned long long index = attribute.as_ullong(~0ull);
                if (!attribute || index >= end - base)
                {
                    error = std::string("a <face> corner ") + corner + " outside its vertices";
                    return false;
                }
                indices.push_back(static_cast<uint32_t>(base + index));
            }
        }
    }
    if (vertices.empty())
    {
        error = std::string(path) + ": no vertices";
        return false;
    }
    return true;
}

bool ReadHeightField(const char* path, uint32_t& rows, uint32_t& columns, Vector<int16_t>& samples,
                     std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = std::string(path) + ": cannot be opened";
        return false;
    }
    rows = 0;
    columns = 0;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber)
    {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream words(line);
        uint32_t count = 0;
        long value = 0;
        while (words >> value)
        {
            if (value < -32768 || value > 32767)
            {
                error = std::string(path) + ":" + std::to_string(lineNumber) + ": sample out of range";
                return false;
            }
            samples.push_back(static_cast<int16_t>(value));
            ++count;
        }
        if (!words.eof())
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) + ": not a whole number";
            return false;
        }
        if (rows > 0 && count != columns)
        {
            error = std::string(path) + ":" + std::to_string(lineNumber) + ": rows of different lengths";
            return false;
        }
        columns = count;
        ++rows;
    }
    return true;
}

bool WriteFile(const char* path, const Vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: nxs_tool convex|triangle|heightfield <source> <out.nxs>");
    const std::string kind = argv[1];
    Vector<uint8_t> bytes;
    std::string error;
    if (kind == "convex" || kind == "triangle")
    {
        Vector<Vec3> vertices;
        Vector<uint32_t> indices;
        if (!ReadModel(argv[2], vertices, indices, error))
            return Fail(error);
        bytes = kind == "convex" ? Varn::Nxs::WriteConvex(vertices)
                                 : Varn::Nxs::WriteTriangleMesh(vertices, indices);
    }
    else if (kind == "heightfield")
    {
        uint32_t rows = 0;
        uint32_t columns = 0;
        Vector<int16_t> samples;
        if (!ReadHeightField(argv[2], rows, columns, samples, error))
            return Fail(error);
        bytes = Varn::Nxs::WriteHeightField(rows, columns, samples);
    }
    else
    {
        return Fail("unknown kind \"" + kind + "\" (convex, triangle or heightfield)");
    }

    Varn::Nxs::MeshData check;
    Varn::UtfString refused;
    if (!Varn::Nxs::ParseNxs(bytes.data(), bytes.size(), check, refused))
        return Fail(std::string(argv[2]) + ": the engine would refuse this mesh: " + refused.c_str());
    if (!WriteFile(argv[3], bytes))
        return Fail(std::string(argv[3]) + ": cannot be written");
    return 0;
}
