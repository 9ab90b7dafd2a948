// Sounds in a real run: a data file with SOND and AUDO chunks, the audio
// engine selected by the options, scripts that play, query and stop sounds
// through the built-ins; the runner opens the OpenAL device (null driver).
// The legacy system's music is heard through OpenAL's wave-file device.
#include "GameBuilder.h"
#include "audio/OggFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using namespace e2e;

constexpr uint64_t kNewAudio = 0x4;

void AddTones(GameBuilder& b, int count)
{
    // The runner the test starts inherits this: a real OpenAL device that
    // plays into nothing on a machine without a sound card.
    setenv("ALSOFT_DRIVERS", "null", 1);
    for (int i = 0; i < count; ++i) {
        fwpack::Sound s;
        s.name = "snd" + std::to_string(i);
        s.audio = i;
        b.game.sounds.push_back(s);
        fwpack::AudioEntry a;
        a.bytes = fwpack::MakeToneWav(11025, 2.0, 330.0 + 20.0 * i, 0.3);
        b.game.audio.push_back(a);
    }
    b.game.options->flags |= kNewAudio;
}

const GameCase kAudioGames[] = {
    {"PlayQueryStop",
     [](GameBuilder& b) {
         AddTones(b, 2);
         b.Room("rm_sound", std::string("a = audio_play_sound(0, 0, 0);\n"
                                        "show_debug_message(a);\n"
                                        "show_debug_message(audio_is_playing(a));\n"
                                        "b = audio_play_sound(snd1, 1, true);\n"
                                        "show_debug_message(b);\n"
                                        "audio_stop_sound(a);\n"
                                        "show_debug_message(audio_is_playing(a));\n"
                                        "show_debug_message(audio_is_playing(snd1));\n"
                                        "show_debug_message(audio_get_name(b));\n"
                                        "show_debug_message(audio_sound_length(snd0));\n"));
     },
     {"400001", "1", "400002", "0", "1", "snd1", "2"}},
    {"SoundIdsOutOfRange",
     [](GameBuilder& b) {
         AddTones(b, 2);
         b.Room("rm_sound", std::string("show_debug_message(audio_play_sound(2, 0, 0));\n"
                                        "show_debug_message(audio_play_sound(-1, 0, 0));\n"
                                        "show_debug_message(audio_play_sound(400001, 0, 0));\n"
                                        "show_debug_message(audio_exists(1));\n"
                                        "show_debug_message(audio_exists(2));\n"
                                        "show_debug_message(audio_play_sound(1, 0, 0));\n"));
     },
     {"0", "0", "0", "1", "0", "400001"}},
    {"EighteenSounds",
     [](GameBuilder& b) {
         AddTones(b, 18);
         b.Room("rm_sound", std::string("last = 0;\n"
                                        "for (s = 0; s < 18; s += 1) last = audio_play_sound(s, 0, 0);\n"
                                        "show_debug_message(last);\n"
                                        "n = 0;\n"
                                        "for (s = 0; s < 18; s += 1) n += audio_is_playing(s);\n"
                                        "show_debug_message(n);\n"
                                        "audio_stop_all();\n"
                                        "show_debug_message(audio_is_playing(last));\n"
                                        "show_debug_message(audio_is_playing(5));\n"));
     },
     // A soft stop silences a voice at once, but its sound counts as playing
     // until the next frame's tick stops the source.
     {"400018", "18", "0", "1"}},
    // Ids given as 64-bit integers name the same sounds as reals do.
    {"Int64Ids",
     [](GameBuilder& b) {
         AddTones(b, 2);
         b.Room("rm_sound", std::string("show_debug_message(audio_get_name(int64(1)));\n"
                                        "show_debug_message(audio_exists(int64(2)));\n"
                                        "show_debug_message(audio_sound_length(int64(1)));\n"));
     },
     {"snd1", "0", "2"}},
    // A voice stopped softly stays active until the next frame's tick: until
    // then its name is its sound's, and it has its sound's length, its own
    // pitch and listener mask, and exists (it no longer counts as playing);
    // after the tick the id names no voice.
    {"AVoiceStoppedThisFrameKeepsItsName",
     [](GameBuilder& b) {
         AddTones(b, 2);
         int ctl = b.Object("obj_ctl");
         b.On(ctl, EVENT_CREATE, 0, R"(
             va = audio_play_sound(snd0, 0, false);
             vb = audio_play_sound(snd1, 0, true);
             audio_sound_pitch(va, 2);
             audio_stop_sound(va);
             show_debug_message(audio_get_name(va));
             show_debug_message(audio_get_name(vb));
             audio_sound_set_listener_mask(va, 6);
             show_debug_message(string(audio_sound_get_listener_mask(va)) + " " + string(audio_sound_length(va)) + " "
                 + string(audio_sound_get_pitch(va)) + " " + string(audio_exists(va)) + string(audio_is_playing(va)));
             audio_stop_all();
             show_debug_message(audio_get_name(vb));
             show_debug_message(audio_get_name(vb + 1));
             t = 0;)");
         b.On(ctl, EVENT_STEP, ev_step_normal, R"(
             t += 1;
             if (t == 2) {
                 show_debug_message(audio_get_name(va));
                 show_debug_message(audio_get_name(vb));
                 show_debug_message(string(audio_sound_get_listener_mask(va)) + " " + string(audio_sound_length(va))
                     + " " + string(audio_sound_get_pitch(va)) + " " + string(audio_exists(va)) + string(audio_is_playing(va)));
                 game_end();
             })");
         b.Place(b.Room("rm", std::nullopt), ctl);
     },
     {"snd0", "snd1", "6 2 2 10", "snd1", "<undefined>", "<undefined>", "<undefined>", "1 -1 1 00"}},
    // Ids at the first and last slot of each table, and just outside them.
    {"IdsAtTheEdgesOfEachTable",
     [](GameBuilder& b) {
         AddTones(b, 1);
         b.Room("rm_sound", std::string(R"(
             buf = buffer_create(64, 0, 1);
             bs = audio_create_buffer_sound(buf, 4, 8000, 0, 0, audio_mono);
             q = audio_create_play_queue(4, 8000, audio_mono);
             st = audio_create_stream("game.win");
             show_debug_message(string(bs) + " " + string(q) + " " + string(st));
             show_debug_message("assets " + string(audio_get_type(-1)) + string(audio_get_type(0))
                 + string(audio_get_type(1)) + string(audio_get_type(99999)) + " streams " + string(audio_get_type(st))
                 + string(audio_get_type(st + 1)) + string(audio_get_type(299999)));
             show_debug_message("buffer sounds " + string(audio_free_buffer_sound(99999))
                 + string(audio_free_buffer_sound(100015)) + string(audio_free_buffer_sound(100016))
                 + string(audio_free_buffer_sound(bs)) + string(audio_free_buffer_sound(bs)));
             show_debug_message("queues " + string(audio_free_play_queue(199999)) + string(audio_free_play_queue(200001))
                 + string(audio_free_play_queue(q)) + string(audio_free_play_queue(q)));
             show_debug_message("streams " + string(audio_destroy_stream(299999)) + string(audio_destroy_stream(300001))
                 + string(audio_destroy_stream(st)) + string(audio_destroy_stream(st)));
             e = audio_emitter_create();
             show_debug_message("emitters " + string(e) + " " + string(audio_emitter_exists(-1))
                 + string(audio_emitter_exists(0)) + string(audio_emitter_exists(7)) + string(audio_emitter_exists(8)));
             g = audio_create_sync_group(false);
             show_debug_message("sync groups " + string(g) + " " + string(audio_sync_group_get_track_pos(-1))
                 + string(audio_sync_group_get_track_pos(1)) + string(audio_sync_group_is_playing(0)));
             show_debug_message("groups " + audio_group_name(-1) + string(audio_group_is_loaded(0))
                 + string(audio_group_is_loaded(1)));
             v = audio_play_sound(snd0, 0, false);
             show_debug_message("voices " + string(v) + " " + string(audio_is_playing(400000))
                 + string(audio_is_playing(v)) + string(audio_is_playing(v + 1)));
             show_debug_message("listeners " + string(audio_listener_get_data(-1)) + string(audio_listener_get_data(1))
                 + string(audio_get_listener_info(1)) + " recorders " + string(audio_stop_recording(-1))
                 + string(audio_stop_recording(0)));
             )"));
     },
     {"100000 200000 300000", "assets -10-1-1 streams 1-1-1", "buffer sounds 00010", "queues 0010", "streams -1-11-1",
      "emitters 0 0100", "sync groups 0 -1-10", "groups <undefined>10", "voices 400001 010", "listeners -1-1-1 recorders -1-1"}},
    // A channel count beyond what the sound device makes sources for gets a
    // pool the device fills (more than the 128 channels of start-up); one
    // below 2 gets 2, and a third sound of equal priority finds no voice.
    {"ChannelCountsAtTheIntegerLimits",
     [](GameBuilder& b) {
         AddTones(b, 1);
         b.Room("rm_sound", std::string(R"(
             audio_channel_num(2147483647);
             n = 0;
             for (i = 0; i < 200; i += 1) n += audio_is_playing(audio_play_sound(snd0, 0, false));
             show_debug_message(n);
             audio_channel_num(real("1e300"));
             show_debug_message(string(audio_play_sound(snd0, 0, false)) + " " + string(audio_play_sound(snd0, 0, false))
                 + " " + string(audio_play_sound(snd0, 0, false)));
             audio_channel_num(-2147483648);
             audio_channel_num(real("nan"));
             show_debug_message(audio_is_playing(audio_play_sound(snd0, 1, false)));
             )"));
     },
     {"200", "400201 400202 -1", "1"}},
    // Every audio built-in that takes an id, given numbers at and beyond the
    // ends of the 32-bit range (and 1e300, -1e300, NaN): each answers as for
    // an id that names nothing, and the game goes on.
    {"IdsAtTheIntegerLimits",
     [](GameBuilder& b) {
         AddTones(b, 1);
         b.Room("rm_sound", std::string(R"(
             v[0] = real("1e300"); v[1] = -real("1e300"); v[2] = real("nan");
             v[3] = 2147483648; v[4] = -2147483648; v[5] = 2147483647;
             v[6] = -2147483649; v[7] = 2147483649; v[8] = -2147483647;
             show_debug_message(string(v[0] > real("1e299")) + string(v[1] < -real("1e299")) + " " + string(v[2]));
             buf = buffer_create(64, 0, 1);
             e = audio_emitter_create();
             g = audio_create_sync_group(false);
             for (i = 0; i < 9; i += 1) {
                 x = v[i];
                 audio_stop_sound(x); audio_pause_sound(x); audio_resume_sound(x);
                 audio_sound_gain(x, 0.5, x); audio_sound_gain(snd0, 0.5, x); audio_sound_pitch(x, 2);
                 audio_sound_set_track_position(x, 1); audio_sound_set_track_position(snd0, x);
                 audio_emitter_free(x); audio_emitter_position(x, 1, 2, 3); audio_emitter_velocity(x, 1, 2, 3);
                 audio_emitter_gain(x, 1); audio_emitter_pitch(x, 1); audio_emitter_falloff(x, 1, 2, 3);
                 audio_listener_set_position(x, 1, 2, 3); audio_set_master_gain(x, 1); audio_falloff_set_model(x);
                 audio_group_stop_all(x); audio_group_set_gain(x, 1, x);
                 audio_start_sync_group(x); audio_stop_sync_group(x); audio_pause_sync_group(x);
                 audio_resume_sync_group(x); audio_destroy_sync_group(x);
                 audio_sync_group_debug(x); audio_sync_group_debug(-1); audio_debug(x); audio_debug(0);
                 audio_sound_set_listener_mask(x, x); audio_emitter_set_listener_mask(x, x);
                 s = string(audio_free_buffer_sound(x)) + string(audio_free_play_queue(x))
                   + " " + string(audio_exists(x)) + string(audio_is_playing(x)) + string(audio_is_paused(x))
                   + " " + string(audio_get_type(x)) + string(audio_sound_length(x))
                   + " " + string(audio_sound_get_gain(x)) + string(audio_sound_get_pitch(x))
                   + string(audio_sound_get_track_position(x)) + " " + audio_get_name(x)
                   + " " + string(audio_emitter_exists(x)) + string(audio_emitter_get_gain(x))
                   + string(audio_emitter_get_pitch(x)) + string(audio_emitter_get_x(x))
                   + " " + string(audio_group_is_loaded(x)) + string(audio_group_load_progress(x))
                   + string(audio_group_load(x)) + string(audio_group_unload(x)) + audio_group_name(x)
                   + " " + string(audio_sync_group_is_playing(x)) + string(audio_sync_group_get_track_pos(x))
                   + string(audio_play_in_sync_group(x, snd0)) + string(audio_play_in_sync_group(g, x))
                   + " " + string(audio_destroy_stream(x)) + string(audio_stop_recording(x))
                   + string(audio_start_recording(x)) + string(audio_get_recorder_info(x))
                   + " " + string(audio_queue_sound(x, buf, 0, 0)) + string(audio_create_buffer_sound(buf, 4, x, x, x, 0))
                   + " " + string(audio_play_sound(x, 0, false)) + string(audio_play_sound_on(x, snd0, false, 0))
                   + string(audio_play_sound_on(e, x, false, 0)) + string(audio_play_sound_at(x, 0, 0, 0, 1, 2, 1, false, 0))
                   + " " + string(audio_sound_get_listener_mask(x)) + string(audio_emitter_get_listener_mask(x))
                   + string(audio_listener_get_data(x)) + string(audio_get_master_gain(x))
                   + string(audio_get_listener_info(x));
                 show_debug_message(s);
             }
             show_debug_message(audio_get_name(audio_play_sound(snd0, 0, false)));
             )"));
     },
     {"11 NaN", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "00 000 -1-1 010 <undefined> 0010 0000<undefined> 0-1-1-1 -1-1-1-1 -1-1 0-100 11-10-1", "snd0"}},
};

class AudioGames : public testing::TestWithParam<GameCase> {};

TEST_P(AudioGames, Run) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, AudioGames, testing::ValuesIn(kAudioGames), CaseName);

// A play queue made after another sound's voice was freed takes that voice.
// Its one piece lasts 30 s and waits two frames before the queue is played:
// none of the frames may report it played (the playback event, 74) before
// the game ends a few frames later.
TEST(AudioGameQueue, AQueueOnAFreedVoiceKeepsItsPiecesUntilTheyAreHeard)
{
    GameBuilder b;
    AddTones(b, 1);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        s = audio_play_sound(snd0, 0, false);
        audio_stop_sound(s);
        back = 0;
        t = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 2) {
            buf = buffer_create(480000, 0, 1);             // fixed
            q = audio_create_play_queue(4, 8000, audio_mono);  // 16-bit samples
            audio_queue_sound(q, buf, 0, 480000);
        }
        if (t == 4) {
            v = audio_play_sound(q, 0, false);
            show_debug_message("playing " + string(audio_is_playing(v)) + " of " + string(audio_is_playing(snd0)));
        }
        if (t == 6) {
            show_debug_message("pieces back " + string(back));
            room = rm_end;
        })");
    b.On(ctl, EVENT_OTHER, ev_audio_playback, "back += 1;");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"playing 1 of 0", "pieces back 0", "done"})) << out.log;
}

// A queue whose only piece (0.05 s) has played has a stopped voice; a 30 s
// piece queued after that waits to be played: the frames until the game
// ends see it not handed back.
TEST(AudioGameQueue, APieceQueuedAfterTheQueueRanDryIsNotHandedBackUnheard)
{
    GameBuilder b;
    AddTones(b, 1);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        q = audio_create_play_queue(4, 8000, audio_mono);  // 16-bit samples
        audio_queue_sound(q, buffer_create(800, 0, 1), 0, 800);
        audio_play_sound(q, 0, false);
        back = 0;
        t = -1;)");
    b.On(ctl, EVENT_OTHER, ev_audio_playback, R"(back += 1; show_debug_message("back " + string(back));)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        if (back == 1 && t < 0) {
            audio_queue_sound(q, buffer_create(480000, 0, 1), 0, 480000);
            t = 0;
        }
        if (t >= 0) t += 1;
        if (t == 4) {
            show_debug_message("pieces back " + string(back));
            room = rm_end;
        })");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"back 1", "pieces back 1", "done"})) << out.log;
}

// A compressed sound streamed by the Ogg threads plays for a while; a seek
// and a read of the position in the same step read the new position, not
// the new start plus what was played before it (the streaming thread takes
// the seek later).
TEST(AudioGameOgg, TheTrackPositionReadsASeekAtOnce)
{
    GameBuilder b;
    AddTones(b, 0);
    audio_test::TempFolder scratch;
    std::string path = scratch.File("tone.ogg");
    ASSERT_TRUE(audio_test::WriteOggTone(path, 22050, 1, 4.0));
    fwpack::Sound s;
    s.name = "fwl_music";
    s.kind = 102;  // compressed, streamed from memory
    s.extension = std::string(".ogg");
    s.audio = 0;
    b.game.sounds.push_back(s);
    fwpack::AudioEntry a;
    a.bytes = audio_test::ReadBytes(path);
    b.game.audio.push_back(a);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, "v = audio_play_sound(fwl_music, 0, false); done = false;");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        if (!done && audio_sound_get_track_position(v) > 0.3) {
            audio_sound_set_track_position(v, 1.5);
            show_debug_message(abs(audio_sound_get_track_position(v) - 1.5) < 0.05);
            done = true;
            room = rm_end;
        })");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"1", "done"})) << out.log;
}

// A stream is destroyed while a sync group plays it, then the group is read
// and destroyed in later frames: the group lets go of the stream (its track
// position still reads, from the rate of no member), and the game goes on.
// Beside it, a stream no group holds.
TEST(AudioGameSync, AStreamDestroyedWhileASyncGroupPlaysItLeavesTheGroup)
{
    runner_e2e::Folder folder;
    ASSERT_TRUE(audio_test::WriteOggTone(folder.dir + "/tone.ogg", 22050, 1, 4.0));
    GameBuilder b;
    AddTones(b, 0);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        s = audio_create_stream("tone.ogg");
        s2 = audio_create_stream("tone.ogg");
        g = audio_create_sync_group(true);
        show_debug_message("member " + string(audio_play_in_sync_group(g, s)));
        audio_start_sync_group(g);
        t = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 30) {
            show_debug_message("destroyed " + string(audio_destroy_stream(s)) + string(audio_destroy_stream(s2))
                + string(audio_destroy_stream(s)));
            show_debug_message("playing " + string(audio_sync_group_is_playing(g)));
        }
        if (t > 30 && t < 90) audio_sync_group_get_track_pos(g);
        if (t == 90) {
            show_debug_message("position " + string(audio_sync_group_get_track_pos(g) >= 0));
            audio_destroy_sync_group(g);
            show_debug_message("again " + string(audio_create_stream("tone.ogg")));
            game_end();
        })");
    b.Place(b.Room("rm", std::nullopt), ctl);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output),
              (std::vector<std::string>{"member 0", "destroyed 11-1", "playing 1", "position 1", "again 300000"}))
        << out.err << out.log;
}

// An audio group whose compressed sound a sync group plays is unloaded: the
// group's data is freed only once the sync group has let go of the sound
// (the member falls silent), the group unloads and loads again, and the
// sync group plays on until it is destroyed.
TEST(AudioGameSync, AGroupUnloadedWhileASyncGroupPlaysItsSound)
{
    runner_e2e::Folder folder;
    audio_test::TempFolder scratch;
    ASSERT_TRUE(audio_test::WriteOggTone(scratch.File("tone.ogg"), 22050, 1, 4.0));
    fwpack::AudioEntry ogg;
    ogg.bytes = audio_test::ReadBytes(scratch.File("tone.ogg"));
    folder.Put("audiogroup1.dat", fwpack::MakeAudioGroupFile({ogg}));
    GameBuilder b;
    AddTones(b, 0);
    b.game.audioGroups = {"audiogroup_default", "grp_music"};
    fwpack::Sound music;
    music.name = "snd_layer";
    music.kind = 102;  // compressed, decoded from memory
    music.extension = std::string(".ogg");
    music.group = 1;
    music.audio = 0;
    b.game.sounds.push_back(music);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        audio_group_load(1);
        loads = 0; g = -1; t = -1;)");
    b.On(ctl, EVENT_OTHER, ev_save_load, R"(
        loads += 1;
        show_debug_message("loaded " + string(loads));
        if (loads == 1) {
            g = audio_create_sync_group(true);
            show_debug_message("member " + string(audio_play_in_sync_group(g, snd_layer)));
            audio_start_sync_group(g);
            t = 0;
        } else {
            show_debug_message("playing " + string(audio_sync_group_is_playing(g)));
            audio_destroy_sync_group(g);
            game_end();
        })");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        if (t >= 0) t += 1;
        if (t == 30) show_debug_message("unload " + string(audio_group_unload(1)));
        if (t > 30 && loads == 1 && audio_group_load(1)) show_debug_message("unloaded");
        if (t == 20000) game_end();)");
    b.Place(b.Room("rm", std::nullopt), ctl);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"loaded 1", "member 0", "unload 1", "unloaded", "loaded 2",
                                                           "playing 1"}))
        << out.err << out.log;
}

// A compressed sound the game carries (decoded from memory by the streaming
// threads): a 4-second mono tone at 22050 Hz, encoded now.
void AddOggTone(GameBuilder& b, const std::string& name)
{
    audio_test::TempFolder scratch;
    ASSERT_TRUE(audio_test::WriteOggTone(scratch.File("tone.ogg"), 22050, 1, 4.0));
    fwpack::Sound s;
    s.name = name;
    s.kind = 102;  // compressed, streamed from memory
    s.extension = std::string(".ogg");
    s.audio = (int32_t)b.game.audio.size();
    b.game.sounds.push_back(s);
    fwpack::AudioEntry a;
    a.bytes = audio_test::ReadBytes(scratch.File("tone.ogg"));
    b.game.audio.push_back(a);
}

// The channel view of the audio debug display reads every playing source of
// the pool each frame. A source an Ogg sound is streamed into has a queue
// and no buffer of its own: the view leaves it out and asks nothing of a
// buffer that is not there, so the device reports no error while it draws.
// Beside it, a wave sound's voice (its source holds its buffer, and its row
// is drawn) and both at once.
struct DebugViewCase {
    const char* name;
    const char* sounds;  // the sounds played, looping, while the view is on
};

const DebugViewCase kDebugViewCases[] = {
    {"WaveVoice", "v = audio_play_sound(snd_wave, 0, true);"},
    {"OggVoice", "v = audio_play_sound(snd_ogg, 0, true);"},
    {"WaveAndOggVoices", "audio_play_sound(snd_wave, 0, true); v = audio_play_sound(snd_ogg, 0, true);"},
};

class ChannelDebugView : public testing::TestWithParam<DebugViewCase> {};

TEST_P(ChannelDebugView, ReadsEveryPlayingVoiceWithoutADeviceError)
{
    GameBuilder b;
    AddTones(b, 1);
    b.game.sounds[0].name = "snd_wave";
    ASSERT_NO_FATAL_FAILURE(AddOggTone(b, "snd_ogg"));
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, std::string("audio_debug(true);\n") + GetParam().sounds + "\nt = 0; seen = 0;");
    // The view draws for 30 frames once the voice has played a while.
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (audio_sound_get_track_position(v) > 0.3) seen += 1;
        if (seen == 30 || t == 20000) {
            show_debug_message("seen " + string(seen) + " playing " + string(audio_is_playing(v)));
            game_end();
        })");
    b.Place(b.Room("rm", std::nullopt), ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"seen 30 playing 1"})) << out.log;
    EXPECT_EQ(out.log.find("OpenAL error"), std::string::npos) << out.log;
}

INSTANTIATE_TEST_SUITE_P(Voices, ChannelDebugView, testing::ValuesIn(kDebugViewCases),
                         [](const testing::TestParamInfo<DebugViewCase>& info) { return std::string(info.param.name); });

// A sync group that has played for a while is stopped, paused or left
// playing, and a few frames later started again: it starts over from its
// start (the track position read back falls below where it was and then
// moves on), plays, and the device reports no error. A group started for
// the first time is each row's first start.
struct RestartCase {
    const char* name;
    const char* before;  // what the game does to the playing group before it starts it again
};

const RestartCase kRestartCases[] = {
    {"Stopped", "audio_stop_sync_group(g);"},
    {"Playing", ""},
    {"Paused", "audio_pause_sync_group(g);"},
    // Asked in the same step: the start, asked last, wins.
    {"StoppedInTheSameStep", "audio_stop_sync_group(g); audio_start_sync_group(g);"},
    {"PausedInTheSameStep", "audio_pause_sync_group(g); audio_start_sync_group(g);"},
};

class SyncGroupRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(SyncGroupRestart, StartsOverFromItsStart)
{
    GameBuilder b;
    AddTones(b, 0);
    ASSERT_NO_FATAL_FAILURE(AddOggTone(b, "snd_layer"));
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        g = audio_create_sync_group(true);
        audio_play_in_sync_group(g, snd_layer);
        audio_start_sync_group(g);
        phase = 0; t = 0; before = 0; low = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, std::string(R"(
        t += 1;
        p = audio_sync_group_get_track_pos(g);
        if (phase == 0 && p > 1) {
            before = p;
            )") + GetParam().before + R"(
            phase = 1; t = 0;
        }
        if (phase == 1 && t == 5) {
            audio_start_sync_group(g);
            phase = 2;
        }
        if (phase == 2 && p < before) {
            show_debug_message("restarted");
            low = p;
            phase = 3;
        }
        if (phase == 3 && p > low + 0.2) {
            show_debug_message("moving, playing " + string(audio_sync_group_is_playing(g)));
            phase = 4;
        }
        if (phase == 4 || t == 600) {
            audio_destroy_sync_group(g);
            game_end();
        })");
    // At 30 frames a second the group's worker (a cycle every 16 ms) has
    // mostly taken the stop or pause before the start comes; where it takes
    // both at once, the start asked last wins all the same.
    int room = b.Room("rm", std::nullopt);
    b.game.rooms[(size_t)room].speed = 30;
    b.Place(room, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"restarted", "moving, playing 1"})) << out.log;
    EXPECT_EQ(out.log.find("OpenAL error"), std::string::npos) << out.log;
}

INSTANTIATE_TEST_SUITE_P(States, SyncGroupRestart, testing::ValuesIn(kRestartCases),
                         [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// Streams made, played and destroyed frame after frame, 48 at a time: each
// frame destroys the streams the frame before played, while the streaming
// threads are still opening them. A thread never reads a stream's record
// after it is freed (the sanitizer build stops the run at such a read), and
// the game runs to its end.
TEST(AudioGameOgg, StreamsDestroyedWhileTheirStartsAreTakenUp)
{
    runner_e2e::Folder folder;
    ASSERT_TRUE(audio_test::WriteOggTone(folder.dir + "/tone.ogg", 22050, 1, 4.0));
    GameBuilder b;
    AddTones(b, 0);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, "frames = 0; made = 0; played = 0; destroyed = 0;");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        for (i = 0; i < made; i += 1) destroyed += audio_destroy_stream(s[i]);
        made = 0;
        frames += 1;
        if (frames <= 40) {
            for (i = 0; i < 48; i += 1) {
                s[i] = audio_create_stream("tone.ogg");
                played += audio_play_sound(s[i], 0, false) >= 400000;
                made += 1;
            }
        } else {
            show_debug_message("played " + string(played) + " destroyed " + string(destroyed));
            game_end();
        })");
    b.Place(b.Room("rm", std::nullopt), ctl);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    RunOutcome out = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"played 1920 destroyed 1920"})) << out.err;
}

// A sound's gain is stored unclamped and a sync group mixes its members at
// that gain: two members of one sound at a huge gain, or one that is not a
// number, saturate the mix instead of overflowing it, and the group plays
// on. Beside them, the ordinary gain of 1.
class SyncGroupGain : public testing::TestWithParam<const char*> {};

TEST_P(SyncGroupGain, TheMixSaturatesAndTheGroupPlaysOn)
{
    GameBuilder b;
    AddTones(b, 0);
    audio_test::TempFolder scratch;
    ASSERT_TRUE(audio_test::WriteOggTone(scratch.File("tone.ogg"), 22050, 1, 4.0));
    fwpack::Sound s;
    s.name = "snd_layer";
    s.kind = 102;  // compressed, decoded from memory
    s.extension = std::string(".ogg");
    s.audio = 0;
    b.game.sounds.push_back(s);
    fwpack::AudioEntry a;
    a.bytes = audio_test::ReadBytes(scratch.File("tone.ogg"));
    b.game.audio.push_back(a);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, std::string(R"(
        g = audio_create_sync_group(true);
        audio_play_in_sync_group(g, snd_layer);
        audio_play_in_sync_group(g, snd_layer);
        audio_sound_gain(snd_layer, )") + GetParam() + R"(, 0);
        audio_start_sync_group(g);
        t = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 100) {
            show_debug_message("playing " + string(audio_sync_group_is_playing(g)));
            audio_destroy_sync_group(g);
            game_end();
        })");
    b.Place(b.Room("rm", std::nullopt), ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{"playing 1"})) << out.err << out.log;
}

std::string GainName(const testing::TestParamInfo<const char*>& info)
{
    const char* names[] = {"Huge", "HugeNegative", "NotANumber", "One"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Gains, SyncGroupGain, testing::Values("real(\"1e30\")", "-real(\"1e30\")", "real(\"nan\")", "1"),
                         GainName);

// What OpenAL's wave-file device wrote: its rate and the left channel of
// its 16-bit frames (no rate when the file is not such a recording). The
// device writes the chunk sizes only when it closes; the samples are read to
// the end of the file.
struct Recording {
    uint32_t rate = 0;
    std::vector<int16_t> left;
};

Recording ReadRecording(const std::string& path)
{
    const std::vector<uint8_t> b = audio_test::ReadBytes(path);
    Recording rec;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return rec;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t length;
        std::memcpy(&length, &b[at + 4], 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && length >= 16 && at + 24 <= b.size()) {
            std::memcpy(&channels, &b[at + 10], 2);
            std::memcpy(&rate, &b[at + 12], 4);
            std::memcpy(&bits, &b[at + 22], 2);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (bits != 16 || channels == 0) return rec;
            const size_t frame = 2u * channels;
            for (size_t p = at + 8; p + frame <= b.size(); p += frame) {
                int16_t sample;
                std::memcpy(&sample, &b[p], 2);
                rec.left.push_back(sample);
            }
            rec.rate = rate;
            return rec;
        }
        at += 8 + (size_t)length + (length & 1);
    }
    return rec;
}

// A music sound of the legacy sound system and the MP3 file it plays.
struct MusicCase {
    const char* name;
    const char* extension;
    const char* soundFile;  // the sound's file name
    const char* mp3;        // the file written beside the game
    double frequency;       // of the tone in that file
};

const MusicCase kMusicCases[] = {
    {"Mp3", ".mp3", "theme.mp3", "theme.mp3", 440.0},
    // A MIDI sound plays the MP3 file of its name.
    {"MidiPlaysTheMp3OfItsName", ".mid", "track.mid", "track.mp3", 660.0},
};

class LegacyMusic : public testing::TestWithParam<MusicCase> {};

// With the audio engine off, a sound of the music kind plays its file from
// the game's folder through the music player. OpenAL's wave-file device
// records what a player would hear: the file's tone, its whole second and
// without a gap; the game sees the sound playing from its start until the
// file has been played out.
TEST_P(LegacyMusic, TheMusicFileIsHeardUntilItEnds)
{
    const MusicCase& c = GetParam();
    runner_e2e::Folder folder;
    ASSERT_TRUE(audio_test::WriteMp3Tone(folder.dir + "/" + c.mp3, 44100, 1.0, c.frequency)) << "the MP3 encoder failed";
    const std::string heard = folder.dir + "/heard.wav";
    const std::string conf = folder.Put("alsoft.conf", [&] {
        std::string text = "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                           "[wave]\nfile = " + heard + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    GameBuilder b;  // the options leave the audio engine off
    fwpack::Sound s;
    s.name = "snd_music";
    s.kind = 1;  // music
    s.extension = std::string(c.extension);
    s.fileName = std::string(c.soundFile);
    b.game.sounds.push_back(s);
    const int32_t obj = b.Object("obj_music");
    b.On(obj, EVENT_CREATE, 0, R"(
        sound_play(snd_music);
        show_debug_message("playing " + string(sound_isplaying(snd_music)));)");
    b.On(obj, EVENT_STEP, ev_step_normal, R"(
        if (!sound_isplaying(snd_music)) {
            show_debug_message("played out " + string(sound_isplaying(snd_music)));
            game_end();
        })");
    b.Place(b.Room("rm_music", std::nullopt), obj);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    const std::string game = folder.Put("game.win", bytes);
    RunOutcome r = runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game),
                                          {{"ALSOFT_DRIVERS", std::string("wave")}, {"ALSOFT_CONF", conf}});
    ASSERT_TRUE(r.finished) << r.output << r.err << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"playing 1", "played out 0"})) << r.log;
    EXPECT_EQ(r.log.find("error opening mp3 file"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("error playing file"), std::string::npos) << r.log;

    const Recording rec = ReadRecording(heard);
    ASSERT_EQ(rec.rate, 44100u) << "no 16-bit recording at " << heard;
    int32_t peak = 0;
    for (int16_t v : rec.left) peak = std::max(peak, std::abs((int32_t)v));
    ASSERT_GT(peak, 4000) << "the recording is silent";
    // Where the tone is heard: from the first to the last sample above a
    // quarter of the peak. A sine is above that 84% of the time; a gap in
    // the music would bring it down.
    const int32_t loud = peak / 4;
    size_t first = rec.left.size(), last = 0, loudCount = 0, crossings = 0;
    for (size_t i = 0; i < rec.left.size(); ++i) {
        if (std::abs((int32_t)rec.left[i]) <= loud) continue;
        first = std::min(first, i);
        last = i;
    }
    ASSERT_LT(first, last);
    for (size_t i = first; i <= last; ++i) {
        if (std::abs((int32_t)rec.left[i]) > loud) ++loudCount;
        if (i > first && (rec.left[i - 1] < 0) != (rec.left[i] < 0)) ++crossings;
    }
    const double seconds = (double)(last - first + 1) / rec.rate;
    EXPECT_NEAR(seconds, 1.0, 0.02);
    EXPECT_GT((double)loudCount / (double)(last - first + 1), 0.75);
    // Two sign changes per period.
    EXPECT_NEAR(crossings / 2.0 / seconds, c.frequency, c.frequency * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, LegacyMusic, testing::ValuesIn(kMusicCases),
                         [](const testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.name); });

TEST(AudioGameLog, AMissingSoundAndAWrongArgumentAreReported)
{
    GameBuilder b;
    AddTones(b, 1);
    b.Room("rm_sound", std::string("audio_play_sound(7, 0, 0);\naudio_play_sound(\"x\", 0, 0);\n"));
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_NE(r.log.find("Error: no sound exists for soundid 7\n"), std::string::npos) << r.log;
    EXPECT_NE((r.log + r.err + r.out + r.output).find("Illegal argument type"), std::string::npos)
        << r.log << r.err << r.out << r.output;
}

TEST(AudioGameLog, WithoutSoundNothingPlays)
{
    GameBuilder b;
    AddTones(b, 1);
    b.Room("rm_sound", std::string("show_debug_message(audio_play_sound(0, 0, 0));\n"
                                   "show_debug_message(audio_system());\n"));
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes), {"-noaudio"});
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"-1", "0"})) << r.log;
}

TEST(AudioGameLog, AMalformedSoundChunkEndsStartUp)
{
    GameBuilder b;
    AddTones(b, 1);
    b.Room("rm_sound", std::string("show_debug_message(1);\n"));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(bytes, "AUDO", &body, &length));
    uint32_t entry;
    std::memcpy(&entry, &bytes[body + 4], 4);
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(&bytes[entry], &huge, 4);
    runner_e2e::Folder folder;
    RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE((r.log + r.err).find("the AUDO chunk is malformed: a wave lies outside the data file"), std::string::npos)
        << r.log << r.err;
    EXPECT_EQ(r.output, "");
}

// Without a sound device (here a sound library told to use only a driver
// that does not exist) the run says so once and goes on without sound:
// the sounds' calls answer as with -noaudio, and no frame logs an error.
TEST(AudioE2E, WithoutASoundDeviceTheGameSaysSoOnceAndRunsWithoutSound)
{
    GameBuilder b;
    AddTones(b, 1);
    setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
    const int a = b.Object("obj_fwl_sounds");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        audio_play_sound(snd0, 0, false);
        n += 1;
        if (n == 30) { show_debug_message("played " + string(n)); game_end(); }
    )");
    b.On(a, EVENT_CREATE, 0, "n = 0;");
    const int room = b.Room("rm_fwl_sounds", std::nullopt);
    b.Place(room, a);
    RunOutcome r = b.Run();
    setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_EQ(r.output, "played 30\n");
    const std::string said = "The sound device could not be opened (";
    const size_t at = r.log.find(said);
    EXPECT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(said, at + 1), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("OpenAL error"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("AL Error"), std::string::npos) << r.log;
}

// A play queue keeps the voice it queued its first piece on (0.05 s, not
// yet played). Between that piece and the next the engine's voices go
// through a channel count change (every voice deleted), a stop of every
// sound, or a channel count equal to the current one (nothing happens). The
// next piece is queued on a voice that plays the queue and is heard to its
// end: its playback event (queue_shutdown 0) names its buffer. A change that
// stopped the queue's voice hands the first piece (buffer 0) back with
// queue_shutdown 1; otherwise it is heard first. Beside them, a channel
// count change before the queue is made.
struct QueueVoiceCase {
    const char* name;
    const char* between;  // script run after the first piece is queued
    std::vector<std::string> expected;
};

const QueueVoiceCase kQueueVoiceCases[] = {
    {"ChannelCountChanged", "audio_channel_num(64);", {"playing 1", "back [0 1][1 0]", "done"}},
    {"StopAll", "audio_stop_all();", {"playing 1", "back [0 1][1 0]", "done"}},
    {"SameChannelCount", "audio_channel_num(128);", {"playing 1", "back [0 0][1 0]", "done"}},
    {"NoQueueAtTheChange", "", {"playing 1", "back [0 0]", "done"}},
};

class QueueVoice : public testing::TestWithParam<QueueVoiceCase> {};

TEST_P(QueueVoice, TheNextPieceIsQueuedOnAVoiceThatPlaysIt)
{
    const QueueVoiceCase& c = GetParam();
    GameBuilder b;
    AddTones(b, 1);
    int ctl = b.Object("obj_ctl");
    const std::string queue = "q = audio_create_play_queue(4, 8000, audio_mono);\n";  // 16-bit samples
    b.On(ctl, EVENT_CREATE, 0,
         *c.between ? queue + "audio_queue_sound(q, buffer_create(800, 0, 1), 0, 800);\n" + c.between +
                          "\nt = 0; back = \"\"; heard = false;"
                    : "audio_channel_num(64);\naudio_play_sound(snd0, 0, false);\n" + queue +
                          "t = 0; back = \"\"; heard = false;");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 2) {
            last = buffer_create(800, 0, 1);
            audio_queue_sound(q, last, 0, 800);
            p = audio_play_sound(q, 0, false);
            show_debug_message("playing " + string(audio_is_playing(p)));
        }
        if (heard || t == 5000) {
            show_debug_message("back " + back);
            room = rm_end;
        })");
    b.On(ctl, EVENT_OTHER, ev_audio_playback, R"(
        buf = ds_map_find_value(async_load, "buffer_id");
        shut = ds_map_find_value(async_load, "queue_shutdown");
        back += "[" + string(buf) + " " + string(shut) + "]";
        if (t >= 2 && buf == last && shut == 0) heard = true;)");
    int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), c.expected) << out.err << out.log;
}

INSTANTIATE_TEST_SUITE_P(Changes, QueueVoice, testing::ValuesIn(kQueueVoiceCases),
                         [](const testing::TestParamInfo<QueueVoiceCase>& info) { return std::string(info.param.name); });

// Buffers of sample data freed while OpenAL still holds them, round after
// round: a play queue freed while its pieces play or wait, or with its voice
// taken by a sound of higher priority so that its next pieces find no voice;
// a queued piece freed by its id (and the sources then deleted by a change
// of the channel count); a buffer sound freed while a voice plays
// it, or after it ended on an emitter. The runner's OpenAL buffers are
// counted as they are made and deleted (tests/audio/fixtures/BufferCount.c):
// at no time more than a round's (a buffer the runner fails to delete stays
// and adds up), none left at the end.
struct FreedBufferCase {
    const char* name;
    const char* round;  // one round's script; it adds 1 to rounds when the round is over
};

const FreedBufferCase kFreedBufferCases[] = {
    {"QueueFreedWhilePlaying",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "repeat (3) audio_queue_sound(q, data, 0, 8000);\n"
     "audio_play_sound(q, 0, false);\n"
     "audio_free_play_queue(q);\n"
     "rounds += 1;"},
    {"QueueFreedAStepLater",
     "if (q >= 0) audio_free_play_queue(q);\n"
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "repeat (3) audio_queue_sound(q, data, 0, 8000);\n"
     "audio_play_sound(q, 0, false);\n"
     "rounds += 1;"},
    {"QueueNeverPlayedFreed",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "repeat (3) audio_queue_sound(q, data, 0, 8000);\n"
     "audio_free_play_queue(q);\n"
     "rounds += 1;"},
    {"QueueVoiceTakenByASound",
     "if (q >= 0) audio_free_play_queue(q);\n"
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "repeat (3) audio_queue_sound(q, data, 0, 8000);\n"
     "audio_play_sound(q, 0, false);\n"
     "audio_channel_num(1);\n"
     "audio_play_sound(snd0, 100, false);\n"
     "rounds += 1;"},
    {"QueuedPieceFreedByItsId",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "audio_queue_sound(q, data, 0, 160);\n"  // ten milliseconds
     "audio_play_sound(q, 0, false);\n"
     "audio_free_buffer_sound(100000);\n"
     "if (rounds % 2 == 0) audio_free_play_queue(q);\n"
     "rounds += 1;"},
    {"QueuedPieceFreedThenTheChannelsChange",
     "q = audio_create_play_queue(4, 8000, audio_mono);\n"
     "audio_queue_sound(q, data, 0, 8000);\n"
     "audio_play_sound(q, 0, false);\n"
     "audio_free_buffer_sound(100000);\n"
     "audio_channel_num(8 + 8 * (rounds % 2));\n"  // every source deleted, the queued piece with it
     "rounds += 1;"},
    {"BufferSoundFreedWhilePlaying",
     "s = audio_create_buffer_sound(data, 4, 8000, 0, 8000, audio_mono);\n"
     "audio_play_sound(s, 0, true);\n"
     "audio_free_buffer_sound(s);\n"
     "rounds += 1;"},
    {"BufferSoundFreedAStepLater",
     "if (s >= 0) audio_free_buffer_sound(s);\n"
     "s = audio_create_buffer_sound(data, 4, 8000, 0, 8000, audio_mono);\n"
     "audio_play_sound(s, 0, true);\n"
     "rounds += 1;"},
    {"BufferSoundFreedAfterItEndedOnAnEmitter",
     "if (e < 0) e = audio_emitter_create();\n"
     "if (s < 0) {\n"
     "    s = audio_create_buffer_sound(data, 4, 8000, 0, 16, audio_mono);\n"  // a millisecond
     "    v = audio_play_sound_on(e, s, false, 0);\n"
     "    ended = 0;\n"
     "} else if (!audio_is_playing(v)) {\n"
     "    ended += 1;\n"
     "    if (ended == 2) {\n"  // a step after the emitter let the voice go
     "        audio_free_buffer_sound(s);\n"
     "        s = -1;\n"
     "        rounds += 1;\n"
     "    }\n"
     "}"},
};

class FreedBuffers : public testing::TestWithParam<FreedBufferCase> {};

TEST_P(FreedBuffers, NoBufferOutlivesItsSound)
{
    const FreedBufferCase& c = GetParam();
    GameBuilder b;
    AddTones(b, 1);
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        data = buffer_create(16000, 0, 1);  // fixed: one second of 16-bit samples
        q = -1;
        s = -1;
        e = -1;
        rounds = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal,
         std::string("if (rounds < 30) {\n") + c.round + "\n} else room = rm_end;");
    // Pieces handed back, freed ones among them, are reported to the game.
    b.On(ctl, EVENT_OTHER, ev_audio_playback, "back = ds_map_find_value(async_load, \"buffer_id\");");
    int r = b.Room("rm", std::nullopt);
    b.game.rooms[(size_t)r].speed = 60;  // pieces of a few steps are heard in a step
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    runner_e2e::Folder counts;
    const std::string countFile = counts.dir + "/buffers.txt";
    const char* asan = std::getenv("ASAN_OPTIONS");
    RunOutcome out = b.Run({}, {{"LD_PRELOAD", fwtest::FixtureDir() + "libal_buffer_count.so"},
                                {"FW_AL_BUFFER_COUNT", countFile},
                                // The counter comes before the sanitizer's run time.
                                {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), std::vector<std::string>{"done"}) << out.log;
    std::ifstream in(countFile);
    long live = -1, most = -1;
    std::string w1, w2;
    ASSERT_TRUE(in >> w1 >> live >> w2 >> most) << "no count written";
    EXPECT_EQ(live, 0);
    EXPECT_LE(most, 8);  // the tone and a round's pieces, not one more each round
}

INSTANTIATE_TEST_SUITE_P(Rounds, FreedBuffers, testing::ValuesIn(kFreedBufferCases),
                         [](const testing::TestParamInfo<FreedBufferCase>& info) { return std::string(info.param.name); });

} // namespace
