#pragma once
// The one settings object of the process. Its stored part (the current
// profile's name and the graphics settings) lives in "settings.ini"; its
// run-time part holds the profile list and the command-line values.
//
// Where the files live: "settings.ini" and the "Profiles/" folder are the
// player's own files. They are read and written at the file system's home
// path only (GFileSystem::GetFullPath), never looked up through the search
// list: a copy in an installation folder would otherwise shadow every save.
//
// Deliberate differences from a plain read-and-write:
// - A "settings.ini" or profile file the reader cannot use (damaged, an old
//   format, members of another type) is never written over: the settings
//   file is first kept as "settings.ini.old"; a profile file is left out
//   of the list with a log line and keeps its bytes (its name cannot be
//   created again while the file is there).
// - Files are replaced atomically: a temporary file created exclusively
//   beside the old one, synced and renamed over it (the file system's
//   ReplaceFile); nothing is deleted first.
// - Profile names that escape to nothing, or to a name the file system
//   refuses, are refused with a message; names never leave "Profiles/".
// - A profile is listed under a name that escapes to its own folder, so it
//   saves where it was read: a file's name is cut as typed names are, and
//   a name that is not its folder's gives way to the folder's; a file
//   without a name is left out with a log line.

#include <functional>

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "frontend/CommandLine.h"
#include "frontend/GraphicsSettings.h"
#include "frontend/Profile.h"
#include "platform/Types.h"

// What applying a profile changes in the sound system, when there is one.
// The main window hands in an adapter over its sound system.
class GIProfileSound
{
public:
    virtual ~GIProfileSound() = default;
    // Channel 0 to 5; volume 0 to 1.
    virtual void SetVolume(int channel, float volume) = 0;
    // The device flags word; bit 0x20 reverses the stereo channels.
    virtual uint32 GetDeviceType() = 0;
    virtual void SetDeviceType(uint32 flags) = 0;
    // The speaker layout as output channels: 2, 3 (quadraphonic) or 5 (5.1).
    virtual void SetOutputFormat(int channels) = 0;
};

// The sound-device flag of ReverseStereo.
constexpr uint32 kSoundReverseStereo = 0x20;

class GSettings : public GCommandLineValues
{
public:
    static constexpr const char* FileName = "settings.ini";
    static constexpr const char* KeptFileName = "settings.ini.old";
    static constexpr const char* ProfilesFolder = "Profiles/";
    static constexpr const char* ProfileExtension = ".pfs";

    GSettings() = default;
    GSettings(const GSettings&) = delete;
    GSettings& operator=(const GSettings&) = delete;

    // Stored members.
    GBaseString<GWChar> CurrentProfile;
    GGraphicsSettings GraphicsSettings;

    // Run time: the profiles found under "Profiles/".
    GArray<GPlayerProfile> Profiles;
    // Run time: kept here by the game view while it records a movie.
    int32 MovieRecordValues[3] = {};

    // Reads "settings.ini" when it exists (members missing keep their
    // values; an unusable file is kept as "settings.ini.old" (or a
    // numbered copy, FreeKeptName) and the defaults are used; impossible
    // values take their defaults), writes the record back whole, then loads
    // the profiles. Answers how many profiles were read.
    int Load();
    // Writes "settings.ini" whole; false when it could not be written.
    bool Save();
    const GBaseString<GWChar>& GetCurrentProfileName() const { return CurrentProfile; }

    // --- Profiles -------------------------------------------------------
    // Lists the profile folders and reads each ".pfs"; answers the number
    // read. A file that cannot be read is left out with a log line.
    int LoadProfiles();
    // A new profile of that name (cut to 15 characters) with version 13,
    // written and applied. Refuses empty names, names that escape to
    // nothing usable, names in use and names whose file exists.
    bool CreateProfile(const GBaseString<GWChar>& name);
    // Copies the current options into the named profile and replaces its
    // file; false when there is no such profile or the
    // file could not be replaced (the old file then stays whole).
    // The profiles folder is created when missing.
    bool SaveProfile(const GBaseString<GWChar>& name);
    // SaveProfile of the current profile: the option pages save after
    // every change.
    bool SaveCurrentProfile() { return SaveProfile(CurrentProfile); }
    // ApplyProfile for an existing profile; false otherwise.
    bool SelectProfile(const GBaseString<GWChar>& name);
    // Copies the profile into the current options, upgrades them, makes it
    // the current profile, saves "settings.ini" and sets the sound system's
    // volumes. The profile must exist.
    void ApplyProfile(const GBaseString<GWChar>& name);
    // Removes the profile with its file, its saved games and its folder;
    // refuses an unknown name and the only profile. A deleted current
    // profile leaves no current profile. False also when the folder could
    // not be removed (the profile is gone from the list all the same).
    bool DeleteProfile(const GBaseString<GWChar>& name);
    // Reads the current profile's file into its list entry again (the
    // current options do not change).
    void ReloadCurrentProfile();
    // The index of the profile with exactly that name; -1 when none.
    int FindProfile(const GBaseString<GWChar>& name) const;
    // When no profile loads, creates one named after the user.
    void EnsureProfile();
    // The profile file of a name: H + "Profiles/" + escaped + "/" + escaped
    // + ".pfs" (H the home path).
    GBaseString<char> GetProfilePath(const GBaseString<GWChar>& name) const;
    // The folder of the current profile (where its saved games go).
    GBaseString<char> GetProfileDirectory() const;
    // The system's name of the user; "Player" when it has none.
    static GBaseString<GWChar> GetDefaultPlayerName();
    // Why the last profile operation was refused ("" after success): shown
    // by the profile forms.
    const GBaseString<GWChar>& GetLastProfileError() const { return LastProfileError; }
    // True when a profile file of that name exists but cannot be read: the
    // name is not free for a new profile, and the player must be told why.
    bool IsDamagedProfile(const GBaseString<GWChar>& name) const;
    // Whether profiles can be written under the profiles folder (it is
    // made when missing); when not, why, in the player's language, naming
    // the folder.
    bool CanWriteProfiles(GBaseString<GWChar>& why) const;

    // --- What the player is told about the player's own files ---------------
    // A damaged or reset "settings.ini" and damaged profiles leave a notice
    // in the player's language, naming the file and what was kept; each
    // file once a run. Takes the oldest; false when none is left.
    bool TakeNotice(GBaseString<GWChar>& text);
    // The name a damaged "settings.ini" is kept as: "settings.ini.old",
    // or when that is taken the first free "settings.ini.old.N", so an
    // earlier copy is never written over.
    static GBaseString<char> FreeKeptName(const char* kept);

    // --- Hot keys ---------------------------------------------------------
    // The localised name of a slot's binding; empty for unlisted slots.
    static GBaseString<GWChar> GetHotkeyName(int slot);
    // The binding of a slot in the current options as text.
    static GBaseString<GWChar> GetHotkeyText(int slot);

    // --- Command line ------------------------------------------------------
    // Reads the arguments handed over by SetProcessArguments (CommandLine.h).
    void ParseCommandline();

    // The sound system ApplyProfile sets volumes on (null: none).
    void SetProfileSound(GIProfileSound* sound) { ProfileSound = sound; }
    // The audio options apply their changes here too.
    GIProfileSound* GetProfileSound() const { return ProfileSound; }

    // How a finished temporary file replaces the file it was written for;
    // GFileSystem::ReplaceFile by default. Tests stand in a failing one.
    using GReplaceFunc = std::function<bool(const char* temporaryName, const char* name)>;
    void SetReplaceFunc(GReplaceFunc replace) { Replace = std::move(replace); }

private:
    bool WriteRecord(const char* name, const GRTTITypeDesc* type, const void* object);
    bool WriteProfileFile(const GPlayerProfile& profile);
    bool ReadProfileFile(const char* path, GPlayerProfile& profile);
    // Gives a profile read from the folder the name it is listed under: its
    // own (cut to 15 characters) when that escapes to the folder, else the
    // folder's. False, with a log line, when neither will do (no name, or
    // a folder no usable name escapes to).
    bool NameAfterFolder(const char* path, const GBaseString<char>& folder, GPlayerProfile& profile);
    // Sets LastProfileError and logs it; answers false.
    bool RefuseProfile(const char* message);
    bool RefuseProfile(const GBaseString<GWChar>& message);
    // A notice of the localised text key with the file (and what was kept)
    // in place of its "%s"; a file already told about is not told again.
    void AddNotice(const char* key, const GBaseString<char>& file, const GBaseString<char>& kept);
    // Folders and files of the player live at the home path only.
    static GBaseString<char> HomeName(const char* name);
    static GBaseString<char> ProfilesFolderPath();

    GIProfileSound* ProfileSound = nullptr;
    GReplaceFunc Replace;
    GBaseString<GWChar> LastProfileError;
    GArray<GBaseString<GWChar>> Notices;
    GArray<GBaseString<char>> NoticedFiles;
    // "settings.ini" could not be used and could not be kept aside either:
    // it is never written over in this run.
    bool KeepSettingsFile = false;
};
G_RTTI_CLASS(GSettings)

// The process-wide settings object.
GSettings& GetSettings();
