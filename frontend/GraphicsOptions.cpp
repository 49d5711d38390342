/*
 * Fills the controls of the graphics options page from the shared graphics settings, and turns the
 * player's changes into new settings, window modes and restarts of the graphics. Draw does the
 * filling; OnCommand sends each control's change to the method that applies it. A new size or
 * refresh rate is applied at once but saved only after the player confirms it: SavedMode holds the
 * way back, and a countdown answers No by itself. Detail, vertical sync and anti-aliasing changes
 * restart the graphics behind a wait message, then save, with a notice if the restart fails.
 */
#include "frontend/GraphicsOptions.h"

#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "engine/include/IEngine.h"
#include "engine/render/RenderTarget.h"
#include "frontend/AudioOptions.h"
#include "gui/Button.h"
#include "frontend/Settings.h"
#include "frontend/SuperWindow.h"
#include "frontend/TimeStamps.h"
#include "frontend/WarningForm.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/MessageBox.h"
#include "gui/Slider.h"

namespace
{
constexpr const char* kConfirmKey = "KEY_Msg_Confirm";
constexpr const char* kConfirmWarnKey = "KEY_Msg_ConfirmWarn";
constexpr const char* kWaitKey = "KEY_Msg_WaitWarn";
constexpr const char* kDefaultRateKey = "KEY_GUI_Default";

// The detail sliders and boxes whose change restarts the device, with the
// setting each one edits (all stored as int-sized enumerations or bools).
struct GDetailSlider
{
    int32 Id;
    // Plain function pointers, so that settings of different enumeration types and bools can share
    // one table through int32.
    int32 (*Get)(const GGraphicsSettings&);
    void (*Set)(GGraphicsSettings&, int32);
};

// A setting (an enumeration or a bool) as the slider or box value.
template <typename T, T GGraphicsSettings::*Field>
int32 Get(const GGraphicsSettings& g)
{
    return int32(g.*Field);
}
// The field is a template argument, not a run-time one, so each instantiation is an ordinary
// function that fits the table's pointers.
template <typename T, T GGraphicsSettings::*Field>
void Set(GGraphicsSettings& g, int32 value)
{
    g.*Field = T(value);
}

// Draw and ChangeDetail both work from this table. A slider added here is also picked up by
// OnCommand's default case, which acts on Settled only; a check box needs a case label of its own
// there, because it reports Click.
const GDetailSlider kDetails[] = {
    {GGraphicsOptions::SliderShadow, Get<GShadow, &GGraphicsSettings::Shadow>,
     Set<GShadow, &GGraphicsSettings::Shadow>},
    {GGraphicsOptions::SliderTextureDetail, Get<GTextureDetail, &GGraphicsSettings::TextureDetail>,
     Set<GTextureDetail, &GGraphicsSettings::TextureDetail>},
    {GGraphicsOptions::SliderAnisoFilter, Get<GAnisoFilter, &GGraphicsSettings::AnisoFilter>,
     Set<GAnisoFilter, &GGraphicsSettings::AnisoFilter>},
    {GGraphicsOptions::SliderShading, Get<GShading, &GGraphicsSettings::Shading>,
     Set<GShading, &GGraphicsSettings::Shading>},
    {GGraphicsOptions::SliderLighting, Get<GLighting, &GGraphicsSettings::Lighting>,
     Set<GLighting, &GGraphicsSettings::Lighting>},
    {GGraphicsOptions::SliderWaterDetail, Get<GWWater, &GGraphicsSettings::WaterDetail>,
     Set<GWWater, &GGraphicsSettings::WaterDetail>},
    {GGraphicsOptions::SliderEffectDetail, Get<GEffectDetail, &GGraphicsSettings::EffectDetail>,
     Set<GEffectDetail, &GGraphicsSettings::EffectDetail>},
    {GGraphicsOptions::CheckClouds, Get<bool, &GGraphicsSettings::EnableClouds>,
     Set<bool, &GGraphicsSettings::EnableClouds>},
    {GGraphicsOptions::CheckVolumetricParticles, Get<bool, &GGraphicsSettings::VolumetricParticles>,
     Set<bool, &GGraphicsSettings::VolumetricParticles>},
};

// Null means the control is not a table setting; CheckVSync, for one, is handled apart because it
// belongs to the window's mode.
const GDetailSlider* FindDetail(int32 id)
{
    for (const GDetailSlider& detail : kDetails)
        if (detail.Id == id)
            return &detail;
    return nullptr;
}

// A reference to the live settings: what is written through it counts at once in memory, but lasts
// only after GetSettings().Save().
GGraphicsSettings& Graphics() { return GetSettings().GraphicsSettings; }

GWideString Localised(const char* key) { return GLocalizer::Get().Lookup(key); }

GWideString Number(const char* format, int value)
{
    GBaseString<char> text;
    text.Format(format, value);
    return GWideString(text);
}
} // namespace

GGraphicsOptions::GGraphicsOptions(GWidget* parent, GForm* owner)
{
    parent->InsertChild(this);
    CreateFromFile(11, 87, kFormFile, owner);
    const GSystemProfile& system = Graphics().System;
    // Draw and ChangeDetail test DX9Card again before they enable the water slider, so a change of
    // shading cannot bring it back on such a card.
    if (!system.DX9Card)
    {
        GetChild(SliderShading)->Enable(false);
        GetChild(SliderWaterDetail)->Enable(false);
        GetChild(CheckClouds)->Enable(false);
    }
    if (!system.VoluRender)
        GetChild(CheckVolumetricParticles)->Enable(false);
    // The effect slider is hidden but must still exist: it has a row in kDetails, and Draw sets
    // its value.
    GetChild(SliderEffectDetail)->Show(false);
    GetChild(HiddenSecond)->Show(false);
    GetChild(HiddenFirst)->Show(false);
    // The move is relative to the present position, so it must run just once for each form.
    for (int32 id : {CheckVolumetricParticles, CheckClouds})
    {
        GWidget* box = GetChild(id);
        box->SetPosition(box->GetX(), box->GetY() - kMoveUp);
    }
    Draw();
}

GGraphicsOptions::~GGraphicsOptions()
{
    // A negative Timer means none is running, so zero counts as a valid timer.
    if (Timer >= 0)
        if (GWindow* window = GetWindow())
            window->KillTimer(Timer);
    Timer = -1;
    // The boxes are children: the form's destructor deletes them; leaving
    // their modal state first keeps the window consistent.
    if (Confirmation != nullptr)
        Confirmation->Close();
    if (WaitWarning != nullptr)
        WaitWarning->EndModal();
    if (Notice != nullptr)
        Notice->EndModal();
}

// Each bound belongs to the upper class: 95 MB gets the lowest limit, 96 and 191 the middle one,
// 192 the highest.
int64 GGraphicsOptions::PixelLimit(int32 videoMemoryMB)
{
    if (videoMemoryMB < 96)
        return kPixelLimitBelow96MB;
    if (videoMemoryMB < 192)
        return kPixelLimitBelow192MB;
    return kPixelLimit;
}

bool GGraphicsOptions::OnKeyDown(uint32 virtualKey, int) { return GAudioOptions::CloseOnEscape(*this, virtualKey); }

// Can be called again at any time: both lists are cleared and refilled, and each value is read
// anew from the settings. Methods that alter the mode or fall back to other settings call it to
// bring the controls into line.
void GGraphicsOptions::Draw()
{
    GGraphicsSettings& g = Graphics();
    GIEngine* engine = GEngine::GetCurrent();

    // The size the game runs at: the window's own in a window, the
    // full-screen mode's on the whole screen. A window's size is what it
    // shows, whatever full-screen size the settings keep for later.
    int32 runWidth = g.FullScreenWidth, runHeight = g.FullScreenHeight;
    // The result is not needed: on false the two sizes are left alone and keep the full-screen
    // values set above.
    WindowedSizeShown(runWidth, runHeight);
    auto* resolutions = GetControl<GDropList>(DropResolution);
    resolutions->Clear();
    const int64 limit = PixelLimit(g.System.GraphMemory);
    GArray<GResolution> modes;
    if (engine != nullptr)
        engine->GetDisplayModes(modes);
    GArray<GResolution> shown;
    bool current = false;
    for (const GResolution& mode : modes)
    {
        // Widened before multiplying, so that a very large mode cannot overflow 32 bits. A mode
        // dropped here does not set current, so a running size above the limit is still added
        // below.
        if (mode.Width < 640 || mode.Height < 480 || int64(mode.Width) * mode.Height > limit)
            continue;
        shown.Add(mode);
        current = current || (mode.Width == runWidth && mode.Height == runHeight);
    }
    // The size the game runs at is always shown, also when the display does
    // not list it (a window of a size of its own): in its place by width,
    // then height, among the others.
    if (!current && runWidth > 0 && runHeight > 0)
    {
        int at = 0;
        // Stops at the first entry that is not smaller, which relies on the modes coming in
        // ascending order. With 800x600, 1024x768 and 1280x1024 listed, a 1024x600 window passes
        // only the first and goes in at index 1.
        while (at < shown.GetCount() &&
               (shown[at].Width < runWidth || (shown[at].Width == runWidth && shown[at].Height < runHeight)))
            ++at;
        shown.Insert(at);
        shown[at].Width = runWidth;
        shown[at].Height = runHeight;
    }
    for (const GResolution& mode : shown)
    {
        GBaseString<char> text;
        text.Format("%d x %d", mode.Width, mode.Height);
        // The row carries its size as one number, width in the low 16 bits and height in the high
        // 16: 1024 x 768 becomes 0x03000400. ChangeMode takes it apart the same way.
        const int32 item =
            resolutions->AddItem(GWideString(text).CStr(), uint32(mode.Width & 0xFFFF) | uint32(mode.Height & 0xFFFF) << 16);
        if (mode.Width == runWidth && mode.Height == runHeight)
            resolutions->SetSelection(item);
    }

    auto* rates = GetControl<GDropList>(DropRefreshRate);
    rates->Clear();
    // The default row carries 0 and is selected first, so it stays selected when the stored rate
    // is not among those listed. That is also why a reported rate of 0 is skipped below.
    rates->SetSelection(rates->AddItem(Localised(kDefaultRateKey).CStr(), 0));
    GArray<int> refresh;
    // Asked for the full-screen size even when the game runs in a window, since the rate is a
    // full-screen setting.
    if (engine != nullptr)
        engine->GetRefreshRates(g.FullScreenWidth, g.FullScreenHeight, refresh);
    for (int rate : refresh)
    {
        if (rate == 0)
            continue;
        const int32 item = rates->AddItem(Number("%d", rate).CStr(), uint32(rate));
        if (rate == g.FullScreenRefreshRate)
            rates->SetSelection(item);
    }

    auto* brightness = GetControl<GSliderH>(SliderBrightness);
    // The slider's middle stands for brightness 0 and each step for 0.02. With a maximum of 100,
    // brightness 0.5 gives 50 + 25 = 75; OnCommand does the reverse.
    brightness->SetValue(int32(float(brightness->GetMaxValue() / 2) + g.Brightness * 50.0f));
    // Levels 0, 2, 4 and 6 become positions 0 to 3; a level of 7 or more is shown as 0.
    GetControl<GSliderH>(SliderAntiAlias)->SetValue(g.AntiAlias < 7 ? g.AntiAlias / 2 : 0);
    for (const GDetailSlider& detail : kDetails)
    {
        GWidget* control = GetChild(detail.Id);
        // The table does not say which kind of control a row has; whatever is not a slider is
        // taken to be a check box.
        if (auto* slider = dynamic_cast<GSliderH*>(control))
            slider->SetValue(detail.Get(g));
        else
            GetControl<GCheckBox>(detail.Id)->SetChecked(detail.Get(g) != 0);
    }
    GetControl<GCheckBox>(CheckVSync)->SetChecked(g.FullScreenVSync);
    GetControl<GCheckBox>(CheckHardwareCursor)->SetChecked(g.HardwareCursor);
    GetChild(SliderWaterDetail)->Enable(g.Shading > 0 && g.System.DX9Card);
    GForm::Draw();
}

// Writes the sizes only when it returns true, that is, for a window that is not full screen and
// has a positive size. Draw depends on their being untouched otherwise.
bool GGraphicsOptions::WindowedSizeShown(int32& width, int32& height)
{
    GWindow* window = GetWindow();
    if (window == nullptr)
        return false;
    GWindowDisplayMode running;
    window->GetModeInfo(running);
    if (running.FullScreen || window->GetWidth() <= 0 || window->GetHeight() <= 0)
        return false;
    width = window->GetWidth();
    height = window->GetHeight();
    return true;
}

void GGraphicsOptions::SetGamma()
{
    // The exponential makes brightness 0 a gamma of 1, with negative values below 1 and positive
    // ones above it.
    if (GIEngine* engine = GEngine::GetCurrent())
        engine->SetGamma(GExpf(Graphics().Brightness));
}

GWideString GGraphicsOptions::CountdownText() const
{
    return Localised(kConfirmWarnKey) + Number("  %d", Countdown);
}

void GGraphicsOptions::ChangeMode(int32 id)
{
    GWindow* window = GetWindow();
    if (window == nullptr)
        return;
    GGraphicsSettings& g = Graphics();
    auto* list = GetControl<GDropList>(id);
    const int32 selection = list->GetSelection();
    // Without a valid row there is no size or rate to read, so this returns before SavedMode or
    // the settings change.
    if (selection < 0 || selection >= list->GetItemCount())
        return;
    const uint32 data = list->GetItemData(selection);
    // Taken from the window rather than the settings, so TakeBack returns to what was really
    // running. The new mode starts as a copy, and only the picked part differs.
    window->GetModeInfo(SavedMode);
    GWindowDisplayMode mode = SavedMode;
    bool changed = false;
    int32 windowWidth = 0, windowHeight = 0;
    if (id == DropResolution && WindowedSizeShown(windowWidth, windowHeight))
    {
        // In a window the row sizes the window; the full-screen size stays.
        const int32 width = int32(data & 0xFFFF), height = int32(data >> 16);
        g.WindowedWidth = width;
        g.WindowedHeight = height;
        if (width != windowWidth || height != windowHeight)
        {
            mode.WindowedWidth = width;
            mode.WindowedHeight = height;
            changed = true;
        }
    }
    else if (id == DropResolution)
    {
        g.FullScreenWidth = int32(data & 0xFFFF);
        g.FullScreenHeight = int32(data >> 16);
        if (g.FullScreenWidth != SavedMode.FullScreenWidth || g.FullScreenHeight != SavedMode.FullScreenHeight)
        {
            mode.FullScreenWidth = g.FullScreenWidth;
            mode.FullScreenHeight = g.FullScreenHeight;
            mode.FullScreenRefreshRate = 0;
            changed = true;
        }
    }
    else
    {
        g.FullScreenRefreshRate = int32(data);
        if (g.FullScreenRefreshRate != SavedMode.FullScreenRefreshRate)
        {
            mode.FullScreenRefreshRate = g.FullScreenRefreshRate;
            changed = true;
        }
    }
    // The lists are redrawn for the new mode before the box opens. Picking what already runs sets
    // no mode and asks nothing.
    if (changed)
    {
        window->SetDisplayMode(mode);
        SetGamma();
        Draw();
        OpenConfirmation();
    }
    if (id == DropResolution)
        if (GSuperWindow* shell = GSuperWindow::Get())
            shell->ResizeGameView();
}

void GGraphicsOptions::OpenConfirmation()
{
    GWindow* window = GetWindow();
    // Removes an earlier box and its timer first, so that one countdown at most is running.
    CloseConfirmation();
    Confirmation = new GMessageBox();
    InsertChild(Confirmation);
    Timer = window->SetTimer(this, kCountdownMs);
    // Must be set before Create, because CountdownText reads it for the box's first text.
    Countdown = kConfirmSeconds;
    Confirmation->Create(Localised(kConfirmKey).CStr(), CountdownText().CStr(), GMessageBox::TypeYesNo, true);
    Confirmation->Open(this);
}

// Can be called with no box open. Keep and TakeBack both start with it, which stops the countdown
// before it can answer No to a question already settled.
void GGraphicsOptions::CloseConfirmation()
{
    if (Timer >= 0)
        if (GWindow* window = GetWindow())
            window->KillTimer(Timer);
    Timer = -1;
    if (Confirmation != nullptr)
    {
        Confirmation->Close();
        delete Confirmation;
        Confirmation = nullptr;
    }
}

void GGraphicsOptions::OnTimer(uint32 id)
{
    // The sign is tested before the cast, since -1 would turn into a large unsigned id.
    if (Timer < 0 || id != uint32(Timer) || Confirmation == nullptr)
        return;
    --Countdown;
    Confirmation->SetText(CountdownText().CStr());
    // Running out takes the same path as the player's No. From 3, the ticks show 2, 1 and 0, and
    // the third one takes the mode back. The box is deleted in that call, so nothing may use it
    // afterwards.
    if (Countdown <= 0)
        OnCommand(Confirmation, GMessageBox::ResultNo, 0);
}

// ChangeMode has already put the new values into the settings, so only saving is left.
void GGraphicsOptions::Keep()
{
    CloseConfirmation();
    GetSettings().Save();
}

void GGraphicsOptions::TakeBack()
{
    CloseConfirmation();
    if (GWindow* window = GetWindow())
        window->SetDisplayMode(SavedMode);
    SetGamma();
    GGraphicsSettings& g = Graphics();
    // ChangeMode may have altered the full-screen size, the windowed size or the rate, so all of
    // them are restored. Nothing is saved here, as ChangeMode changed them in memory only.
    g.FullScreenWidth = SavedMode.FullScreenWidth;
    g.FullScreenHeight = SavedMode.FullScreenHeight;
    g.FullScreenRefreshRate = SavedMode.FullScreenRefreshRate;
    g.WindowedWidth = SavedMode.WindowedWidth;
    g.WindowedHeight = SavedMode.WindowedHeight;
    if (GSuperWindow* shell = GSuperWindow::Get())
        shell->ResizeGameView();
    Draw();
}

void GGraphicsOptions::ShowWaitWarning()
{
    CloseWaitWarning();
    WaitWarning = new GWarningForm(Localised(kWaitKey).CStr(), this, 0, 0, false, false);
    // Centred on this page: a message 300 wide on a page of 800 starts at 250.
    WaitWarning->SetPosition((Width - WaitWarning->GetWidth()) / 2, (Height - WaitWarning->GetHeight()) / 2);
    GetChild(SliderBrightness)->Draw();
    WaitWarning->RedrawDirty();
    WaitWarning->Draw();
    // The callers go straight on to the restart without returning to the message loop, so the
    // frame is rendered here, while the message can still appear.
    if (GIEngine* engine = GEngine::GetCurrent())
        if (GIRenderTarget* target = engine->GetRenderTarget(0))
            target->Render(nullptr, 0);
}

void GGraphicsOptions::CloseWaitWarning()
{
    if (WaitWarning == nullptr)
        return;
    WaitWarning->EndModal();
    delete WaitWarning;
    WaitWarning = nullptr;
}

void GGraphicsOptions::CloseNotice()
{
    delete Notice;
    Notice = nullptr;
}

bool GGraphicsOptions::Restart()
{
    GSuperWindow* shell = GSuperWindow::Get();
    // With no shell there is nothing to restart, and that counts as success.
    return shell == nullptr || shell->RestartGraphics();
}

void GGraphicsOptions::ReportFallback()
{
    // The settings now hold what did start: show them, and say why they
    // are not what the player chose.
    Draw();
    CloseNotice();
    Notice = new GWarningForm(Localised(kFallbackKey).CStr(), this, 0, Height / 2, true, true);
    // Centred across only; the height given at construction is kept. Its dismissal comes back
    // through OnCommand, which deletes it.
    Notice->SetPosition((Width - Notice->GetWidth()) / 2, Notice->GetY());
}

void GGraphicsOptions::EndSliderDrag(int32 id)
{
    GWidget* slider = GetChild(id);
    // Ends the drag from code: the capture is let go first, then the slider's own mouse-up
    // handling is run.
    slider->ReleaseCapture();
    slider->OnMouseUp(0, 0, 0);
}

void GGraphicsOptions::ChangeDetail(int32 id, int32 value)
{
    GGraphicsSettings& g = Graphics();
    GWindow* window = GetWindow();
    if (id == CheckVSync)
    {
        g.FullScreenVSync = value != 0;
        GWindowDisplayMode current;
        if (window != nullptr)
            window->GetModeInfo(current);
        // Compared with the window's mode, not the old setting, so a setting that already matches
        // the window causes no restart.
        if (window == nullptr || current.FullScreenVSync == g.FullScreenVSync)
            return;
    }
    else
    {
        const GDetailSlider* detail = FindDetail(id);
        if (detail == nullptr || detail->Get(g) == value)
            return;
    }
    ShowWaitWarning();
    if (id == CheckVSync)
    {
        GWindowDisplayMode current;
        window->GetModeInfo(current);
        current.FullScreenVSync = g.FullScreenVSync;
        window->SetDisplayMode(current);
    }
    else
    {
        // Not null here: an id without a table row has returned above. The engine's two options
        // are also set before the restart.
        FindDetail(id)->Set(g, value);
        if (GIEngine* engine = GEngine::GetCurrent())
        {
            if (id == SliderTextureDetail)
                engine->SetOption(kOptionTextureDetail, value);
            else if (id == SliderAnisoFilter)
                engine->SetOption(kOptionAnisoFilter, value);
        }
    }
    // The wait message is closed whatever the result, and saving waits until after the restart,
    // because a fallback can change the settings.
    const bool started = Restart();
    CloseWaitWarning();
    if (id == SliderShading)
    {
        if (g.Shading == SHADE_BASIC)
        {
            GetControl<GSliderH>(SliderWaterDetail)->SetValue(int32(g.WaterDetail));
            GetChild(SliderWaterDetail)->Enable(false);
        }
        else
            GetChild(SliderWaterDetail)->Enable(g.System.DX9Card);
    }
    GetSettings().Save();
    if (!started)
        ReportFallback();
}

void GGraphicsOptions::ChangeAntiAlias(int32 value)
{
    GGraphicsSettings& g = Graphics();
    GWindow* window = GetWindow();
    GIEngine* engine = GEngine::GetCurrent();
    // The slider counts in pairs of samples: position 2 means level 4.
    const int32 level = 2 * value;
    GWindowDisplayMode current;
    if (window != nullptr)
        window->GetModeInfo(current);
    uint32 mask = 0;
    if (engine != nullptr)
        mask = current.FullScreen ? engine->GetFullScreenMultiSampleTypes() : engine->GetWindowedMultiSampleTypes();
    // Bit n of the mask stands for level n, so level 4 needs bit 16 set. The range test keeps the
    // shift within 32 bits. Off is always accepted; with no engine the mask is 0 and nothing else
    // is.
    const bool supported = value == 0 || (level >= 0 && level < 32 && (mask & (1u << level)) != 0);
    if (level == g.AntiAlias)
        return;
    if (!supported)
    {
        // The slider goes back to the level in force, and the settings stay as they were.
        GetControl<GSliderH>(SliderAntiAlias)->SetValue(g.AntiAlias < 7 ? g.AntiAlias / 2 : 0);
        EndSliderDrag(SliderAntiAlias);
        SetGamma();
        return;
    }
    ShowWaitWarning();
    // Stored before the drag is ended, so that a further report of the same position would stop at
    // the equality test above.
    g.AntiAlias = level;
    if (window != nullptr)
    {
        current.AntiAlias = level;
        window->SetDisplayMode(current);
    }
    EndSliderDrag(SliderAntiAlias);
    const bool started = Restart();
    CloseWaitWarning();
    GetSettings().Save();
    if (!started)
        ReportFallback();
}

bool GGraphicsOptions::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    // Both answers delete the box, so sender must not be used after them; hence the immediate
    // return. Other codes from the box are swallowed.
    if (sender != nullptr && sender == Confirmation)
    {
        if (code == GMessageBox::ResultYes)
            Keep();
        else if (code == GMessageBox::ResultNo)
            TakeBack();
        return true;
    }
    if (sender != nullptr && sender == Notice && code == GWarningForm::kDismissed)
    {
        CloseNotice();
        return true;
    }
    // Only this page's direct children are handled; false leaves the command to others.
    if (sender == nullptr || sender->GetParent() != this)
        return false;
    GGraphicsSettings& g = Graphics();
    const int32 id = sender->GetIdentifier();
    const int32 value = int32(parameter);
    switch (id)
    {
    case DropResolution:
    case DropRefreshRate:
        if (code == DropListCode::Picked)
            ChangeMode(id);
        return true;
    case SliderBrightness:
        // The gamma follows the slider while it is dragged, but the settings are saved only once
        // it settles, not at each step.
        if (code != SliderCode::Tracking && code != SliderCode::Settled)
            return true;
        g.Brightness = float(value - GetControl<GSliderH>(id)->GetMaxValue() / 2) * 0.02f;
        SetGamma();
        if (code == SliderCode::Settled)
            GetSettings().Save();
        return true;
    case SliderAntiAlias:
        // Acts only when the slider settles, since each change of level restarts the graphics.
        if (code == SliderCode::Settled)
            ChangeAntiAlias(value);
        return true;
    case CheckHardwareCursor:
        if (code != ButtonCode::Click)
            return true;
        g.HardwareCursor = GetControl<GCheckBox>(id)->IsChecked();
        if (GWindow* window = GetWindow())
            window->SetSoftwareCursor(!g.HardwareCursor);
        GetSettings().Save();
        return true;
    case CheckVSync:
    case CheckClouds:
    case CheckVolumetricParticles:
        // The new state is read from the box itself, not from the parameter, and passed on as 1 or
        // 0 to match the table's int32 values.
        if (code == ButtonCode::Click)
            ChangeDetail(id, GetControl<GCheckBox>(id)->IsChecked() ? 1 : 0);
        return true;
    default:
        if (FindDetail(id) == nullptr)
            return false;
        if (code == SliderCode::Settled)
            ChangeDetail(id, value);
        return true;
    }
}
