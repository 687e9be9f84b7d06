#pragma once
// The mission lists of the selected campaign, shared by the main menu and
// the mission selection. The sample menu starts its one campaign directly
// and keeps no list.
namespace Tarvik
{
class MissionListManager
{
};
} // namespace Tarvik
