#pragma once
// Where the GUI script loader sends the localisation tables of a resource
// group: the target interface, a recorder of the tables' names and the
// dictionary's own target. Apart from the loaders, whose base brings Ogre's
// script-loader header, so that the application can hold a target by value.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class SeekableStream;

// Where GuiLoader sends localisation tables.
class GuiLocalizationTarget
{
public:
    virtual ~GuiLocalizationTarget() = default;
    // A table whose columns are separated by separator; source is the name
    // the resource group gives the file.
    virtual void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) = 0;
};

// Keeps the names of the tables it is handed, until the dictionary reads
// them itself.
class GuiLocalizationRecorder : public GuiLocalizationTarget
{
public:
    struct Table
    {
        UtfString source;
        UtfString separator;
        int32_t size;
    };

    void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) override;
    const Vector<Table>& GetTables() const { return m_tables; }

private:
    Vector<Table> m_tables;
};

// Hands the tables to the dictionary (when there is one).
class GuiDictionaryTables : public GuiLocalizationTarget
{
public:
    void LoadCsv(SeekableStream& stream, const UtfString& separator, const UtfString& source) override;
};
} // namespace Varn
