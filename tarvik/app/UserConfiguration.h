#pragma once
// The user's own configuration: the save package it is stored in and what
// of the live configuration goes into it (TarvikApp.h has the application).
namespace Varn
{
class Config;
class NamedMemoryStream;
struct UserWithAttributes;
} // namespace Varn

namespace Tarvik
{
// The user record the configuration package belongs to: nobody in particular.
Varn::UserWithAttributes MakeDefaultSaveUser();
// The reference the user's configuration is saved against: the initial
// configuration with the per-run keys as the live configuration has them,
// so that neither shipped nor per-run values are written.
Varn::Config MakeUserConfigReference(const Varn::Config& initial);
// Writes the "set" lines of the live configuration's keys that differ from
// the reference, then its bindings, into the stream. False without a
// configuration or when the stream cannot take the text.
bool WriteUserConfiguration(Varn::NamedMemoryStream& stream);
// Writes the keys of the live configuration that differ from the reference
// into the package "config" (desktop platform only). False when the package
// could not be written.
bool SaveUserConfiguration();
} // namespace Tarvik
