#pragma once
// GGraphicsOptions: the graphics page of the options menu. It edits the
// graphics settings of "settings.ini": full-screen resolution and refresh
// rate, anti-aliasing, vertical sync, brightness, the hardware cursor and
// the detail levels.
//
// - A new resolution or refresh rate is switched on at once and must be
//   confirmed within 10 seconds (a Yes/No box counting down once a second),
//   or it is taken back; only a kept mode is written.
// - A change that restarts the graphics device first shows a wait notice
//   and renders one frame, so the notice is on screen during the slow work.
// - Anti-aliasing levels the device cannot do snap the slider back.
// - Resolutions are limited by the video memory the start-up measured.
// - When the device could not start with what the player chose and the
//   main window fell back to other settings, the page says so (a closable
//   notice) instead of silently writing the fall-back.

#include "frontend/Commands.h"
#include "gui/Form.h"
#include "gui/Window.h"

class GMessageBox;
class GWarningForm;

class GGraphicsOptions : public GForm
{
public:
    enum : int32
    {
        SliderBrightness = 0,
        DropResolution = 2,
        DropRefreshRate = 4,
        SliderAntiAlias = 6,
        SliderShadow = 8,
        CheckVSync = 10,
        SliderTextureDetail = 12,
        SliderAnisoFilter = 14,
        CheckHardwareCursor = 16,
        HiddenFirst = 17,
        SliderShading = 24,
        SliderLighting = 26,
        SliderWaterDetail = 28,
        HiddenSecond = 31,
        SliderEffectDetail = 32,
        CheckClouds = 33,
        CheckVolumetricParticles = 34,
    };
    static constexpr const char* kFormFile = "menu/forms/GraphicsOptions.form";
    static constexpr int kConfirmSeconds = 10;
    static constexpr uint32 kCountdownMs = 1000;
    // How far the two last check boxes move up (the hidden rows' room).
    static constexpr int kMoveUp = 96;
    // Engine options of the two detail settings the engine reads directly.
    static constexpr int kOptionAnisoFilter = 12;
    static constexpr int kOptionTextureDetail = 13;
    // Pixel limits of the offered resolutions by video memory.
    static constexpr int64 kPixelLimit = 3145728;
    static constexpr int64 kPixelLimitBelow192MB = 1920000;
    static constexpr int64 kPixelLimitBelow96MB = 1310720;
    static constexpr const char* kFallbackKey = "KEY_Msg_GraphicsFallback";

    GGraphicsOptions(GWidget* parent, GForm* owner);
    ~GGraphicsOptions() override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void OnTimer(uint32 id) override;
    // Fills the controls from the graphics settings.
    void Draw() override;

    void ShowWaitWarning();
    void CloseWaitWarning();

    // The most pixels a resolution may have with this much video memory.
    static int64 PixelLimit(int32 videoMemoryMB);

    GMessageBox* GetConfirmation() const { return Confirmation; }
    GWarningForm* GetWaitWarning() const { return WaitWarning; }
    GWarningForm* GetNotice() const { return Notice; }
    int32 GetCountdown() const { return Countdown; }
    int32 GetTimer() const { return Timer; }
    const GWindowDisplayMode& GetSavedMode() const { return SavedMode; }

private:
    void ChangeMode(int32 id);
    void OpenConfirmation();
    void CloseConfirmation();
    void Keep();
    void TakeBack();
    // The slow changes: detail sliders, clouds, particles, v-sync.
    void ChangeDetail(int32 id, int32 value);
    void ChangeAntiAlias(int32 value);
    // Restarts the device; false when the main window had to fall back.
    bool Restart();
    void ReportFallback();
    void SetGamma();
    // The window's client size while the game runs in a window; false on
    // the whole screen (the resolution row is then the full-screen mode).
    bool WindowedSizeShown(int32& width, int32& height);
    void EndSliderDrag(int32 id);
    void CloseNotice();
    GWideString CountdownText() const;

    GWindowDisplayMode SavedMode;
    GMessageBox* Confirmation = nullptr;
    GWarningForm* WaitWarning = nullptr;
    int32 Timer = -1;
    int32 Countdown = 0;
    // The fall-back notice.
    GWarningForm* Notice = nullptr;
};
