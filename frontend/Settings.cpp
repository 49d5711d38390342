/*
 * Keeps the settings file and the player profiles, each a folder with its own file, in step with
 * the GSettings object. Load reads the settings, keeps a copy of a file it cannot use, saves and
 * then lists the profiles. CreateProfile and SelectProfile both end in ApplyProfile, which copies
 * the chosen options into the live ones. Files are read into scratch objects first, so a bad one
 * leaves the values in use alone. Problems reach the player through LastProfileError for a refused
 * request and through a queue of notices that TakeNotice empties.
 */
#include "frontend/Settings.h"

#include <cerrno>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/PlayerFile.h"
#include "core/io/FileSystem.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace
{
constexpr const char* kSettingsSource = "frontend/Settings";

// The user-name buffer of the original: longer names are cut.
constexpr int kUserNameLength = 256;
// An escaped name longer than this could not take ".pfs" and the temporary
// file's suffix within a file-system name (255 bytes).
constexpr uint32 kMaxEscapedLength = 200;
// Numbered copies of a damaged "settings.ini" beyond the first.
constexpr int kMaxKeptCopies = 100;

// The player's notices about the player's files (texts of the locale).
constexpr const char* kSettingsKeptKey = "KEY_Msg_SettingsKept";
constexpr const char* kSettingsLeftKey = "KEY_Msg_SettingsLeft";
constexpr const char* kSettingsResetKey = "KEY_Msg_SettingsReset";
constexpr const char* kProfileDamagedKey = "KEY_Msg_ProfileDamaged";
constexpr const char* kProfileNameDamagedKey = "KEY_Msg_ProfileNameDamaged";
constexpr const char* kCannotWriteKey = "KEY_Msg_ProfilesNotWritable";
constexpr const char* kFileInPlaceKey = "KEY_Msg_FileInPlace";

bool IsHighSurrogate(GWChar c)
{
    // Units 0xD800 to 0xDBFF are the first half of a surrogate pair and mean nothing without the
    // second.
    return c >= 0xD800 && c < 0xDC00;
}

// The first count units, not splitting a surrogate pair.
GBaseString<GWChar> CutName(const GBaseString<GWChar>& name, int count)
{
    if (int(name.GetLength()) <= count)
        return name;
    // If the last unit kept is the first half of a pair, it goes too. Cutting to 4 units where
    // unit 3 is 0xD83D gives 3 units instead of half a character at the end.
    if (count > 0 && IsHighSurrogate(name.CStr()[count - 1]))
        --count;
    return name.Mid(0, count);
}

bool IsBlank(const GBaseString<GWChar>& name)
{
    // An empty name counts as blank as well; tabs and other white space do not.
    for (uint32 i = 0; i < name.GetLength(); ++i)
        if (name.CStr()[i] != u' ')
            return false;
    return true;
}

// An escaped name the file system allows, with room for the suffixes.
bool FitsFileName(const GBaseString<char>& escaped)
{
    return escaped.GetLength() <= kMaxEscapedLength && GFileSystem::IsConfinedName(escaped.CStr());
}

// A name a new profile may take: not cut, not blank, and a file name.
bool IsUsableName(const GBaseString<GWChar>& name)
{
    if (name.GetLength() == 0 || int(name.GetLength()) > kProfileNameLength || IsBlank(name))
        return false;
    return FitsFileName(EscapeProfileName(name));
}

} // namespace

GSettings& GetSettings()
{
    static GSettings settings;
    return settings;
}

GBaseString<char> GSettings::HomeName(const char* name)
{
    GBaseString<char> full = GetFileSystem().GetFullPath(name);
    // Without a home path the working directory is the home; an absolute
    // name keeps reads off the search list, so what is read is what was
    // written.
    if (!GFileSystem::IsAbsoluteName(full.CStr()))
        full = GFileSystem::GetAbsolutePath(full.CStr());
    return full;
}

GBaseString<char> GSettings::ProfilesFolderPath()
{
    GBaseString<char> folder = HomeName(ProfilesFolder);
    // Callers append a profile's folder name straight to this path, so it has to end in a slash.
    if (folder.GetLength() == 0 || folder.CStr()[folder.GetLength() - 1] != '/')
        folder += "/";
    return folder;
}

bool GSettings::WriteRecord(const char* name, const GRTTITypeDesc* type, const void* object)
{
    return WritePlayerFile(name, type, object, nullptr, Replace);
}

// ---------------------------------------------------------------------------
// "settings.ini"

int GSettings::Load()
{
    const GBaseString<char> path = HomeName(FileName);
    GFileSystem::CreatePath(path.GetDirectory().CStr());
    // The file is read into a copy seeded with the present values. They are taken over only when
    // the status is Read, so a failed read changes nothing here.
    GSettings scratch;
    scratch.CurrentProfile = CurrentProfile;
    scratch.GraphicsSettings = GraphicsSettings;
    GBaseString<char> reason;
    const GPlayerFileStatus status = ReadPlayerFile(path.CStr(), GRTTIOf<GSettings>(), &scratch, nullptr, reason);
    // Reset on each load and set again below if this load finds a file that must not be written
    // over.
    KeepSettingsFile = false;
    if (status == GPlayerFileStatus::Read)
    {
        CurrentProfile = scratch.CurrentProfile;
        GraphicsSettings = scratch.GraphicsSettings;
        if (GraphicsSettings.ReplaceImpossibleValues() > 0)
        {
            // The file as the player left it stays beside the corrected one.
            // When no copy can be made, the file itself is not written over.
            const GBaseString<char> kept = FreeKeptName(HomeName(KeptFileName).CStr());
            const bool copied = KeepPlayerFile(path.CStr(), kept.CStr());
            KeepSettingsFile = !copied;
            AddNotice(kSettingsResetKey, path, copied ? kept : path);
        }
    }
    else if (status == GPlayerFileStatus::Unusable)
    {
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::Load");
        const GBaseString<char> kept = FreeKeptName(HomeName(KeptFileName).CStr());
        if (KeepPlayerFile(path.CStr(), kept.CStr()))
        {
            GLogger::Warning("%s could not be used (%s): it is kept as %s and the defaults are used", FileName,
                             reason.CStr(), kept.CStr());
            AddNotice(kSettingsKeptKey, path, kept);
        }
        else
        {
            GLogger::Warning("%s could not be used (%s) nor kept as %s: it is left as it is", FileName,
                             reason.CStr(), kept.CStr());
            KeepSettingsFile = true;
            AddNotice(kSettingsLeftKey, path, GBaseString<char>());
        }
    }
    // Runs after each outcome: it creates a missing file or writes the values now in use, and does
    // nothing if KeepSettingsFile was set above.
    Save();
    return LoadProfiles();
}

bool GSettings::Save()
{
    if (KeepSettingsFile)
        return false;
    const GBaseString<char> path = HomeName(FileName);
    GFileSystem::CreatePath(path.GetDirectory().CStr());
    return WriteRecord(path.CStr(), GRTTIOf<GSettings>(), this);
}

// ---------------------------------------------------------------------------
// Profiles

GBaseString<char> GSettings::GetProfilePath(const GBaseString<GWChar>& name) const
{
    // The escaped name serves twice, as folder and as file: an escaped name of Ann gives Ann/Ann
    // plus ProfileExtension below the profiles folder. LoadProfiles builds the same shape by hand,
    // so the two must change together.
    const GBaseString<char> escaped = EscapeProfileName(name);
    return ProfilesFolderPath() + escaped + "/" + escaped + ProfileExtension;
}

GBaseString<char> GSettings::GetProfileDirectory() const
{
    const GBaseString<char> path = GetProfilePath(CurrentProfile);
    // Cuts in front of the last separator, so the result has no trailing slash and callers such as
    // the save forms add their own.
    for (int i = int(path.GetLength()) - 1; i >= 0; --i)
        if (path.CStr()[i] == '/' || path.CStr()[i] == '\\')
            return path.Mid(0, i);
    return GBaseString<char>(".");
}

bool GSettings::ReadProfileFile(const char* path, GPlayerProfile& profile)
{
    GPlayerProfile read;
    // Zeroed before the read, so a version found afterwards cannot be one the constructor put
    // there.
    read.Profile.Version = 0;
    GBaseString<char> reason;
    const GPlayerFileStatus status = ReadPlayerFile(path, GRTTIOf<GPlayerProfile>(), &read, nullptr, reason);
    if (status == GPlayerFileStatus::Read)
    {
        profile = read;
        return true;
    }
    // Other failures, such as a missing file, give false without a log line or a notice. In each
    // failing case the caller's profile is left unchanged.
    if (status == GPlayerFileStatus::Unusable)
    {
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::ReadProfileFile");
        GLogger::Warning("The profile %s cannot be used (%s): it is left out and kept as it is", path,
                         reason.CStr());
        AddNotice(kProfileDamagedKey, GBaseString<char>(path), GBaseString<char>());
    }
    return false;
}

// Settles the name a profile is listed under, with its folder as the judge. The name in the file,
// cut to length, is taken if it escapes to the folder's name. Otherwise the folder's name is
// unescaped and taken if a new profile could use it. If neither works, or the file's name is empty
// or blank, the profile is refused.
bool GSettings::NameAfterFolder(const char* path, const GBaseString<char>& folder, GPlayerProfile& profile)
{
    // Saves go to the folder the listed name escapes to: a name that is not
    // its folder's would save beside it and be listed twice at the next
    // start. Names are cut as typed ones are, so that every save fits.
    const GBaseString<GWChar> held = profile.PlayerName;
    const GBaseString<GWChar> cut = CutName(held, kProfileNameLength);
    const char* refusal = nullptr;
    if (cut.GetLength() == 0 || IsBlank(cut))
        refusal = "it holds no name";
    else if (EscapeProfileName(cut) == folder)
        profile.PlayerName = cut;
    else if (UnescapeProfileName(folder, profile.PlayerName) && IsUsableName(profile.PlayerName))
    {
        // The log shows held because profile.PlayerName already carries the folder's name by now.
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::LoadProfiles");
        GLogger::Message(0, "The profile %s holds the name \"%s\": it is listed under its folder's name", path,
                         GBaseString<char>(held).CStr());
    }
    else
        refusal = "the name it holds is not its folder's, nor is the folder's a profile name";
    if (refusal == nullptr)
        return true;
    GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::LoadProfiles");
    GLogger::Warning("The profile %s cannot be used (%s): it is left out and kept as it is", path, refusal);
    return false;
}

bool GSettings::WriteProfileFile(const GPlayerProfile& profile)
{
    const GBaseString<char> path = GetProfilePath(profile.PlayerName);
    // A new profile has no folder yet, so the folder is made before the file is written.
    GFileSystem::CreatePath(path.GetDirectory().CStr());
    return WriteRecord(path.CStr(), GRTTIOf<GPlayerProfile>(), &profile);
}

// The result is false in each case, so a caller can refuse and leave in one statement.
bool GSettings::RefuseProfile(const char* message)
{
    LastProfileError = GBaseString<GWChar>(GBaseString<char>(message));
    GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings");
    GLogger::Message(0, "%s", message);
    return false;
}

bool GSettings::RefuseProfile(const GBaseString<GWChar>& message)
{
    LastProfileError = message;
    GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings");
    GLogger::Message(0, "A profile was refused: %s", GBaseString<char>(message).CStr());
    return false;
}

// ---------------------------------------------------------------------------
// What the player is told

void GSettings::AddNotice(const char* key, const GBaseString<char>& file, const GBaseString<char>& kept)
{
    // One notice per file. TakeNotice removes the text but not the entry in NoticedFiles, so a
    // damaged file met again by a later LoadProfiles is not announced twice.
    for (const GBaseString<char>& told : NoticedFiles)
        if (told == file)
            return;
    NoticedFiles.Add(file);
    Notices.Add(GLocalizer::Fill(GLocalizer::Get().Lookup(key), GBaseString<GWChar>(file),
                                 GBaseString<GWChar>(kept)));
}

bool GSettings::TakeNotice(GBaseString<GWChar>& text)
{
    // The oldest notice comes out first. With none left, text stays as it was, so a caller can
    // loop until false.
    if (Notices.GetCount() == 0)
        return false;
    text = Notices[0];
    Notices.Remove(0);
    return true;
}

GBaseString<char> GSettings::FreeKeptName(const char* kept)
{
    GFileInfo info;
    if (!GetFileSystem().GetFileInfo(kept, info))
        return GBaseString<char>(kept);
    GBaseString<char> name;
    // Tries the numbers 1 to 99, so with the plain name at most 100 copies build up. If "x" and
    // "x.1" exist, the answer is "x.2".
    for (int n = 1; n < kMaxKeptCopies; ++n)
    {
        name.Format("%s.%d", kept, n);
        if (!GetFileSystem().GetFileInfo(name.CStr(), info))
            return name;
    }
    // Every number is taken: the last copy is the one replaced.
    return name;
}

bool GSettings::IsDamagedProfile(const GBaseString<GWChar>& name) const
{
    // The read serves for its status alone. Unlike ReadProfileFile this neither logs nor adds a
    // notice, as the caller reports the damage itself.
    const GBaseString<char> path = GetProfilePath(name);
    GPlayerProfile scratch;
    GBaseString<char> reason;
    return ReadPlayerFile(path.CStr(), GRTTIOf<GPlayerProfile>(), &scratch, nullptr, reason) ==
           GPlayerFileStatus::Unusable;
}

bool GSettings::CanWriteProfiles(GBaseString<GWChar>& why) const
{
    why = GBaseString<GWChar>();
    GBaseString<char> folder = ProfilesFolderPath();
    GFileSystem::CreatePath(folder.CStr());
    // Trailing slashes go because the parent folders are worked out from this text below; a lone
    // "/" stays.
    while (folder.GetLength() > 1 && folder.CStr()[folder.GetLength() - 1] == '/')
        folder = folder.Mid(0, int(folder.GetLength()) - 1);
    const GLocalizer& localizer = GLocalizer::Get();
    Platform::GFileStatus status;
    if (!Platform::GetPathStatus(folder.CStr(), status) || !status.IsDirectory)
    {
        // A file in the place of the folder or of one above it, or a folder
        // that may not be made.
        GBaseString<char> blocking = folder;
        // Climbs to the nearest path that exists. For /a/b/c with a file at /a/b, c has no status
        // but b has one and is no directory, so b is named as the obstacle.
        while (!blocking.IsEmpty() && !Platform::GetPathStatus(blocking.CStr(), status))
        {
            const GBaseString<char> up = blocking.GetDirectory();
            // A parent that is no shorter means the top is reached; without this test the loop
            // might not end.
            if (up.GetLength() >= blocking.GetLength())
                break;
            blocking = up;
        }
        GBaseString<GWChar> reason;
        if (Platform::GetPathStatus(blocking.CStr(), status) && !status.IsDirectory)
            reason = GLocalizer::Fill(localizer.Lookup(kFileInPlaceKey), GBaseString<GWChar>(blocking));
        else
        {
            int error = 0;
            // The folder is tried once more to learn the error, since the result of CreatePath
            // above is not kept.
            Platform::MakeDirectory(folder.CStr(), error);
            reason = GBaseString<GWChar>(GBaseString<char>(Platform::ErrorText(error).c_str()));
        }
        why = GLocalizer::Fill(localizer.Lookup(kCannotWriteKey), GBaseString<GWChar>(folder), reason);
        return false;
    }
    // The folder is there: a file must be creatable in it too.
    GBaseString<char> probe;
    // The process id keeps two running copies of the program from using the same probe file.
    probe.Format("%s/.write-check-%d", folder.CStr(), int(Platform::ProcessId()));
    int error = 0;
    const int fd = Platform::CreateFileExclusive(probe.CStr(), error);
    // EEXIST is not counted as a refusal. No descriptor was opened in that case, so the file
    // already there is not removed below.
    if (fd < 0 && error != EEXIST)
    {
        why = GLocalizer::Fill(localizer.Lookup(kCannotWriteKey), GBaseString<GWChar>(folder),
                               GBaseString<GWChar>(GBaseString<char>(Platform::ErrorText(error).c_str())));
        return false;
    }
    if (fd >= 0)
    {
        Platform::CloseFile(fd);
        Platform::RemoveFile(probe.CStr());
    }
    return true;
}

int GSettings::LoadProfiles()
{
    const GBaseString<char> folder = ProfilesFolderPath();
    GFileSystem::CreatePath(folder.CStr());
    GArray<GFoundFile> entries;
    GetFileSystem().FindFiles((folder + "*").CStr(), entries);
    // The list is rebuilt from disk, so an index or entry held from before the call is no longer
    // valid.
    Profiles.Clear();
    int loaded = 0;
    for (int i = 0; i < entries.GetCount(); ++i)
    {
        const GFoundFile& entry = entries[i];
        // A leading dot rules out "." and ".." as well as hidden folders.
        if (!entry.IsDirectory || entry.Name.GetLength() == 0 || entry.Name.CStr()[0] == '.')
            continue;
        const GBaseString<char> path = folder + entry.Name + "/" + entry.Name + ProfileExtension;
        GFileInfo info;
        if (!GetFileSystem().GetFileInfo(path.CStr(), info))
            continue;
        GPlayerProfile profile;
        // The order matters: NameAfterFolder works on the name the read has just filled in. If
        // either fails, the profile is left off the list but stays on disk.
        if (!ReadProfileFile(path.CStr(), profile) || !NameAfterFolder(path.CStr(), entry.Name, profile))
            continue;
        Profiles.Add(profile);
        ++loaded;
    }
    return loaded;
}

int GSettings::FindProfile(const GBaseString<GWChar>& name) const
{
    // The match is exact, case included. The index holds until the list next changes.
    for (int i = 0; i < Profiles.GetCount(); ++i)
        if (Profiles[i].PlayerName == name)
            return i;
    return -1;
}

bool GSettings::CreateProfile(const GBaseString<GWChar>& typed)
{
    LastProfileError = GBaseString<GWChar>();
    // A long name is shortened, not refused, and the checks below use the short form. Two long
    // names with the same beginning therefore clash as already existing.
    const GBaseString<GWChar> name = CutName(typed, kProfileNameLength);
    GFileSystem::CreatePath(ProfilesFolderPath().CStr());
    if (name.GetLength() == 0 || IsBlank(name))
        return RefuseProfile("A profile needs a name");
    const GBaseString<char> escaped = EscapeProfileName(name);
    if (!FitsFileName(escaped))
        return RefuseProfile("This name cannot be used for a profile");
    if (FindProfile(name) >= 0)
        return RefuseProfile("A profile of this name exists already");
    const GBaseString<char> path = GetProfilePath(name);
    GFileInfo info;
    if (GetFileSystem().GetFileInfo(path.CStr(), info))
    {
        // A player of this name whose file cannot be read: say so, or the
        // player would never learn why the name is taken.
        if (IsDamagedProfile(name))
            return RefuseProfile(
                GLocalizer::Fill(GLocalizer::Get().Lookup(kProfileNameDamagedKey), GBaseString<GWChar>(path)));
        return RefuseProfile("A profile file of this name exists already");
    }

    const GBaseString<char> folder = path.GetDirectory();
    // Noted before the write makes the folder, so a failed write takes away only a folder made
    // here and not one that was there before.
    const bool hadFolder = GetFileSystem().GetFileInfo(folder.CStr(), info);
    GPlayerProfile profile;
    profile.PlayerName = name;
    profile.Profile.Version = GProfile::CurrentVersion;
    const int index = Profiles.Add(profile);
    if (!WriteProfileFile(Profiles[index]))
    {
        Profiles.Remove(index);
        if (!hadFolder)
            GFileSystem::RemoveDirectory(folder.CStr());
        return RefuseProfile("The profile could not be written");
    }
    // Makes the new profile current, which replaces the live options with its fresh ones and saves
    // the settings.
    ApplyProfile(name);
    return true;
}

bool GSettings::SaveProfile(const GBaseString<GWChar>& name)
{
    const int index = FindProfile(name);
    if (index < 0)
        return false;
    // The live options go into the named entry, whichever profile is current, and stay there in
    // memory even if the write fails.
    Profiles[index].Profile = GetCurrentOptions();
    return WriteProfileFile(Profiles[index]);
}

bool GSettings::SelectProfile(const GBaseString<GWChar>& name)
{
    // Tested here because ApplyProfile treats an unknown name as fatal.
    if (FindProfile(name) < 0)
        return false;
    ApplyProfile(name);
    return true;
}

void GSettings::ApplyProfile(const GBaseString<GWChar>& name)
{
    const int index = FindProfile(name);
    if (index < 0)
    {
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::ApplyProfile");
        GLogger::Panic("No profile of the name to apply");
    }
    GProfile& options = GetCurrentOptions();
    options = Profiles[index].Profile;
    // Only the live copy is upgraded. The list entry keeps the options as they were read until
    // SaveProfile copies the live ones back.
    options.Upgrade();
    CurrentProfile = name;
    Save();
    if (ProfileSound != nullptr)
    {
        ProfileSound->SetVolume(0, options.EffectVolume);
        ProfileSound->SetVolume(1, options.VoiceVolume);
        ProfileSound->SetVolume(2, options.VoiceVolume);
        ProfileSound->SetVolume(3, options.VoiceVolume);
        ProfileSound->SetVolume(4, options.EffectVolume);
        ProfileSound->SetVolume(5, options.MusicVolume);
        // The stereo bit is cleared and then set from the option, so the profile decides it while
        // the other device bits keep their values.
        uint32 flags = ProfileSound->GetDeviceType() & ~kSoundReverseStereo;
        if (options.ReverseStereo)
            flags |= kSoundReverseStereo;
        ProfileSound->SetDeviceType(flags);
    }
}

bool GSettings::DeleteProfile(const GBaseString<GWChar>& name)
{
    const int index = FindProfile(name);
    // A list of one is refused as well, so deleting cannot leave the player without a profile.
    if (index < 0 || Profiles.GetCount() == 1)
        return false;
    GFileSystem& files = GetFileSystem();
    const GBaseString<char> path = GetProfilePath(name);
    // A profile whose file stays is not deleted: it would come back at the
    // next start.
    if (files.FileExists(path.CStr()) && files.DeleteFile(path.CStr()) != 0 && files.FileExists(path.CStr()))
    {
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::DeleteProfile");
        GLogger::Warning("The profile %s could not be deleted", path.CStr());
        return false;
    }
    Profiles.Remove(index);
    if (name == CurrentProfile)
    {
        // Nobody plays as a deleted profile: no later save or apply may
        // look for it.
        CurrentProfile = GBaseString<GWChar>();
        Save();
    }
    const GBaseString<char> folder = path.GetDirectory();
    GArray<GFoundFile> entries;
    files.FindFiles((folder + "/*").CStr(), entries);
    // Saved games live in this folder too and go with the profile; subfolders are passed over.
    for (int i = 0; i < entries.GetCount(); ++i)
        if (!entries[i].IsDirectory)
            files.DeleteFile((folder + "/" + entries[i].Name).CStr());
    // A false from here comes after the profile has left the list, and means that its folder
    // remains.
    if (GFileSystem::RemoveDirectory(folder.CStr()) != 0)
    {
        GLogger::SetLocation(kSettingsSource, __LINE__, "GSettings::DeleteProfile");
        GLogger::Warning("The profile folder %s could not be removed", folder.CStr());
        return false;
    }
    return true;
}

void GSettings::ReloadCurrentProfile()
{
    // Refreshes the list entry and does not touch the live options. A failed read leaves the entry
    // as it was, because ReadProfileFile assigns on success only.
    const int index = FindProfile(CurrentProfile);
    if (index < 0)
        return;
    const GBaseString<char> path = GetProfilePath(CurrentProfile);
    if (!GetFileSystem().FileExists(path.CStr()))
        return;
    // The entry keeps the name it is listed under.
    if (ReadProfileFile(path.CStr(), Profiles[index]))
        Profiles[index].PlayerName = CurrentProfile;
}

void GSettings::EnsureProfile()
{
    // The count comes from a fresh scan. With nothing listed, a profile under the default name is
    // created and made current; with something listed, no profile is selected here.
    if (LoadProfiles() == 0)
        CreateProfile(GetDefaultPlayerName());
}

GBaseString<GWChar> GSettings::GetDefaultPlayerName()
{
    const std::u16string user = Platform::UserName();
    GBaseString<GWChar> name(user.c_str());
    // Without a user name from the system the answer is "Player". The cut below is to 256 units;
    // CreateProfile applies its own limit afterwards.
    if (name.GetLength() == 0)
        return GBaseString<GWChar>(u"Player");
    return CutName(name, kUserNameLength);
}

// ---------------------------------------------------------------------------
// Hot keys and the command line

GBaseString<GWChar> GSettings::GetHotkeyName(int slot)
{
    // The range is tested before the table is indexed. A slot without a name key gives an empty
    // text, just as a slot out of range does.
    if (slot < 0 || slot >= kHotkeyCount || kDefaultHotkeys[slot].NameKey == nullptr)
        return GBaseString<GWChar>();
    return GLocalizer::Get().Lookup(kDefaultHotkeys[slot].NameKey);
}

GBaseString<GWChar> GSettings::GetHotkeyText(int slot)
{
    if (slot < 0 || slot >= kHotkeyCount)
        return GBaseString<GWChar>();
    // Reads the live options, so a changed key shows before the profile is saved.
    return FormatHotkeyText(GetCurrentOptions().Hotkeys[slot]);
}

void GSettings::ParseCommandline()
{
    ParseCommandLine(*this, GetProcessArgumentCount(), GetProcessArguments());
}
