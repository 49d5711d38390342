// The multiplayer forms beside the main menu, opened from the menus as a
// player opens them: the lobby, the skirmish's and a LAN game's settings
// and the co-operative settings each lie left of the menu's button column,
// which stays on the screen untouched, and their buttons are drawn on the
// skin's button plate with the caption inside it.
// Pictures: build/pictures/multiplayer_forms_<name>_<width>x<height>.tga.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "core/startup/CoreProperties.h"
#include "engine/include/IEngine.h"
#include "frontend/CoopSettings.h"
#include "frontend/LobbyForm.h"
#include "frontend/MenuForms.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/ShellGLFixture.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkTestSupport.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/GameVariables.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"
#include "support/FakeTimer.h"

namespace
{
constexpr uint32 kMultiplayerFormsPlate = 0x3A5A8Cu;
constexpr int32 kMultiplayerFormsMenuPanel = 99;

// The fake services with the real multiplayer object on the in-memory
// network: no test opens a real socket.
class GMultiplayerFormsServices : public GFakeGameServices
{
public:
    using GFakeGameServices::GFakeGameServices;
    GMultiplayer* CreateMultiplayer(const GWChar* playerName, int32 mode, int32 version) override
    {
        return new GMultiplayerGame(playerName, mode, version, System, GNetwork::kDefaultPort);
    }
    Platform::GVirtualNetwork Network{9};
    NetworkTest::VirtualSystem System{Network, NetworkTest::kServerIp};
};

class MultiplayerFormsGLTest : public GShellTextsGLFixture
{
protected:
    void StartMenus(int width, int height)
    {
        Start(width, height);
        // The game's skin, as the real services load it at start-up: the
        // army list's buttons take their pictures' sizes.
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        if (GetSettings().LoadProfiles() == 0)
        {
            ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        }
        SetScreenFactory(nullptr);
        SetGameServices(&NetServices);
        Shell->OpenMainMenu();
    }
    // Frames a second apart on the fake clock and the in-memory network:
    // enough of them let the multiplayer menu's pause run out, or a hosted
    // game report its first state.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Clock.Counter.AdvanceMs(1000);
            NetServices.Network.AdvanceMs(1000);
            Shell->Draw();
        }
    }
    // A widget's rectangle in the desktop's reference units.
    void DesktopRect(GWidget* widget, int& x0, int& y0, int& x1, int& y1)
    {
        x0 = y0 = 0;
        for (GWidget* w = widget; w != nullptr && w != Shell->GetDesktop() && w != Shell; w = w->GetParent())
        {
            x0 += w->GetX();
            y0 += w->GetY();
        }
        x1 = x0 + widget->GetWidth();
        y1 = y0 + widget->GetHeight();
    }
    // Most of a button's left end in the skin's push-button blue: the plate
    // is drawn and nothing lies over it.
    bool OnPlate(GWidget* button)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        DesktopRect(button, x0, y0, x1, y1);
        int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        ToClient(x0 + 3, y0 + 4, cx0, cy0);
        ToClient(x0 + 15, y1 - 4, cx1, cy1);
        const int area = (cx1 - cx0) * (cy1 - cy0);
        return area > 0 && CountNear(Shot, cx0, cy0, cx1, cy1, kMultiplayerFormsPlate, 8) > area * 8 / 10;
    }

    FakeTimer Clock;
    GMultiplayerFormsServices NetServices{&Calls};
    GImage Shot;
};

struct GMultiplayerFormCase
{
    const char* Name;
    // Opens the form from the main menu; returns it.
    std::function<GForm*()> Open;
    // The buttons with the locale keys of their captions.
    std::vector<std::pair<int32, const char*>> Buttons;
    // The shown colour buttons of a settings form (the lobby has none).
    std::function<std::vector<GColorButton*>(GForm*)> Colours;
};

template <typename Form> std::vector<GColorButton*> ShownColourButtons(GForm* form, int32 count)
{
    std::vector<GColorButton*> shown;
    for (int32 i = 0; i < count; ++i)
        if (GColorButton& button = static_cast<Form*>(form)->GetColourButton(i); button.IsVisible())
            shown.push_back(&button);
    return shown;
}
} // namespace

TEST_F(MultiplayerFormsGLTest, TheFormsLieBesideTheMenuColumnWithTheirButtonsOnPlates)
{
    const std::vector<GMultiplayerFormCase> cases = {
        {"lobby",
         [this]() -> GForm*
         {
             Click(Shell->GetMainMenu(), 2);
             return dynamic_cast<GLobbyScreenForm*>(Shell->GetContentForm());
         },
         {{GLobbyScreenForm::IdJoin, "KEY_MGUI_Join"},
          {GLobbyScreenForm::IdCreate, "KEY_MGUI_CreateGame"},
          {GLobbyScreenForm::IdCreateCoop, "KEY_MGUI_CreateCoop"}},
         nullptr},
        {"internet_lobby",
         [this]() -> GForm*
         {
             Click(Shell->GetMainMenu(), 2);
             Frames(5);
             Click(Shell->GetSubMenu(), 1);
             Frames(5);
             auto* lobby = dynamic_cast<GLobbyScreenForm*>(Shell->GetContentForm());
             EXPECT_TRUE(lobby != nullptr && lobby->FindChild(GLobbyScreenForm::IdLogIn)->IsVisible());
             return lobby;
         },
         {{GLobbyScreenForm::IdJoin, "KEY_MGUI_Join"},
          {GLobbyScreenForm::IdCreate, "KEY_MGUI_CreateGame"},
          {GLobbyScreenForm::IdCreateCoop, "KEY_MGUI_CreateCoop"},
          {GLobbyScreenForm::IdLogIn, "KEY_MGUI_LogIn"}},
         nullptr},
        {"skirmish",
         [this]() -> GForm*
         {
             Click(Shell->GetMainMenu(), 0);
             Click(Shell->GetSubMenu(), 2);
             return dynamic_cast<GMultiGameSettings*>(Shell->GetContentForm());
         },
         {{GMultiGameSettings::IdStart, "KEY_MGUI_Start"},
          {GMultiGameSettings::IdLeave, "KEY_MGUI_Leave"},
          {GMultiGameSettings::IdNewPreset, "KEY_MGUI_NewPreset"},
          {GMultiGameSettings::IdDeletePreset, "KEY_MGUI_DeletePreset"}},
         [](GForm* form) { return ShownColourButtons<GMultiGameSettings>(form, 8); }},
        {"lan_game",
         [this]() -> GForm*
         {
             Click(Shell->GetMainMenu(), 2);
             Frames(5);
             Click(Shell->GetContentForm(), GLobbyScreenForm::IdCreate);
             Frames(2);
             return dynamic_cast<GMultiGameSettings*>(Shell->GetMultiGameSettings());
         },
         {{GMultiGameSettings::IdStart, "KEY_MGUI_Start"},
          {GMultiGameSettings::IdLeave, "KEY_MGUI_Leave"},
          {GMultiGameSettings::IdToLobby, "KEY_MGUI_BackToLobby"},
          {GMultiGameSettings::IdReady, "KEY_MGUI_Ready"},
          {GMultiGameSettings::IdNotReady, "KEY_MGUI_NotReady"},
          {GMultiGameSettings::IdNewPreset, "KEY_MGUI_NewPreset"},
          {GMultiGameSettings::IdDeletePreset, "KEY_MGUI_DeletePreset"}},
         [](GForm* form) { return ShownColourButtons<GMultiGameSettings>(form, 8); }},
        {"coop_game",
         [this]() -> GForm*
         {
             Click(Shell->GetMainMenu(), 2);
             Frames(5);
             Click(Shell->GetContentForm(), GLobbyScreenForm::IdCreateCoop);
             Frames(2);
             return dynamic_cast<GCoopGameSettings*>(Shell->GetCoopGameSettings());
         },
         {{GCoopGameSettings::IdStart, "KEY_MGUI_Start"},
          {GCoopGameSettings::IdLeave, "KEY_MGUI_Leave"},
          {GCoopGameSettings::IdToLobby, "KEY_MGUI_BackToLobby"},
          {GCoopGameSettings::IdReady, "KEY_MGUI_Ready"},
          {GCoopGameSettings::IdNotReady, "KEY_MGUI_NotReady"}},
         [](GForm* form) { return ShownColourButtons<GCoopGameSettings>(form, 2); }},
    };
    // A lobby server to log in to (nothing connects before the login).
    GCoreProperties& properties = GCoreProperties::Get();
    const GBaseString<char> keptServer = properties.LobbyServer;
    properties.LobbyServer = "127.0.0.1";
    const struct
    {
        int Width, Height;
    } sizes[] = {{1024, 768}, {1366, 768}};
    for (const auto& size : sizes)
        for (const GMultiplayerFormCase& c : cases)
        {
            const std::string name =
                std::string(c.Name) + "_" + std::to_string(size.Width) + "x" + std::to_string(size.Height);
            SCOPED_TRACE(name);
            StartMenus(size.Width, size.Height);
            GForm* form = c.Open();
            ASSERT_NE(form, nullptr);
            ASSERT_TRUE(form->IsVisible());
            Shoot(("multiplayer_forms_" + name).c_str(), Shot);

            // The form and each of its shown controls end left of the menu's
            // button column.
            GForm* menu = Shell->GetMainMenu();
            ASSERT_NE(menu, nullptr);
            int mx0 = 0, my0 = 0, mx1 = 0, my1 = 0;
            DesktopRect(menu->FindChild(kMultiplayerFormsMenuPanel), mx0, my0, mx1, my1);
            int fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
            DesktopRect(form, fx0, fy0, fx1, fy1);
            EXPECT_LT(fx1, mx0);
            EXPECT_LE(fy1, 768);
            for (GWidget* child = form->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            {
                if (!child->IsVisible())
                    continue;
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                DesktopRect(child, x0, y0, x1, y1);
                EXPECT_LE(x1, fx1) << "control " << child->GetIdentifier() << " sticks out of the form";
                EXPECT_LE(y1, fy1) << "control " << child->GetIdentifier() << " sticks out of the form";
            }

            // The lobby's shown controls lie apart from each other.
            if (!c.Colours)
            {
                for (GWidget* a = form->GetFirstChild(); a != nullptr; a = a->GetNextSibling())
                    for (GWidget* b = a->GetNextSibling(); b != nullptr; b = b->GetNextSibling())
                    {
                        if (!a->IsVisible() || !b->IsVisible() || a->GetIdentifier() == 99 || b->GetIdentifier() == 99)
                            continue;
                        const bool apart = a->GetX() + a->GetWidth() <= b->GetX() ||
                                           b->GetX() + b->GetWidth() <= a->GetX() ||
                                           a->GetY() + a->GetHeight() <= b->GetY() ||
                                           b->GetY() + b->GetHeight() <= a->GetY();
                        EXPECT_TRUE(apart) << a->GetIdentifier() << " and " << b->GetIdentifier() << " overlap";
                    }
            }

            // Within each slot row the type, side and team lists and the
            // colour's place lie apart from each other.
            if (dynamic_cast<GMultiGameSettings*>(form) != nullptr)
                for (int32 slot = 0; slot < 8; ++slot)
                {
                    const int32 row[] = {slot, 8 + slot, 16 + slot, 24 + slot};
                    for (int32 p = 0; p < 4; ++p)
                        for (int32 q = p + 1; q < 4; ++q)
                        {
                            GWidget* a = form->FindChild(row[p]);
                            GWidget* b = form->FindChild(row[q]);
                            ASSERT_TRUE(a != nullptr && b != nullptr) << row[p] << " " << row[q];
                            int ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0, bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
                            DesktopRect(a, ax0, ay0, ax1, ay1);
                            DesktopRect(b, bx0, by0, bx1, by1);
                            EXPECT_TRUE(ax1 <= bx0 || bx1 <= ax0 || ay1 <= by0 || by1 <= ay0)
                                << "slot " << slot << ": " << row[p] << " (" << ax0 << "-" << ax1 << ") and " << row[q] << " ("
                                << bx0 << "-" << bx1 << ") overlap";
                        }
                }
            // The army list's buttons lie beside its rows, inside the list.
            if (auto* settings = dynamic_cast<GMultiGameSettings*>(form))
            {
                GArmyList& armies = settings->GetArmyList();
                int lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
                DesktopRect(&armies, lx0, ly0, lx1, ly1);
                for (int32 k = 0; k < GArmyList::kButtons; ++k)
                {
                    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
                    DesktopRect(&armies.GetButton(k), bx0, by0, bx1, by1);
                    EXPECT_TRUE(bx0 >= lx0 && bx1 <= lx1 && by0 >= ly0 && by1 <= ly1) << "army button " << k;
                    for (int32 r = 0; armies.GetRow(r) != nullptr; ++r)
                    {
                        int rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
                        DesktopRect(armies.GetRow(r), rx0, ry0, rx1, ry1);
                        EXPECT_TRUE(rx1 <= bx0 || bx1 <= rx0 || ry1 <= by0 || by1 <= ry0)
                            << "army button " << k << " over row " << r << ": row ends at " << rx1
                            << ", button starts at " << bx0;
                    }
                }
            }

            // A player's colour keeps to the place the form gives it, clear
            // of the slot's light and of the map column.
            const std::vector<GColorButton*> colours = c.Colours ? c.Colours(form) : std::vector<GColorButton*>();
            EXPECT_EQ(colours.empty(), !c.Colours);
            for (GColorButton* colour : colours)
            {
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                DesktopRect(colour, x0, y0, x1, y1);
                EXPECT_LE(x1 - x0, 40) << "a colour button wider than its place";
                EXPECT_LE(y1 - y0, 24) << "a colour button taller than its place";
            }

            // The menu's buttons are drawn as they are without the form.
            for (int32 id = 0; id <= 7; ++id)
            {
                auto* button = dynamic_cast<GGenericButton*>(menu->FindChild(id));
                ASSERT_NE(button, nullptr);
                if (!button->IsHighlighted())
                {
                    EXPECT_TRUE(OnPlate(button)) << "menu button " << id << " overdrawn";
                }
            }
            // The form's buttons stand on their plates, captions inside.
            GILayout& layout = *GEngine::GetCurrent()->GetLayout();
            GLocalizer& texts = GLocalizer::Get();
            const int language = texts.GetLanguage();
            for (const auto& [id, key] : c.Buttons)
            {
                auto* button = dynamic_cast<GComplexButton*>(form->FindChild(id));
                ASSERT_NE(button, nullptr) << id;
                EXPECT_TRUE(button->GetText() == texts.Lookup(key)) << key;
                if (button->IsVisible())
                {
                    EXPECT_TRUE(OnPlate(button)) << "button " << id << " without its plate";
                    int w = 0, h = 0;
                    layout.GetSize(button->GetCaptionFrame(), w, h);
                    EXPECT_GT(w, 0) << id;
                    EXPECT_LE(w, button->GetWidth() - 8) << "the caption of button " << id << " is wider than its plate";
                }
                // The caption in every language the front end has fits the
                // plate as well.
                const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
                for (int other = 0; other < 10; ++other)
                {
                    texts.SetLanguage(other);
                    const GWideString caption = texts.Lookup(key);
                    EXPECT_LE(GEngine::GetCurrent()->GetTextWidth(font, caption.CStr(), int(caption.GetLength())),
                              button->GetWidth() - 8)
                        << key << " in language " << other;
                }
                texts.SetLanguage(language);
            }

            GameResources::ReleaseTextures(*GEngine::GetCurrent());
            CloseShell();
        }
    properties.LobbyServer = keptServer;
}

// Every rule of the skirmish's and a LAN game's settings at its widest
// values, in English: the slider labels' texts end inside their labels and the form,
// and in the rule's row of the list its name ends before its information,
// which ends before the check box. A text frame takes its text's size, so
// each frame's right edge is where its text ends as drawn.
TEST_F(MultiplayerFormsGLTest, EveryRuleAtItsWidestValuesFitsItsRowAndLabels)
{
    // The game's own rules, as the game loads them at start-up; the
    // defaults again afterwards.
    struct GLoadedRules
    {
        GLoadedRules() { GGameVariables::Load(); }
        ~GLoadedRules() { GetGameVariables() = Kept; }
        GGameVariables Kept = GetGameVariables();
    } loaded;
    // The skirmish's form and a hosted LAN game's.
    for (const bool lan : {false, true})
    {
        SCOPED_TRACE(lan ? "LAN game" : "skirmish");
        StartMenus(1024, 768);
        GMultiGameSettings* settings = nullptr;
        if (lan)
        {
            // The multiplayer menu's LAN lobby.
            Click(Shell->GetMainMenu(), 2);
            Frames(5);
            Click(Shell->GetSubMenu(), 0);
            Frames(5);
            auto* lobby = dynamic_cast<GLobbyScreenForm*>(Shell->GetContentForm());
            ASSERT_NE(lobby, nullptr);
            ASSERT_TRUE(lobby->FindChild(GLobbyScreenForm::IdCreate)->IsEnabled());
            Click(lobby, GLobbyScreenForm::IdCreate);
            Frames(2);
            settings = dynamic_cast<GMultiGameSettings*>(Shell->GetMultiGameSettings());
        }
        else
        {
            Click(Shell->GetMainMenu(), 0);
            Click(Shell->GetSubMenu(), 2);
            settings = dynamic_cast<GMultiGameSettings*>(Shell->GetContentForm());
        }
        ASSERT_NE(settings, nullptr);
        GMutatorList& rules = settings->GetMutatorList();
        ASSERT_EQ(rules.GetItemCount(), GMultiGameSettings::kMutators);
        GILayout& layout = *GEngine::GetCurrent()->GetLayout();
        const auto rightOf = [&](uint32 frame)
        {
            int x = 0, y = 0, w = 0, h = 0;
            layout.GetPosition(frame, x, y);
            layout.GetSize(frame, w, h);
            return x + w;
        };
        const auto leftOf = [&](uint32 frame)
        {
            int x = 0, y = 0;
            layout.GetPosition(frame, x, y);
            return x;
        };
        GLocalizer& texts = GLocalizer::Get();
        const int kept = texts.GetLanguage();
        int adjustable = 0;
        // Every language: at their widest values the labels and the
        // information must fit whatever the text.
        for (int language = 0; language < GLanguageCount; ++language)
        {
            SCOPED_TRACE(GLocalizer::LanguageNames[language]);
            texts.SetLanguage(language);
            for (int32 k = 0; k < rules.GetItemCount(); ++k)
            {
                const GMutatorDefault& rule = rules.GetItem(k).Definition;
                if (rule.Param1Key.IsEmpty() && rule.Param2Key.IsEmpty())
                    continue;
                SCOPED_TRACE(rule.NameKey.CStr());
                if (language == 0)
                    ++adjustable;
                if (!rules.GetItemCheck(k))
                {
                    rules.SetItemCheck(k, true);
                    settings->OnCommand(&rules, MutatorListCode::Changed, uint32(k));
                }
                rules.SetSelectionSilent(k);
                settings->OnCommand(&rules, ListCode::Selected, uint32(k));
                // Both sliders at their right ends.
                const std::pair<int32, int32> sliders[] = {
                    {GMultiGameSettings::IdParam1, rule.MaxParam1 - rule.MinParam1},
                    {GMultiGameSettings::IdParam2, rule.MaxParam2 - rule.MinParam2}};
                const GBaseString<char>* keys[] = {&rule.Param1Key, &rule.Param2Key};
                for (int p = 0; p < 2; ++p)
                    if (!keys[p]->IsEmpty())
                        settings->OnCommand(settings->FindChild(sliders[p].first), SliderCode::Settled,
                                            uint32(sliders[p].second));
                rules.ScrollIntoView(k);
                Shell->Draw();
                for (int p = 0; p < 2; ++p)
                {
                    if (keys[p]->IsEmpty())
                        continue;
                    auto* label = settings->GetControl<GLabel>(sliders[p].first + 1);
                    ASSERT_NE(label, nullptr);
                    const GWideString value =
                        GWideString::Formatted(u"%d", p == 0 ? rule.MaxParam1 : rule.MaxParam2);
                    EXPECT_NE(std::u16string(label->GetText().CStr()).find(value.CStr()),
                              std::u16string::npos)
                        << Narrow(label->GetText());
                    const int end = label->GetX() + rightOf(label->GetTextFrame());
                    EXPECT_LE(end, label->GetX() + label->GetWidth()) << Narrow(label->GetText());
                    EXPECT_LE(end, settings->GetWidth() - 4) << Narrow(label->GetText());
                }
                GMutatorDrawItem* row = nullptr;
                for (int32 r = 0; rules.GetRow(r) != nullptr; ++r)
                    if (rules.GetRow(r)->IsVisible() && rules.GetRow(r)->GetItemIndex() == k)
                        row = rules.GetRow(r);
                ASSERT_NE(row, nullptr);
                EXPECT_FALSE(rules.GetItem(k).Info.IsEmpty());
                EXPECT_LE(rightOf(row->GetNameFrame()) + 4, leftOf(row->GetInfoFrame()));
                EXPECT_LE(rightOf(row->GetInfoFrame()) + 4, row->GetCheckBox().GetX())
                    << Narrow(rules.GetItem(k).Info);
            }
        }
        texts.SetLanguage(kept);
        EXPECT_GE(adjustable, 5);
        GameResources::ReleaseTextures(*GEngine::GetCurrent());
        CloseShell();
    }
}
