// The numbers of objects' events: event types, and the subtypes of the types
// that have named ones. Data files store events under these numbers, running
// code reads them as event_type and event_number, and the scripts' ev_
// constants have the same names and values.
#pragma once

enum {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
};
// Subtypes; where the scripts have no constant for one, its name follows
// theirs.
// Step events.
enum {
    ev_step_normal = 0,
    ev_step_begin = 1,
    ev_step_end = 2,
};
// Other events; 60 and above are the asynchronous events below.
enum {
    ev_outside = 0,
    ev_boundary = 1,
    ev_game_start = 2,
    ev_game_end = 3,
    ev_room_start = 4,
    ev_room_end = 5,
    ev_no_more_lives = 6,
    ev_animation_end = 7,
    ev_end_of_path = 8,
    ev_no_more_health = 9,
    ev_user0 = 10, // ev_user0 + n is user event n, 0 to 15
    ev_user1 = 11,
    ev_user2 = 12,
    ev_user3 = 13,
    ev_user4 = 14,
    ev_user5 = 15,
    ev_user6 = 16,
    ev_user7 = 17,
    ev_user8 = 18,
    ev_user9 = 19,
    ev_user10 = 20,
    ev_user11 = 21,
    ev_user12 = 22,
    ev_user13 = 23,
    ev_user14 = 24,
    ev_user15 = 25,
    ev_close_button = 30,
    ev_outside_view0 = 40,  // ev_outside_view0 + v for view v, 0 to 7
    ev_boundary_view0 = 50, // ev_boundary_view0 + v for view v, 0 to 7
    ev_animation_update = 58,
};
// Mouse events.
enum {
    ev_left_button = 0,
    ev_right_button = 1,
    ev_middle_button = 2,
    ev_no_button = 3,
    ev_left_press = 4,
    ev_right_press = 5,
    ev_middle_press = 6,
    ev_left_release = 7,
    ev_right_release = 8,
    ev_middle_release = 9,
    ev_mouse_enter = 10,
    ev_mouse_leave = 11,
    ev_global_press = 12,
    ev_global_release = 13,
    ev_joystick1_left = 16,
    ev_joystick1_right = 17,
    ev_joystick1_up = 18,
    ev_joystick1_down = 19,
    ev_joystick1_button1 = 21, // ev_joystick1_button1 + n - 1 for button n, 1 to 8
    ev_joystick2_left = 31,
    ev_joystick2_right = 32,
    ev_joystick2_up = 33,
    ev_joystick2_down = 34,
    ev_joystick2_button1 = 36,
    ev_global_left_button = 50,
    ev_global_right_button = 51,
    ev_global_middle_button = 52,
    ev_global_left_press = 53,
    ev_global_right_press = 54,
    ev_global_middle_press = 55,
    ev_global_left_release = 56,
    ev_global_right_release = 57,
    ev_global_middle_release = 58,
    ev_mouse_wheel_up = 60,
    ev_mouse_wheel_down = 61,
};
// Draw events.
enum {
    ev_draw_normal = 0,
    ev_gui = 64,
    ev_draw_begin = 72,
    ev_draw_end = 73,
    ev_gui_begin = 74,
    ev_gui_end = 75,
    ev_draw_pre = 76,
    ev_draw_post = 77,
};
// Keyboard, key press and key release events: a key code, or one of these.
enum {
    vk_nokey = 0,
    vk_anykey = 1,
};
// The other-event subtypes of the asynchronous events.
enum {
    ev_async_first = 60,
    ev_image_loaded = 60,
    ev_sound_loaded = 61,
    ev_http = 62,
    ev_dialog = 63,
    ev_iap = 66,
    ev_cloud = 67,
    ev_networking = 68,
    ev_steam = 69,
    ev_social = 70,
    ev_push = 71,
    ev_save_load = 72,
    ev_audio_recording = 73,
    ev_audio_playback = 74,
    ev_system_event = 75,
    ev_async_last = 75,
};
