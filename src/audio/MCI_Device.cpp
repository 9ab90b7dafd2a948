/*
 * Turns media command strings into actions on open MP3 files or on a CD device that has no disc.
 * MCI_SendString splits a command into words, sends the cdaudio device to fixed answers, opens
 * files into an SMusic kept in s_Music under its alias, and passes any other command to the alias
 * named in its second word. The main thread sets request flags under each file's lock, and also
 * sets the source gain and pauses or resumes the source directly. Each file's worker thread reads
 * the flags every 10 ms, decodes with libmpg123 and keeps up to four buffers queued on the file's
 * OpenAL source. Closing sets quit and joins the worker before the decoder, source and buffers are
 * freed.
 */
#include "audio/MCI_Device.h"

#include "audio/Audio_Ogg.h"

#include "base/FileM.h"
#include "base/MemoryManager.h"
#include "base/Thread.h"

#include <AL/al.h>
#include <mpg123.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Called with every non-null command before anything else is done, including commands that then
// fail.
void (*g_MCICommandHook_TestSeam)(const char* command) = nullptr;

namespace {

// With 16-bit samples a stereo piece holds 32768 / 4 = 8192 frames, about 0.19 s at 44100 Hz, so
// four pieces keep about 0.74 s queued between the worker's 10 ms passes.
constexpr int32_t kPieceBytes = 32768;
constexpr int32_t kPieces = 4;

// One open music file: decoded on its worker into pieces queued on its own
// source. The worker alone touches the decoder and queues pieces; the main
// thread sets requests under the lock and the source's gain.
struct SMusic {
    std::string alias;
    mpg123_handle* decoder = nullptr;
    long rate = 0;
    int channels = 0;
    ALuint source = 0;
    ALuint buffers[kPieces] = {};
    CMutex* lock = nullptr;
    CThread* worker = nullptr;
    // Under the lock.
    bool quit = false, play = false, loop = false, rewind = false, stop = false;
    // A pause that arrives after play but before the worker takes the play request is applied
    // right after the worker's first alSourcePlay.
    bool paused = false;
    bool running = false;  // data is queued and playing (or paused)
    bool ended = false;    // the decoder ran out on a non-repeating play
    // Scratch space of kPieceBytes, sized in OpenMusic, that the worker decodes into before each
    // alBufferData call.
    std::vector<uint8_t> piece;

    static int32_t Run(CThread* thread);
    // Decodes one piece into `buffer`; the bytes decoded (0 at the end).
    int32_t Fill(ALuint buffer, bool repeat);
};

std::vector<SMusic*> s_Music;
bool s_MPGReady = false;

// Compares case-insensitively; OpenMusic refuses an alias already in use, so at most one entry
// matches.
SMusic* FindAlias(const std::string& alias)
{
    for (SMusic* m : s_Music)
        if (strcasecmp(m->alias.c_str(), alias.c_str()) == 0) return m;
    return nullptr;
}

// Reads until the piece is full. At the end of the stream with repeat it seeks to 0 and keeps
// reading, so one piece can span the loop point; without repeat, or when a seek fails or a read
// fails with nothing read, it stops short. A return of 0 leaves the buffer untouched, which Run
// takes as the end of data.
int32_t SMusic::Fill(ALuint buffer, bool repeat)
{
    size_t total = 0;
    while (total < piece.size()) {
        size_t done = 0;
        int r = mpg123_read(decoder, piece.data() + total, piece.size() - total, &done);
        total += done;
        if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT && done == 0)) {
            if (!repeat || r != MPG123_DONE || mpg123_seek(decoder, 0, SEEK_SET) < 0) break;
        }
    }
    // Whole sample frames only.
    total -= total % (size_t)(2 * channels);
    if (total > 0)
        alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, piece.data(), (ALsizei)total,
                     (ALsizei)rate);
    return (int32_t)total;
}

void StopSource(SMusic* m)
{
    // Stopping marks every queued buffer as processed, so all of them can then be unqueued.
    alSourceStop(m->source);
    Audio_UnqueueAll(m->source);
}

int32_t SMusic::Run(CThread* thread)
{
    SMusic* m = (SMusic*)thread->m_UserData;
    bool ended = false;
    for (;;) {
        m->lock->Lock();
        // play, stop and rewind are one-shot requests cleared here; quit, loop and paused keep
        // their values between passes.
        bool quit = m->quit, start = m->play, stop = m->stop, rewind = m->rewind, loop = m->loop;
        bool paused = m->paused;
        m->play = m->stop = m->rewind = false;
        m->lock->Unlock();
        if (quit) break;
        if (stop || start) {
            // A new play or a stop drops whatever is still queued and clears the end-of-data mark.
            StopSource(m);
            ended = false;
        }
        if (rewind || start) mpg123_seek(m->decoder, 0, SEEK_SET);
        if (start) {
            int queued = 0;
            for (int i = 0; i < kPieces; ++i) {
                if (m->Fill(m->buffers[i], loop) == 0) break;
                ++queued;
            }
            if (queued > 0) {
                alSourceQueueBuffers(m->source, queued, m->buffers);
                alSourcePlay(m->source);
                if (paused) alSourcePause(m->source);
            }
            // Fewer than four pieces means the data ran out while filling. m->ended is set here
            // only when nothing was queued; otherwise the drain below sets it once the queue
            // empties.
            ended = queued < kPieces;
            m->lock->Lock();
            m->running = queued > 0;
            m->ended = ended && queued == 0;
            m->lock->Unlock();
        }
        bool running;
        m->lock->Lock();
        running = m->running;
        m->lock->Unlock();
        if (running) {
            ALint processed = 0, state = AL_STOPPED;
            alGetSourcei(m->source, AL_BUFFERS_PROCESSED, &processed);
            // Each finished buffer is refilled and queued again at the back; once a fill returns
            // 0, ended stays set and later buffers are only unqueued.
            while (processed-- > 0) {
                ALuint b;
                alSourceUnqueueBuffers(m->source, 1, &b);
                if (!ended && m->Fill(b, loop) > 0) alSourceQueueBuffers(m->source, 1, &b);
                else ended = true;
            }
            alGetSourcei(m->source, AL_SOURCE_STATE, &state);
            // A paused source reports AL_PAUSED, so this branch never restarts a pause.
            if (state == AL_STOPPED) {
                ALint queued = 0;
                alGetSourcei(m->source, AL_BUFFERS_QUEUED, &queued);
                if (ended && queued == 0) {
                    m->lock->Lock();
                    m->running = false;
                    m->ended = true;
                    m->lock->Unlock();
                } else if (queued > 0) {
                    alSourcePlay(m->source);  // ran dry before new data came
                }
            }
        }
        Thread_Sleep(10);
    }
    // Leaves the source stopped with nothing queued, so CloseMusic can delete the buffers.
    StopSource(m);
    return 0;
}

// Joins the worker before freeing the lock, source, buffers and decoder, since the worker uses all
// of them until it sees quit. The object is deleted, so callers remove it from s_Music first.
void CloseMusic(SMusic* m)
{
    if (m->worker) {
        m->lock->Lock();
        m->quit = true;
        m->lock->Unlock();
        m->worker->Join();
        delete m->worker;
    }
    delete m->lock;
    alDeleteSources(1, &m->source);
    alDeleteBuffers(kPieces, m->buffers);
    if (m->decoder) {
        mpg123_close(m->decoder);
        mpg123_delete(m->decoder);
    }
    delete m;
}

int32_t OpenMusic(const std::string& path, const std::string& alias)
{
    if (FindAlias(alias)) return MCI_ERR_ALIAS_IN_USE;
    if (!s_MPGReady) {
        // Set up once, on the first open; after a failure s_MPGReady stays false and the next open
        // tries again.
        if (mpg123_init() != MPG123_OK) return MCI_ERR_NOT_AUDIO;
        s_MPGReady = true;
    }
    char* native = FileM_NativePath(path.c_str());
    bool exists = native && FileM_FileExists(native);
    mpg123_handle* h = exists ? mpg123_new(nullptr, nullptr) : nullptr;
    // A missing file gives MCI_ERR_FILE; an existing one gives MCI_ERR_NOT_AUDIO unless it opens
    // with a positive rate and 1 or 2 channels.
    int error = exists ? MCI_ERR_NOT_AUDIO : MCI_ERR_FILE;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (h) {
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        if (mpg123_open(h, native) == MPG123_OK && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK &&
            rate > 0 && channels >= 1 && channels <= 2) {
            mpg123_format_none(h);
            // Output is pinned to signed 16-bit at the file's own rate and channel count, which
            // Fill's frame size and AL formats rely on.
            mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
            error = 0;
        }
    }
    MemoryManager_Free(native);
    if (error) {
        if (h) {
            mpg123_close(h);
            mpg123_delete(h);
        }
        return error;
    }
    SMusic* m = new SMusic();
    m->alias = alias;
    m->decoder = h;
    m->rate = rate;
    m->channels = channels;
    m->piece.resize(kPieceBytes);
    // Clears any earlier OpenAL error, so the check below sees only the errors from creating this
    // source and these buffers.
    alGetError();
    alGenSources(1, &m->source);
    alGenBuffers(kPieces, m->buffers);
    alSourcei(m->source, AL_SOURCE_RELATIVE, AL_TRUE);
    m->lock = new CMutex("MusicMutex");
    // The lock is created before Start because the worker takes it on its first pass.
    m->worker = new CThread();
    if (alGetError() != AL_NO_ERROR || !m->worker->Start(SMusic::Run, m)) {
        delete m->worker;
        // Nulled so that CloseMusic skips the join; m was never added to s_Music.
        m->worker = nullptr;
        CloseMusic(m);
        return MCI_ERR_NOT_AUDIO;
    }
    s_Music.push_back(m);
    return 0;
}

// Splits a command into words; a double-quoted part is one word.
std::vector<std::string> Words(const char* command)
{
    // An unterminated quote runs to the end. E.g. open "My Song.mp3" alias M gives open, My
    // Song.mp3, alias, M.
    std::vector<std::string> words;
    const char* p = command;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string w;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') w += *p++;
            if (*p == '"') ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t') w += *p++;
        }
        words.push_back(w);
    }
    return words;
}

bool Is(const std::string& word, const char* text) { return strcasecmp(word.c_str(), text) == 0; }

int32_t Reply(const char* text, char* reply, int32_t size)
{
    // Always returns 0, so a query can answer with return Reply(...). The last byte is set to 0,
    // so a cut reply is still terminated.
    if (reply && size > 0) {
        std::strncpy(reply, text, (size_t)size - 1);
        reply[size - 1] = 0;
    }
    return 0;
}

// The CD device: open, close and the door answer; a status query of the
// media answers "false" and of the mode "not ready"; everything else needs
// a disc.
int32_t CDCommand(const std::vector<std::string>& w, char* reply, int32_t size)
{
    // MCI_SendString passes only lists of two or more words whose second word is cdaudio.
    const std::string& verb = w[0];
    if (Is(verb, "open") || Is(verb, "close")) return 0;
    if (Is(verb, "set") && w.size() >= 3 && Is(w[2], "door")) return 0;
    if (Is(verb, "set") && w.size() >= 3 && Is(w[2], "time")) return 0;
    if (Is(verb, "status") && w.size() >= 4 && Is(w[2], "media") && Is(w[3], "present")) return Reply("false", reply, size);
    if (Is(verb, "status") && w.size() >= 3 && Is(w[2], "mode")) return Reply("not ready", reply, size);
    return MCI_ERR_NO_DISC;
}

int32_t MusicCommand(SMusic* m, const std::vector<std::string>& w, char* reply, int32_t size)
{
    const std::string& verb = w[0];
    if (Is(verb, "set")) return 0;  // time format and seek mode: milliseconds, exact
    if (Is(verb, "close")) {
        // Removed from the list before CloseMusic deletes it, so later lookups cannot find it.
        for (size_t i = 0; i < s_Music.size(); ++i)
            if (s_Music[i] == m) s_Music.erase(s_Music.begin() + (long)i);
        CloseMusic(m);
        return 0;
    }
    if (Is(verb, "status") && w.size() >= 3 && Is(w[2], "mode")) {
        m->lock->Lock();
        const char* mode = m->running ? (m->paused ? "paused" : "playing") : "stopped";
        m->lock->Unlock();
        return Reply(mode, reply, size);
    }
    if (Is(verb, "setaudio") && w.size() >= 5 && Is(w[2], "volume") && Is(w[3], "to")) {
        // strtol gives 0 for text that is not a number; 750 sets gain 0.75, and 1500 is cut to
        // 1000, gain 1.
        long level = std::strtol(w[4].c_str(), nullptr, 10);
        if (level < 0) level = 0;
        if (level > 1000) level = 1000;
        alSourcef(m->source, AL_GAIN, (float)level / 1000.0f);
        return 0;
    }
    m->lock->Lock();
    int32_t result = 0;
    if (Is(verb, "play")) {
        m->play = true;
        m->loop = w.size() >= 3 && Is(w[2], "repeat");
        m->paused = false;
        // Set here, not by the worker, so a status query sent right after play reads playing even
        // before the worker's next pass.
        m->running = true;  // from now on the mode is "playing"
        m->ended = false;
    } else if (Is(verb, "stop")) {
        m->stop = true;
        m->running = false;
        m->paused = false;
    } else if (Is(verb, "pause")) {
        // Pausing a stopped alias leaves paused false; a second pause does nothing.
        if (m->running && !m->paused) alSourcePause(m->source);
        m->paused = m->running;
    } else if (Is(verb, "resume")) {
        if (m->paused) alSourcePlay(m->source);
        m->paused = false;
    } else if (Is(verb, "seek") && w.size() >= 4 && Is(w[2], "to") && Is(w[3], "start")) {
        // The worker seeks on its next pass; buffers already queued still play first.
        m->rewind = true;
    } else {
        result = MCI_ERR_UNKNOWN_COMMAND;
    }
    m->lock->Unlock();
    return result;
}

} // namespace

int32_t MCI_SendString(const char* command, char* reply, int32_t replySize)
{
    if (g_MCICommandHook_TestSeam && command) g_MCICommandHook_TestSeam(command);
    // Cleared first, so every error return leaves an empty reply.
    Reply("", reply, replySize);
    if (!command) return MCI_ERR_UNKNOWN_COMMAND;
    std::vector<std::string> w = Words(command);
    if (w.size() < 2) return MCI_ERR_UNKNOWN_COMMAND;
    // Checked before open, so open cdaudio reaches the CD device instead of a file open.
    if (Is(w[1], "cdaudio")) return CDCommand(w, reply, replySize);
    if (Is(w[0], "open")) {
        // open "file" type mpegvideo alias NAME
        std::string alias;
        // The last alias-word pair from index 2 on wins; w[1] is the file path.
        for (size_t i = 2; i + 1 < w.size(); ++i)
            if (Is(w[i], "alias")) alias = w[i + 1];
        if (alias.empty()) return MCI_ERR_UNKNOWN_COMMAND;
        return OpenMusic(w[1], alias);
    }
    SMusic* m = FindAlias(w[1]);
    if (!m) return MCI_ERR_NO_DEVICE;
    return MusicCommand(m, w, reply, replySize);
}

void MCI_GetErrorString(int32_t error, char* text, int32_t size)
{
    const char* message = "no error";
    // Codes not listed here, 0 among them, give no error.
    switch (error) {
    case MCI_ERR_UNKNOWN_COMMAND: message = "the command is not known"; break;
    case MCI_ERR_NO_DEVICE: message = "no device or alias of that name is open"; break;
    case MCI_ERR_FILE: message = "the file cannot be found"; break;
    case MCI_ERR_NOT_AUDIO: message = "the file cannot be played as MP3 audio"; break;
    case MCI_ERR_NO_DISC: message = "there is no disc in the drive"; break;
    case MCI_ERR_ALIAS_IN_USE: message = "the alias is already in use"; break;
    default: break;
    }
    Reply(message, text, size);
}

void MCI_CloseAll()
{
    for (SMusic* m : s_Music) CloseMusic(m);
    s_Music.clear();
}
