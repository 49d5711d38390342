#pragma once
// GGameOptions: the game page of the options menu. Scrolling speeds, mouse
// inversion, automatic saves, tooltips, hints, subtitles and the other game
// options of the current profile, and the hot-key list where the player
// rebinds keys. Every change goes at once into the current options and the
// profile file is saved; there is no OK or Cancel.
//
// Binding a key: select a row and press Enter (or double-click it); the
// binding shows "_" and the next key that is no modifier, Escape included,
// becomes the binding with the modifiers held at that moment. A binding the
// profile refuses (a fixed one, or one that clashes with any hot key, the
// row's own included) opens the red "KEY_Msg_KeyConflict" notice beside the
// row and leaves everything as it was.

#include "frontend/Commands.h"
#include "gui/Form.h"

class GMultiColumnList;
class GWarningForm;

class GGameOptions : public GForm
{
public:
    enum : int32
    {
        SliderMouseScroll = 0,
        SliderKeyboardScroll = 2,
        CheckToolTips = 4,
        DropAutoSave = 5,
        ButtonDefaults = 9,
        SliderDragScroll = 10,
        CheckInvertMouseX = 12,
        CheckInvertMouseY = 13,
        CheckInvertCamDrag = 14,
        CheckUnitOcclusion = 15,
        CheckUnitAcknowledgement = 16,
        ListHotkeys = 23,
        CheckHints = 26,
        CheckSubtitles = 27,
        // Ids from here on are not the page's controls.
        ControlLimit = 28,
    };
    static constexpr const char* kFormFile = "menu/forms/GameOptions.form";
    static constexpr uint32 kHeadingColor = 0xFFCABC24u;
    static constexpr uint32 kFixedColor = 0xFFCCAA20u;
    // The engine option that hides units behind buildings.
    static constexpr int kOptionUnitOcclusion = 32;

    GGameOptions(GWidget* parent, GForm* owner);
    ~GGameOptions() override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnKeyUp(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Fills the controls and the hot-key list from the current options.
    void Draw() override;

    void BeginKeyCapture();
    void EndKeyCapture(bool accept);

    int32 GetCaptureRow() const { return CaptureRow; }
    GWarningForm* GetWarning() const { return Warning; }
    GMultiColumnList* GetHotkeyList();

    // The slider formulas: control value of a field and field of a value.
    struct GSpeedScale
    {
        float Centre;   // the field at the middle of the slider
        float Step;     // the field per slider step
        float PerField; // slider steps per unit of the field (about 1 / Step)
    };
    static constexpr GSpeedScale kMouseScroll = {0.2f, 0.03f, 33.333336f};
    static constexpr GSpeedScale kKeyboardScroll = {0.00002f, 0.000003f, 333333.31f};
    static constexpr GSpeedScale kDragScroll = {1.0f, 0.1f, 10.0f};
    static int32 SliderValue(const GSpeedScale& scale, float field, int32 maximum);
    static float FieldValue(const GSpeedScale& scale, int32 value, int32 maximum);

private:
    void FillHotkeys();
    // Updates the modifier bytes; true for a modifier key.
    bool TrackModifier(int scanCode, bool down);
    void CaptureKey(int scanCode);
    // The refusal notice: the conflict, the action whose row holds the key
    // (or that the game keeps it, or that it is this row's own key) and how
    // to dismiss the notice.
    static GWideString ConflictText(int slot, uint32 scan, uint8 combo, uint8 ignore);

    int32 CaptureRow = -1;
    GWideString SavedText;
    uint8 Shift = 0;
    uint8 Alt = 0;
    uint8 Ctrl = 0;
    GWarningForm* Warning = nullptr;
};
