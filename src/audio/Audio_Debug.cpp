/*
 * Draws two debug views of the audio engine through a set of drawing callbacks handed in by the
 * caller, so the same code can draw with any text and rectangle primitives. The channel view walks
 * the source pool and skips sources that are not playing or have no bound buffer. For each
 * remaining source it prints one row of OpenAL state and then a box for each queued buffer with a
 * play marker. The sync-group view shows the group named by m_DebugSyncGroup: its queue, then one
 * row per member coloured by gain and source state. The end of the file binds both views to the
 * debug overlay's primitives.
 */
#include "audio/Audio_Debug.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Sync.h"
#include "base/RealConvert.h"
#include "graphics/overlay/Graphics_Overlay.h"

#include <AL/al.h>

#include <cstdarg>
#include <cstdio>

namespace {

void Print(const SAudioDebugDraw& d, float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

void Print(const SAudioDebugDraw& d, float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    // vsnprintf truncates anything longer than 511 characters, so an overlong row is cut short and
    // never overruns the buffer.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    d.print(x, y, outline, colour, text);
}

ALint BufferInt(ALuint buffer, ALenum what)
{
    // Starts at 0 so the caller reads 0 when the query leaves the value unset.
    ALint v = 0;
    alGetBufferi(buffer, what, &v);
    return v;
}

} // namespace

void Audio_DrawChannelDebug(const SAudioDebugDraw& d)
{
    // Column positions come from the widths of runs of 'M', so the columns follow the font in use;
    // rows start at y 100 and step down by AUDIO_DEBUG_LINE_HEIGHT.
    const float w3 = (float)d.width("MMM"), w5 = (float)d.width("MMMMM"), w8 = (float)d.width("MMMMMMMM");
    const uint32_t outline = 0x0FF00000, white = 0xFFFFFFFF, blue = 0xFF0000FF;
    float y = 100.0f;
    for (int32_t i = 0; i < g_AudioSourceCount; ++i) {
        ALuint source = g_AudioSources[i];
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) continue;
        ALint queued = 0, processed = 0, buffer = 0, offset = 0;
        ALfloat gain = 0.0f;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(source, AL_BUFFER, &buffer);
        alGetSourcef(source, AL_GAIN, &gain);
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        // A streamed source has a queue but may report no buffer of its own
        // (0); the view only reads, so it asks nothing of a buffer that is
        // not there and leaves such a source out.
        if (buffer == 0 || !alIsBuffer((ALuint)buffer)) continue;
        ALint size = BufferInt((ALuint)buffer, AL_SIZE), bits = BufferInt((ALuint)buffer, AL_BITS),
              channels = BufferInt((ALuint)buffer, AL_CHANNELS);
        Print(d, 10.0f, y, outline, white, "%d", (int)source);
        Print(d, w8 + 10.0f, y, outline, white, "%d", buffer);
        Print(d, 2 * w8 + 10.0f, y, outline, white, "%d", processed);
        Print(d, 2 * w8 + w3 + 10.0f, y, outline, white, "%d", queued);
        // Gain is shown as 16.16 fixed point, so a gain of 0.5 prints as 32768.
        Print(d, 2 * w8 + 2 * w3 + 10.0f, y, outline, white, "%d", (int)Real_ToInt32(gain * 65536.0f));
        Print(d, 2 * w8 + 2 * w3 + w5 + 10.0f, y, outline, white, "%08x", (unsigned)offset);
        float x = 3 * w8 + 2 * w3 + w5 + 10.0f;
        for (ALint j = 0; j < queued; ++j) {
            d.rect(x, y, 100.0f, (float)AUDIO_DEBUG_LINE_HEIGHT, white);
            Print(d, x + 40.0f, y, outline, blue, "%d", (int)j);
            // The play marker; a buffer that reports no size has none.
            if (j == 0 && size > 0)
                d.rect(x + (float)offset * 100.0f * (float)(bits / 8) * (float)channels / (float)size, y, 1.0f,
                       (float)AUDIO_DEBUG_LINE_HEIGHT, blue);
            x += 105.0f;
        }
        y += AUDIO_DEBUG_LINE_HEIGHT;
    }
}

void Audio_DrawSyncGroupDebug(const SAudioDebugDraw& d)
{
    // A null group, for example when no debug group has been chosen, draws nothing.
    COggSyncGroup* g = Audio_GetSyncGroup(g_OggAudio.m_DebugSyncGroup);
    if (!g) return;
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF, blue = 0xFF0000FF;
    const float line = (float)AUDIO_DEBUG_LINE_HEIGHT;
    Print(d, 10.0f, 100.0f, black, white, "Audio Sync Debug %d, %d channels, %d fails", g->groupIndex, g->memberCount,
          g->restarts);
    float y = 100.0f + 2 * line;
    ALint queued = 0, offset = 0, state = 0;
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    SAudioSound* first = g->capacity > 0 ? g->channels[0].pending : nullptr;
    // The marker scale uses the first member's channel count, or 1 when there is no member or no
    // count.
    int32_t firstChannels = first && first->channels > 0 ? first->channels : 1;
    for (ALint j = 0; j < queued; ++j) {
        d.rect(10.0f + 105.0f * (float)j, y, 100.0f, line, white);
        // Uses the same sum as the channel view, as though each buffer held 65536 bytes of
        // two-byte samples.
        if (j == 0) d.rect(10.0f + (float)offset * 100.0f * 2.0f * (float)firstChannels / 65536.0f, y, 1.0f, line, blue);
    }
    Print(d, 10.0f, y, black, white, "%d buffers queued", (int)queued);
    y += 2 * line;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    // Bounded by both memberCount and capacity, so a count larger than the channel array cannot
    // index past it.
    for (int32_t m = 0; m < g->memberCount && m < g->capacity; ++m) {
        SOggChannel& c = g->channels[m];
        SAudioSound* s = c.pending;
        int32_t channels = s && s->channels > 0 ? s->channels : 1;
        int32_t rate = 44100;
        if (s) {
            // A sound whose rate is not known yet is read for its info first; 44100 is shown only
            // when there is no pending sound.
            if (s->sampleRate <= 0) g_OggAudio.ReadInfo(s);
            rate = s->sampleRate;
        }
        // Green when the member's gain is above 0.01, blue otherwise. The state of the group's
        // single source then overrides this for every member: cyan when initial, red when paused,
        // magenta when stopped.
        uint32_t colour = s && s->gain > 0.01f ? 0xFF00FF00 : 0xFF0000FF;
        switch (state) {
        case AL_INITIAL: colour = 0xFF00FFFF; break;
        case AL_PAUSED: colour = 0xFFFF0000; break;
        case AL_STOPPED: colour = 0xFFFF00FF; break;
        default: break;
        }
        // The total a member's open decoder reports; its PCM total field is
        // the worker's, read here as the view's snapshot.
        long long total = (state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED) ? (long long)c.pcmTotal : 0;
        long long pcm = (long long)c.pcmTotal;
        // The sync position is reduced modulo the member's PCM total. A zero total prints 0 rather
        // than dividing by zero.
        long long sync = pcm > 0 ? (long long)(g->syncPosition % pcm) : 0;
        Print(d, 10.0f, y, black, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", m,
              s && s->pFileName ? s->pFileName : "NULL", total, channels, rate, pcm, sync);
        y += line;
    }
}

void Audio_DrawDebugViews(uint32_t flags, const SAudioDebugDraw& draw)
{
    // Each flag is tested on its own, so a flag word of 48 draws both views.
    if (flags & AUDIO_DEBUG_CHANNELS) Audio_DrawChannelDebug(draw);
    if (flags & AUDIO_DEBUG_SYNC_GROUP) Audio_DrawSyncGroupDebug(draw);
}

// ---- the debug overlay's views ---------------------------------------------------------------
// The overlay's game page asks for the two views by name each frame its
// flag word selects them; they draw with the overlay's own font and
// rectangles.

namespace {

void OverlayRect(float x, float y, float width, float height, uint32_t colour)
{
    Overlay_DrawRect(x, y, width, height, colour);
}

void OverlayPrint(float x, float y, uint32_t outline, uint32_t colour, const char* text)
{
    // The text is already formatted, so it goes through "%s" and any '%' in it is printed as is.
    Overlay_PrintOutlined(x, y, outline, colour, "%s", text);
}

int32_t OverlayWidth(const char* text) { return Overlay_TextWidth(text, -1); }

const SAudioDebugDraw kOverlayDraw = {OverlayRect, OverlayPrint, OverlayWidth};

} // namespace

void Audio_DrawChannelDebug() { Audio_DrawChannelDebug(kOverlayDraw); }

void Audio_DrawSyncGroupDebug() { Audio_DrawSyncGroupDebug(kOverlayDraw); }
