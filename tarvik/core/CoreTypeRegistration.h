#pragma once
// The game core's reflected types: the packets, the sound and music messages
// and the campaign, reward and progress records.
namespace Tarvik
{
// Enters every record with its flags, base and fields, in alphabetical order
// of the registered names (the types their fields use come on demand). Runs
// at start-up; a repeated call finds every entry and changes nothing.
void RegisterCoreTypes();
} // namespace Tarvik
