#pragma once
// One-line declarations of routed messages. A message's fields are listed
// once, as a field list macro of entries F(Type, Getter, name) in field
// order; the macros below turn that list into the class (constructor in
// field order, members m_<name>, and for script messages the getters
// Get<Getter>), and TARVIK_DEFINE_MSG_LUA (LuaBindingSupport.h) turns the
// same list into the script class's getter bindings, so the order a script
// sees the getters in cannot drift from the fields.
//
//   #define ATTACH_CARGO_FIELDS(F) F(uint32_t, EntityId, entityId) F(uint32_t, CargoEntity, cargoEntity)
//   TARVIK_SCRIPT_MSG(AttachCargoMsg, ATTACH_CARGO_FIELDS)
//
// A message with constants of its own lists them the same way, as entries
// C(Type, NAME, value):
//
//   #define TRIGGER_FLAGS(C) C(uint32_t, FOUND, 1) C(uint32_t, LOST, 4)
//   TARVIK_SCRIPT_MSG_WITH_CONSTANTS(TriggerMsg, TRIGGER_FIELDS, TRIGGER_FLAGS)
//
// Messages of another shape (defaults, extra methods, members that are not
// plain fields) stay written out.
#include "varn/cms/Message.h"

namespace Varn
{
class Lua;
}

// Each field entry in the shape a part of the class needs; the leading
// comma of the lists is dropped by TARVIK_MSG_TAIL.
#define TARVIK_MSG_PARAM(Type, Getter, name) , const Type& name
#define TARVIK_MSG_INIT(Type, Getter, name) , m_##name(name)
#define TARVIK_MSG_MEMBER(Type, Getter, name) Type m_##name;
#define TARVIK_MSG_GETTER(Type, Getter, name)                                                                \
    const Type& Get##Getter() const                                                                          \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }
#define TARVIK_MSG_CONSTANT(Type, NAME, value) static constexpr Type NAME = value;
#define TARVIK_NO_MSG_CONSTANTS(C)
#define TARVIK_MSG_TAIL(...) TARVIK_MSG_TAIL_(__VA_ARGS__)
#define TARVIK_MSG_TAIL_(first, ...) __VA_ARGS__

// The type name, the constructor taking every field in order and the members.
#define TARVIK_MSG_BODY(Name, FIELDS)                                                                        \
    VARN_SELF_AWARE_TYPE(#Name)                                                                              \
    explicit Name(TARVIK_MSG_TAIL(FIELDS(TARVIK_MSG_PARAM))) : TARVIK_MSG_TAIL(FIELDS(TARVIK_MSG_INIT)) {}   \
    FIELDS(TARVIK_MSG_MEMBER)

// A routed message without fields.
#define TARVIK_EMPTY_MSG(Name)                                                                               \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        VARN_SELF_AWARE_TYPE(#Name)                                                                          \
    };

// A routed message whose receivers read its fields (the getter names of its
// field list go unused), and the same with the class constants of the list
// CONSTANTS.
#define TARVIK_ROUTED_MSG(Name, FIELDS)                                                                      \
    TARVIK_ROUTED_MSG_WITH_CONSTANTS(Name, FIELDS, TARVIK_NO_MSG_CONSTANTS)
#define TARVIK_ROUTED_MSG_WITH_CONSTANTS(Name, FIELDS, CONSTANTS)                                            \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        CONSTANTS(TARVIK_MSG_CONSTANT)                                                                       \
        TARVIK_MSG_BODY(Name, FIELDS)                                                                        \
    };

// A routed message that entity scripts also read, through its getters, as
// the script class "Tarvik::<Name>"; RegisterLua comes from
// TARVIK_DEFINE_MSG_LUA in a source file.
#define TARVIK_SCRIPT_MSG(Name, FIELDS)                                                                      \
    TARVIK_SCRIPT_MSG_WITH_CONSTANTS(Name, FIELDS, TARVIK_NO_MSG_CONSTANTS)

// The same with the class constants of the list CONSTANTS.
#define TARVIK_SCRIPT_MSG_WITH_CONSTANTS(Name, FIELDS, CONSTANTS)                                            \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::" #Name;                                   \
        CONSTANTS(TARVIK_MSG_CONSTANT)                                                                       \
        FIELDS(TARVIK_MSG_GETTER)                                                                            \
        static void RegisterLua(Varn::Lua& lua);                                                             \
        TARVIK_MSG_BODY(Name, FIELDS)                                                                        \
    };
