/*
 * Drives the legacy MP3 and CD built-ins by sending command strings to MCI_SendString, logging
 * some failures to the debug console. s_Alias holds the number of the MediaFile alias that
 * MP3_Play opened last. Each play opens a new alias, and MP3_Stop and MP3_Shutdown set s_Alias
 * back to 0. Most CD functions first send open cdaudio and a time format. The device answers the
 * media query with false, so the functions gated on CD_Present return 0 or false, or send nothing
 * more.
 */
#include "audio/MCI_Music.h"

#include "audio/MCI_Device.h"
#include "audio/SoundHardware.h"
#include "base/Console.h"
#include "base/GamePaths.h"
#include "base/RealConvert.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 0 when no alias is current; otherwise the N of MediaFileN.
int32_t s_Alias = 0;

// Sends a command whose failure is logged with `format` (a %s for the path
// or not, then the error text).
void Send(const char* command, const char* format, const char* path = nullptr)
{
    int32_t error = MCI_SendString(command, nullptr, 0);
    if (error == 0) return;
    char text[1024];
    MCI_GetErrorString(error, text, sizeof text);
    if (path) g_DebugConsole->Output(format, path, text);
    else g_DebugConsole->Output(format, text);
}

// The mode of the open alias, lower-case compared by the callers.
std::string Mode()
{
    char command[1024], reply[1024];
    snprintf(command, sizeof command, "status MediaFile%d mode", s_Alias);
    int32_t error = MCI_SendString(command, reply, sizeof reply);
    // Logs the error and returns an empty mode, which neither caller counts as playing or paused;
    // with s_Alias 0 it asks for MediaFile0, which MP3_Play never opens.
    if (error != 0) {
        MCI_GetErrorString(error, reply, sizeof reply);
        g_DebugConsole->Output("error getting mp3 status - %s\n", reply);
        return "";
    }
    return reply;
}

std::string CDQuery(const char* command)
{
    // MCI_SendString clears the reply first, so a failed query gives an empty string; longer
    // answers are cut to 19 characters.
    char reply[20];
    MCI_SendString(command, reply, sizeof reply);
    return reply;
}

void CD(const char* command) { MCI_SendString(command, nullptr, 0); }

// Text that is not a number gives 0.
int32_t Integer(const std::string& text) { return (int32_t)std::strtol(text.c_str(), nullptr, 10); }

} // namespace

int32_t MP3_AliasNumber() { return s_Alias; }

void MP3_Play(const char* name, bool loop)
{
    if (!name) return;
    // A name that starts with a slash or a backslash is used as it is; any other name is joined to
    // the data folder.
    std::string path = (name[0] == '/' || name[0] == '\\') ? name : std::string(GamePaths_DataFolder()) + name;
    char command[1024];
    // The commands are built in 1024-byte buffers: a path that cannot fit
    // is not played rather than cut to another file's name.
    if (path.size() + 64 >= sizeof command) {
        g_DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), "the path is too long");
        return;
    }
    // Raised before the open, so the number advances even when the open fails; each later command
    // then fails with no device and is logged.
    ++s_Alias;
    snprintf(command, sizeof command, "open \"%s\" type mpegvideo alias MediaFile%d", path.c_str(), s_Alias);
    Send(command, "error opening mp3 file %s - %s\n", path.c_str());
    snprintf(command, sizeof command, "set MediaFile%d time format milliseconds", s_Alias);
    Send(command, "error opening set file time format for %s - %s\n", path.c_str());
    snprintf(command, sizeof command, "set MediaFile%d seek exactly on", s_Alias);
    Send(command, "error opening set file seek exactly for %s - %s\n", path.c_str());
    snprintf(command, sizeof command, loop ? "play MediaFile%d repeat" : "play MediaFile%d", s_Alias);
    Send(command, "error playing file for %s - %s\n", path.c_str());
    MP3_SetVolume(g_MusicVolume);
}

void MP3_SetVolume(float volume)
{
    if (s_Alias == 0) return;
    // 0.75 becomes 750, which the device turns back into gain 0.75; the device clamps the level to
    // 0..1000.
    int32_t level = Real_ToInt32(volume * 1000.0f);
    char command[1024];
    snprintf(command, sizeof command, "setaudio MediaFile%d volume to %d", s_Alias, level);
    int32_t error = MCI_SendString(command, nullptr, 0);
    if (error != 0) {
        char text[1024];
        MCI_GetErrorString(error, text, sizeof text);
        g_DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", (double)volume, level, text);
    }
}

bool MP3_IsPlaying() { return strcasecmp(Mode().c_str(), "playing") == 0; }

bool MP3_IsActive()
{
    std::string mode = Mode();
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

void MP3_Stop()
{
    // A file that has finished playing reads stopped, so this returns early and s_Alias keeps its
    // number.
    if (s_Alias == 0 || !MP3_IsActive()) return;
    char command[1024];
    snprintf(command, sizeof command, "seek MediaFile%d to start", s_Alias);
    Send(command, "error stopping mp3 file seeking - %s\n");
    snprintf(command, sizeof command, "stop MediaFile%d", s_Alias);
    Send(command, "error stopping mp3 - %s\n");
    snprintf(command, sizeof command, "close MediaFile%d", s_Alias);
    Send(command, "error closing mp3 - %s\n");
    // Volume changes are skipped from here until the next MP3_Play.
    s_Alias = 0;
}

// Each alias streams on its own worker thread, so no per-frame work is needed.
void MP3_Tick() {}

void MP3_Shutdown()
{
    // Closes every open alias, not only the current one.
    MCI_CloseAll();
    s_Alias = 0;
}

// ---- CD audio -------------------------------------------------------------------------------------

void CD_Init()
{
    CD("close cdaudio");
    CD("open cdaudio");
}

bool CD_Present()
{
    CD("open cdaudio");
    return CDQuery("status cdaudio media present") == "true";
}

int32_t CD_Number()
{
    CD("open cdaudio");
    if (!CD_Present()) return 0;
    return Integer(CDQuery("status cdaudio number of tracks"));
}

bool CD_Playing()
{
    CD("open cdaudio");
    if (!CD_Present()) return false;
    return CDQuery("status cdaudio mode") == "playing";
}

bool CD_Paused()
{
    CD("open cdaudio");
    if (!CD_Present()) return false;
    std::string mode = CDQuery("status cdaudio mode");
    return mode == "paused" || mode == "stopped";
}

// Reads the track from a tmsf reply: 03:02:15:40 gives 3.
int32_t CD_TrackOfReply(const char* reply) { return Integer(std::string(reply).substr(0, 2)); }

int32_t CD_TrackPositionOfReply(const char* reply)
{
    std::string r = reply;
    // Minutes and seconds sit at offsets 3 and 6, and frames are ignored: 03:02:15:40 gives 2 *
    // 60000 + 15 * 1000 = 135000. A reply shorter than 5 characters gives 0.
    int32_t minutes = r.size() >= 5 ? Integer(r.substr(3, 2)) : 0;
    int32_t seconds = r.size() >= 8 ? Integer(r.substr(6, 2)) : 0;
    return minutes * 60000 + seconds * 1000;
}

int32_t CD_Track()
{
    CD("open cdaudio");
    CD("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    return CD_TrackOfReply(CDQuery("status cdaudio position").c_str());
}

int32_t CD_Length()
{
    CD("open cdaudio");
    CD("set cdaudio time format ms wait");
    if (!CD_Present()) return 0;
    // Read in milliseconds; the format then goes back to tmsf, as after every millisecond query in
    // this file.
    int32_t length = Integer(CDQuery("status cdaudio length wait"));
    CD("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track)
{
    CD("open cdaudio");
    // CD_Number is 0 without a disc, so every track is out of range then.
    if (track < 1 || track > CD_Number()) return 0;
    CD("set cdaudio time format milliseconds wait");
    if (!CD_Present()) return 0;
    char command[256];
    snprintf(command, sizeof command, "status cdaudio length track %d", track);
    int32_t length = Integer(CDQuery(command));
    CD("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position()
{
    CD("open cdaudio");
    CD("set cdaudio time format milliseconds wait");
    if (!CD_Present()) return 0;
    int32_t position = Integer(CDQuery("status cdaudio position"));
    CD("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_TrackPosition()
{
    CD("open cdaudio");
    CD("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    return CD_TrackPositionOfReply(CDQuery("status cdaudio position").c_str());
}

void CD_Play(int32_t first, int32_t last)
{
    if (!CD_Present()) return;
    CD("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    char command[256];
    // Below the track count, the command ends at last + 1: first 2 and last 4 on 10 tracks gives
    // play cdaudio from 2 to 5. Otherwise no end is named.
    if (last < CD_Number()) snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    else snprintf(command, sizeof command, "play cdaudio from %d", first);
    CD(command);
}

void CD_Stop()
{
    if (CD_Present()) CD("stop cdaudio");
}
void CD_Pause()
{
    if (CD_Present()) CD("pause cdaudio");
}
void CD_Resume()
{
    if (CD_Present()) CD("play cdaudio");
}

void CD_SetPosition(int32_t ms)
{
    if (!CD_Present()) return;
    CD("set cdaudio time format milliseconds wait");
    char command[256];
    // A playing disc is started again from the new spot; a disc that is not playing is only moved
    // there.
    snprintf(command, sizeof command, CD_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
    CD(command);
    CD("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms)
{
    if (!CD_Present()) return;
    if (CD_Track() <= 0) return;
    char position[64], command[256];
    // 135000 ms on track 3 gives 3:2:15; any part below a second is dropped.
    snprintf(position, sizeof position, "%d:%d:%d", CD_Track(), ms / 60000, (ms % 60000) / 1000);
    CD("set cdaudio time format tmsf wait");
    snprintf(command, sizeof command, "%s%s", CD_Playing() ? "play cdaudio from " : "seek cdaudio to ", position);
    CD(command);
    CD("set cdaudio time format tmsf");
}

void CD_OpenDoor()
{
    CD("open cdaudio");
    CD("set cdaudio door open");
}

void CD_CloseDoor()
{
    CD("open cdaudio");
    CD("set cdaudio door closed");
}
