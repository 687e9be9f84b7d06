#pragma once
// A debug or tool panel drawn over the game (console, profiler, sound panel,
// developer panel). The base tracks whether the panel is shown and tells the
// panel when that changes. The panel's GUI group and its scene join this
// class with the GUI.
namespace Varn
{
class Overlay
{
public:
    Overlay();
    virtual ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Marks the overlay shown; OnShow runs only when it was hidden.
    void Show();
    // Marks the overlay hidden; OnHide runs only when it was shown.
    void Hide();
    bool IsShown() const { return m_shown; }

protected:
    // The overlay became shown or hidden. Nothing by default.
    virtual void OnShow();
    virtual void OnHide();

private:
    bool m_shown;
};
} // namespace Varn
