#pragma once
// The front end's generated content: the splash picture shown while the
// front end starts, the panel behind the campaign difficulty choice, the
// loading screen's background, the credits' picture, and the menu and
// credits music, short synthesised loops. Everything is drawn from the
// front end's palette (MenuPalette) so the pictures match the forms.

#include <string>

#include "platform/Types.h"

namespace MenuPalette
{
// The skin's colours that the pictures share: the deep background, the
// panel blue of the push buttons, and the front end's gold.
constexpr uint32 Background = 0xFF101418u;
constexpr uint32 Panel = 0xFF202A40u;
constexpr uint32 Button = 0xFF3A5A8Cu;
constexpr uint32 Gold = 0xFFCCAA20u;
constexpr uint32 Title = 0xFFD9CAAEu;
} // namespace MenuPalette

namespace MenuContent
{
constexpr int kSplashWidth = 1024;
constexpr int kSplashHeight = 768;
constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 240;
constexpr int kMusicRate = 22050;
constexpr int kMusicSeconds = 4;
constexpr int kCreditsPictureWidth = 152;
constexpr int kCreditsPictureHeight = 80;
constexpr int kMinimapSide = 238;
constexpr int kMinimapFrameSide = 256;
// The picture-in-picture window's frame round its 200 x 150 picture at
// (22, 17).
constexpr int kTVFrameWidth = 244;
constexpr int kTVFrameHeight = 184;
// The debriefing pictures' verdict bands.
constexpr uint32 kSuccessBand = 0xFF3FA04Fu;
constexpr uint32 kFailureBand = 0xFFB03030u;

// "menu/backgrounds/splash screen.tga" under root (the folders must exist).
bool WriteSplash(const std::string& fileName, std::string* failure);
// "menu/panel/ingame_menu_success_fail.tga".
bool WritePanel(const std::string& fileName, std::string* failure);
// The first scenario's battle music: its mission's play list, in order.
constexpr const char* kScenarioMusic[2] = {"music/alder ridge 1.wav", "music/alder ridge 2.wav"};

// A 16-bit mono RIFF WAVE loop of kMusicSeconds at kMusicRate.
bool WriteMusic(const std::string& fileName, std::string* failure);
// The credits' music, the same kind of loop in a brighter key.
bool WriteCreditsMusic(const std::string& fileName, std::string* failure);
// "menu/backgrounds/loading.tga": the loading screen's background.
bool WriteLoading(const std::string& fileName, std::string* failure);
// "menu/credits/mosaic.tga": the picture the credits show.
bool WriteCreditsPicture(const std::string& fileName, std::string* failure);
// "menu/panel/minimap.tga": the minimap's round panel, kMinimapSide square.
bool WriteMinimapPanel(const std::string& fileName, std::string* failure);
// "menu/panel/minimap_frame.tga": the border drawn over the minimap, a ring
// on a transparent kMinimapFrameSide square.
bool WriteMinimapFrame(const std::string& fileName, std::string* failure);
// "menu/panel/tv_frame.tga": the TV window's bezel, a panel-blue frame
// with a gold edge round a black screen.
bool WriteTVFrame(const std::string& fileName, std::string* failure);
// "menu/backgrounds/success.tga" or "failure.tga": the debriefing's
// background, with a green or a red band under the title.
bool WriteDebriefing(const std::string& fileName, bool success, std::string* failure);
// "music/mission success.wav" and "music/mission failed.wav": the
// debriefing's loops, major and minor.
bool WriteMissionMusic(const std::string& fileName, bool success, std::string* failure);
// Piece 0 or 1 of the first scenario's battle music (kScenarioMusic): the
// same kind of loop, driving minor progressions.
bool WriteScenarioMusic(const std::string& fileName, int piece, std::string* failure);
// All of them under root, which must end in '/'; makes the folders.
bool GenerateMenuContent(const std::string& root, std::string* failure);
} // namespace MenuContent
