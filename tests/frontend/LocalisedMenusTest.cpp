// The front end switched to Russian, Czech, Polish or Hungarian: the main
// menu's buttons and the game options' hot-key list show that language's
// texts from our common locale, not the English ones; every caption fits
// its button, and in every language every action name fits its column of
// the list, every caption of the menus, option pages and in-game menus
// fits its widget and a hero row's texts stay clear of its skill panel,
// measured in the skin's own fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/dstruct/Localizer.h"
#include "engine/include/Engine.h"
#include "frontend/AudioOptions.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/GameOptions.h"
#include "frontend/HeroPool.h"
#include "frontend/InGameForms.h"
#include "frontend/MenuBackground.h"
#include "frontend/MenuForms.h"
#include "frontend/PromotionView.h"
#include "frontend/Settings.h"
#include "game/network/lobby/Chat.h"
#include "game/view/hud/GameSkin.h"
#include "game/world/base/GameVariables.h"
#include "gui/CheckBox.h"
#include "gui/DrawItems.h"
#include "gui/GuiTestSupport.h"
#include "gui/Label.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"

namespace
{
struct GLocalisedMenuLanguage
{
    int Language;
    const char16_t* StartCaption;  // "KEY_Menu_Start"
    const char16_t* GeneralHeading; // the hot-key list's first heading
    const char16_t* QuickSave;      // the action name of slot 9
};
// Every language but English and American English, which share the texts.
constexpr int kLocaleAmerican = 9;
constexpr GLocalisedMenuLanguage kLocalisedMenuLanguages[] = {
    {5, u"\u041d\u0430\u0447\u0430\u0442\u044c \u0438\u0433\u0440\u0443", u"\u041e\u0431\u0449\u0438\u0435",
     u"\u0411\u044b\u0441\u0442\u0440\u043e\u0435 \u0441\u043e\u0445\u0440\u0430\u043d\u0435\u043d\u0438\u0435"},
    {6, u"Za\u010d\u00edt hru", u"Obecn\u00e9", u"Rychl\u00e9 ulo\u017een\u00ed"},
    {7, u"Rozpocznij gr\u0119", u"Og\u00f3lne", u"Szybki zapis"},
    {8, u"\u00daj j\u00e1t\u00e9k", u"\u00c1ltal\u00e1nos", u"Gyorsment\u00e9s"},
};

// UTF-8, for failure messages.
std::string LocalisedNarrow(const GWideString& text)
{
    return ChatUtf16ToUtf8(std::u16string(text.CStr(), text.GetLength()));
}

class LocalisedMenusTest : public GWithGameTexts<GuiFormTest<>>
{
protected:
    void SetUp() override
    {
        GWithGameTexts::SetUp();
        GetCurrentOptions() = GProfile();
    }
    void TearDown() override
    {
        GWithGameTexts::TearDown();
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
        GetCurrentOptions() = GProfile();
    }
    void DeleteWidgets() override
    {
        delete Page;
        Page = nullptr;
        delete Background;
        Background = nullptr;
    }

    template <typename T, typename... Args> T* OpenPage(Args... args)
    {
        delete Page;
        auto* page = new T(Owner, args...);
        Page = page;
        Window->RedrawDirty();
        return page;
    }

    // An in-game menu on the menu background the game view would hold.
    template <typename T, typename... Args> T* OpenOnBackground(Args... args)
    {
        delete Page;
        Page = nullptr;
        if (Background == nullptr)
        {
            Background = new GMenuBackground();
            Owner->InsertChild(Background);
            Background->CreateEdges();
            Background->SetRect(0, 0, 1024, 768);
        }
        auto* page = new T(Background, Owner, args...);
        Page = page;
        Window->RedrawDirty();
        return page;
    }

    // A form file's widgets alone, for forms whose class needs a running
    // mission: their captions are the file's.
    GForm* OpenFormFile(const char* fileName)
    {
        delete Page;
        Page = nullptr;
        auto* form = new GForm();
        Owner->InsertChild(form);
        form->CreateFromFile(0, 0, fileName, nullptr);
        Page = form;
        Window->RedrawDirty();
        return form;
    }

    int TextWidth(uint32 font, const GWideString& text)
    {
        return GEngine::GetCurrent()->GetTextWidth(font, text.CStr(), int(text.GetLength()));
    }

    // The captions of the open page's labels, check boxes and buttons by
    // widget: their width in their text frame's font and the room their
    // widget leaves right of where the text starts.
    struct GCaptionRoom
    {
        GWideString Text;
        int Width = 0;
        int Room = 0;
    };
    std::map<int32, GCaptionRoom> Captions()
    {
        std::map<int32, GCaptionRoom> found;
        for (GWidget* child = Page->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        {
            uint32 frame = 0;
            if (auto* label = dynamic_cast<GLabel*>(child))
                frame = label->GetTextFrame();
            else if (auto* box = dynamic_cast<GCheckBox*>(child))
                frame = box->GetTextFrame();
            else if (auto* button = dynamic_cast<GComplexButton*>(child))
                frame = button->GetCaptionFrame();
            const GTextFrame* text = frame != 0 ? TextFrame(frame) : nullptr;
            if (text == nullptr || text->Text.IsEmpty())
                continue;
            int x = 0, y = 0;
            Layout().GetPosition(frame, x, y);
            GCaptionRoom caption;
            caption.Text = text->Text;
            caption.Width = TextWidth(text->Font, text->Text);
            // Left-aligned text starts at x; right-aligned ends there;
            // centred text is centred on the widget.
            caption.Room = text->Alignment == 0 ? child->GetWidth() - x
                           : text->Alignment == 1 ? x
                                                  : child->GetWidth();
            found[child->GetIdentifier()] = caption;
        }
        return found;
    }

    GForm* Page = nullptr;
    GMenuBackground* Background = nullptr;
};

TEST_F(LocalisedMenusTest, MainMenuAndHotkeyListSpeakTheChosenLanguageAndFit)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1024, 768);
    Owner->SetPosition(0, 0);
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
    const uint32 captionFont = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    ASSERT_NE(captionFont, 0u);

    // The English captions, to tell a translation from English left behind.
    GLocalizer::Get().SetLanguage(0);
    GWideString english[8];
    {
        auto* main = OpenPage<GMainMenuForm>();
        for (int32 id = 0; id < 8; ++id)
            english[id] = main->GetControl<GComplexButton>(id)->GetText();
    }
    for (const GLocalisedMenuLanguage& language : kLocalisedMenuLanguages)
    {
        SCOPED_TRACE(GLocalizer::LanguageNames[language.Language]);
        GLocalizer::Get().SetLanguage(language.Language);

        auto* main = OpenPage<GMainMenuForm>();
        EXPECT_EQ(main->GetControl<GComplexButton>(0)->GetText(), GWideString(language.StartCaption));
        for (int32 id = 0; id < 8; ++id)
        {
            auto* button = main->GetControl<GComplexButton>(id);
            const GWideString caption = button->GetText();
            EXPECT_FALSE(caption.IsEmpty()) << id;
            EXPECT_NE(caption, english[id]) << id << ": " << LocalisedNarrow(caption);
            EXPECT_LE(TextWidth(captionFont, caption), button->GetWidth())
                << id << ": " << LocalisedNarrow(caption) << " is wider than its button";
        }

        auto* options = OpenPage<GGameOptions>(nullptr);
        GMultiColumnList* list = options->GetHotkeyList();
        ASSERT_GT(list->GetItemCount(), 70);
        EXPECT_EQ(list->GetCellText(1, 0), GWideString(language.GeneralHeading));
        bool quickSave = false;
        for (int32 row = 0; row < list->GetItemCount(); ++row)
        {
            const GWideString name = list->GetCellText(row, 0);
            quickSave = quickSave || (list->GetItemData(row) == 9u && name == GWideString(language.QuickSave));
        }
        EXPECT_TRUE(quickSave);
    }
}

TEST_F(LocalisedMenusTest, HotkeyActionNamesFitTheirColumnInEveryLanguage)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1024, 768);
    Owner->SetPosition(0, 0);
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
    GLocalizer::Get().SetLanguage(0);
    const GWideString englishQuickSave = GSettings::GetHotkeyName(9);
    for (int language = 0; language < GLanguageCount; ++language)
    {
        SCOPED_TRACE(GLocalizer::LanguageNames[language]);
        GLocalizer::Get().SetLanguage(language);
        GMultiColumnList* list = OpenPage<GGameOptions>(nullptr)->GetHotkeyList();
        ASSERT_GT(list->GetItemCount(), 70);
        for (int32 row = 0; row < list->GetItemCount(); ++row)
        {
            const GWideString name = list->GetCellText(row, 0);
            EXPECT_LE(TextWidth(list->GetFont(), name), list->GetColumnWidth(0))
                << LocalisedNarrow(name) << " is wider than the action column";
        }
        // Only the two English columns name the action in English.
        const bool english = language == 0 || language == 9;
        EXPECT_EQ(GSettings::GetHotkeyName(9) == englishQuickSave, english);
    }
}
TEST_F(LocalisedMenusTest, MenuAndOptionPageCaptionsFitWhereTheEnglishFits)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1024, 768);
    Owner->SetPosition(0, 0);
    ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
    // The game and audio option pages, the start, options and multiplayer
    // menus, the difficulty form, the in-game and leave menus, both
    // variants of the objectives form, the blame notice, and the hero
    // choice, debriefing, mission's end and hint forms.
    const char* const formFiles[] = {GHeroPool::kFormFile, GPromotionView::kFormFile,
                                     GEndMissionMessage::kFormFile, GHintDialog::kFormFile};
    constexpr int kClassPages = 11;
    for (int page = 0; page < kClassPages + 4; ++page)
    {
        const auto open = [&] {
            switch (page)
            {
            case 0: OpenPage<GGameOptions>(nullptr); break;
            case 1: OpenPage<GAudioOptions>(nullptr); break;
            case 2: OpenPage<GStartMenuForm>(nullptr); break;
            case 3: OpenPage<GOptionsMenuForm>(nullptr); break;
            case 4: OpenPage<GMultiMenuForm>(); break;
            case 5: OpenPage<GDifficultyForm>(nullptr); break;
            case 6: OpenOnBackground<GGameMenu>(-1, false); break;
            case 7: OpenOnBackground<GAbortMenu>(false); break;
            case 8: OpenPage<GObjectivesForm>(nullptr, false); break;
            case 9: OpenPage<GObjectivesForm>(nullptr, true); break;
            case 10: OpenPage<GBlameMessage>(nullptr); break;
            default: OpenFormFile(formFiles[page - kClassPages]); break;
            }
        };
        GLocalizer::Get().SetLanguage(0);
        open();
        const std::map<int32, GCaptionRoom> english = Captions();
        ASSERT_GE(english.size(), page < 10 ? 2u : 1u) << page;
        for (int language = 1; language < kLocaleAmerican; ++language)
        {
            SCOPED_TRACE(GLocalizer::LanguageNames[language]);
            GLocalizer::Get().SetLanguage(language);
            open();
            const std::map<int32, GCaptionRoom> translated = Captions();
            EXPECT_EQ(translated.size(), english.size()) << page;
            for (const auto& [id, caption] : translated)
            {
                const auto before = english.find(id);
                ASSERT_NE(before, english.end()) << page << " widget " << id;
                EXPECT_LE(caption.Width, std::max(caption.Room, before->second.Width))
                    << page << " widget " << id << ": " << LocalisedNarrow(caption.Text) << " does not fit";
            }
        }
    }
}

TEST_F(LocalisedMenusTest, HeroRowTextsEndLeftOfTheSkillPanelWhereTheEnglishDoes)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1024, 768);
    // A row as the hero lists make it, with the game skin's portrait size.
    const GGameSkinInfo skin;
    GHeroRowSheets sheets;
    sheets.HeroIconWidth = skin.HeroIconWidth;
    sheets.HeroIconHeight = skin.HeroIconHeight;
    // The heroes' unit names (their rows are the unit files' names) beside
    // their photos and their own names under them.
    const std::pair<const char*, const char*> heroes[] = {{"Captain Hero", "KEY_HERO_CAPTAIN"},
                                                          {"Infantry Hero", "KEY_HERO_SERGEANT"},
                                                          {"Ranger Hero", "KEY_HERO_SCOUT"},
                                                          {"Infantry Hero", "KEY_HERO_GUNNER"}};
    GILayout& layout = Layout();
    const uint32 small = GWidgetResources::GetFont(STD_FONT_SMALL);
    ASSERT_NE(small, 0u);
    const auto leftOf = [&](uint32 frame)
    {
        int x = 0, y = 0;
        layout.GetPosition(frame, x, y);
        return x;
    };
    // Where each English text ends: a translation may reach as far.
    int englishEnd[4][3] = {};
    for (int language = 0; language < kLocaleAmerican; ++language)
    {
        SCOPED_TRACE(GLocalizer::LanguageNames[language]);
        GLocalizer& texts = GLocalizer::Get();
        texts.SetLanguage(language);
        const GWideString caption = texts.Lookup("KEY_GUI_NextLevel");
        for (int h = 0; h < 4; ++h)
        {
            const auto& [unit, hero] = heroes[h];
            auto* item = new GHeroDrawItem();
            item->Create(Owner, 0, 0, sheets, caption.CStr());
            GHeroRow row;
            row.Details = true;
            row.ShowBar = true;
            row.DisplayName = texts.Lookup(unit);
            row.HeroName = texts.Lookup(hero);
            item->Fill(row, GHeroDrawItem::StateNormal);
            // A text frame takes its text's size, so the room is what lies
            // between where it starts and the skill panel.
            const int panel = leftOf(item->GetPanelFrame());
            const std::pair<uint32, const GWideString*> drawn[] = {{item->GetCaptionFrame(), &caption},
                                                                   {item->GetNameFrame(), &row.DisplayName},
                                                                   {item->GetHeroNameFrame(), &row.HeroName}};
            for (int t = 0; t < 3; ++t)
            {
                const auto& [frame, text] = drawn[t];
                const int end = leftOf(frame) + TextWidth(small, *text);
                EXPECT_GT(end, leftOf(frame));
                if (language == 0)
                    englishEnd[h][t] = end;
                EXPECT_LE(end, std::max(panel, englishEnd[h][t])) << LocalisedNarrow(*text);
            }
            delete item;
        }
    }
}

TEST_F(LocalisedMenusTest, RuleNamesInfoAndSliderLabelsFitWhereTheEnglishDoes)
{
    START_WINDOW_OR_SKIP(1024, 768);
    MakeForm(1024, 768, 1024, 768);
    const GGameVariables kept = GetGameVariables();
    GGameVariables::Load();
    const std::vector<GMutatorDefault> rules(std::begin(GetGameVariables().MutatorDefaults),
                                             std::end(GetGameVariables().MutatorDefaults));
    GetGameVariables() = kept;
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    // The slider labels are drawn in the small font.
    const uint32 labelFont = GWidgetResources::GetFont(STD_FONT_SMALL);
    GILayout& layout = Layout();
    const auto leftOf = [&](uint32 frame)
    {
        int x = 0, y = 0;
        layout.GetPosition(frame, x, y);
        return x;
    };
    // The settings form's label under each rule's slider.
    GWidget* paramLabel = OpenFormFile("menu/forms/MultiGameSettings.form")->FindChild(60);
    ASSERT_NE(paramLabel, nullptr);
    const int paramRoom = paramLabel->GetWidth();
    auto* item = new GMutatorDrawItem();
    item->Create(Owner, 0, 0);
    // Where each English name and information text ends, and the widest
    // English parameter label of each rule.
    std::vector<std::pair<int, int>> englishEnds(rules.size());
    std::vector<int> englishParams(rules.size());
    for (int language = 0; language < kLocaleAmerican; ++language)
    {
        SCOPED_TRACE(GLocalizer::LanguageNames[language]);
        GLocalizer& texts = GLocalizer::Get();
        texts.SetLanguage(language);
        for (int32 k = 0; k < int32(rules.size()); ++k)
        {
            const GMutatorDefault& rule = rules[size_t(k)];
            const GWideString name = texts.Lookup(rule.NameKey.CStr());
            // The information as the list shows it, with the widest values.
            GWideString info;
            if (!rule.Param1Key.IsEmpty())
                info += GWideString::Formatted(u"%d %s", rule.MaxParam1,
                                               texts.Lookup(rule.Param1DimKey.CStr()).CStr());
            if (!rule.Param2Key.IsEmpty())
                info += GWideString::Formatted(info.IsEmpty() ? u"%d %s" : u", %d %s", rule.MaxParam2,
                                               texts.Lookup(rule.Param2DimKey.CStr()).CStr());
            item->Fill(k, name.CStr(), info.CStr(), false, 0, font, 0xFFFFFFFFu);
            const int nameEnd = leftOf(item->GetNameFrame()) + TextWidth(font, name);
            const int infoEnd = leftOf(item->GetInfoFrame()) + TextWidth(font, info);
            if (language == 0)
                englishEnds[size_t(k)] = {nameEnd, infoEnd};
            EXPECT_LE(nameEnd, std::max(leftOf(item->GetInfoFrame()), englishEnds[size_t(k)].first))
                << LocalisedNarrow(name);
            EXPECT_LE(infoEnd, std::max(GMutatorDrawItem::kCheckX, englishEnds[size_t(k)].second))
                << LocalisedNarrow(info);
            // The slider's label: the parameter's name, its largest value
            // and unit.
            const std::pair<const GBaseString<char>*, const GBaseString<char>*> params[] = {
                {&rule.Param1Key, &rule.Param1DimKey}, {&rule.Param2Key, &rule.Param2DimKey}};
            const int32 largest[] = {rule.MaxParam1, rule.MaxParam2};
            for (int p = 0; p < 2; ++p)
            {
                if (params[p].first->IsEmpty())
                    continue;
                const GWideString label =
                    GWideString::Formatted(u"%s: %d %s", texts.Lookup(params[p].first->CStr()).CStr(), largest[p],
                                           texts.Lookup(params[p].second->CStr()).CStr());
                const int width = TextWidth(labelFont, label);
                if (language == 0)
                    englishParams[size_t(k)] = std::max(englishParams[size_t(k)], width);
                EXPECT_LE(width, std::max(paramRoom, englishParams[size_t(k)])) << LocalisedNarrow(label);
            }
        }
    }
    delete item;
}
} // namespace
