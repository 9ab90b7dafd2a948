// The runner's own dialogs: the modal get-string and question dialogs of the
// blocking dialog built-ins, and the queue of asynchronous (modeless) message,
// question, get-string and login dialogs behind the "_async" built-ins.
//
// An asynchronous dialog is an asynchronous request: the built-in gets the
// request's id at once; when the player closes the dialog the request is
// completed, and the next step's asynchronous stage performs other-event 63
// with a ds_map of results. Only the oldest queued dialog is on screen.
//
// With a display, an asynchronous dialog is a dialog program running beside
// the game: the frames go on while it is open, and each step's asynchronous
// stage looks whether the player has closed it.
//
// Nobody can answer a dialog under -headless or without a display: there a
// dialog never waits. It takes the oldest answer of a scripted answer source
// that tests (and automated runs) fill, else its default: cancelled (or "no")
// for input, question and login dialogs, OK for a message.
#pragma once

#include "platform/FileDialog.h"
#include "base/Async_Queue.h"

#include <cstdint>

constexpr int DIALOG_TEXT_BUFFER = 8194;   // 8193 bytes and the terminator
constexpr int DIALOG_MAX_UNITS = 4096;     // longest entry taken from a field

enum eDialogType { DIALOG_GET_STRING = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(int32_t type, const char* text1, const char* text2, const char* text3);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
    char* m_pText1 = nullptr;
    char* m_pText2 = nullptr;
    char* m_pText3 = nullptr;
    int32_t m_Type = DIALOG_GET_STRING;
    // The dialog program showing it, while it is on screen.
    SDialogProgram m_Program;
};

extern DIALOG_REQ_CONTEXT* g_DialogQueue;

// Asynchronous dialogs: each leaves full screen, queues a request and returns
// its id.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QuestionAsync(const char* caption, const char* question);
int32_t InputQuery_MessageAsync(const char* caption, const char* message);
int32_t InputQuery_LoginAsync(const char* userName, const char* password);
int32_t InputQuery_QueueString(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QueueQuestion(const char* caption, const char* question);
int32_t InputQuery_QueueMessage(const char* caption, const char* message);
int32_t InputQuery_QueueLogin(const char* userName, const char* password);
void InputQuery_ShowNext();
void InputQuery_DialogDone(DIALOG_REQ_CONTEXT* finished);

// Process callbacks (each builds the result map and returns 63).
int32_t InputQuery_OnStringDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
int32_t InputQuery_OnQuestionDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
int32_t InputQuery_OnMessageDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
int32_t InputQuery_OnLoginDone(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);

// Modal dialogs. GetString: true when confirmed, with a new memory-manager
// block holding the entered text in *out (the caller frees it).
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, char** out);
bool InputQuery_ShowQuestion(const char* caption, const char* question);

// Completion of the request of that id (nothing when it is no longer on the
// request list). The text is taken over (a memory-manager block or null).
void InputQuery_CompleteRequest(int32_t id, int32_t status, char* text);
// The login: text holds the user name (length n), one separator byte and the
// password; n = 0 means cancelled.
void InputQuery_CompleteLogin(int32_t id, int32_t userNameLength, char* text);

// The text a dialog field shows: at most 8193 bytes, cut at a character
// boundary. A new memory-manager block.
char* InputQuery_FitToBuffer(const char* text);

// The scripted answer source. button: 1 OK / Yes, 0 Cancel / No. text is
// the entry (get string) or the user name (login); text2 the password.
void InputQuery_PushAnswer(int button, const char* text = nullptr, const char* text2 = nullptr);
void InputQuery_ClearAnswers();
// The texts of the dialogs answered without a display, newest last
// ("caption|prompt|default"), for tests. Cleared with the answers.
const char* InputQuery_LastShown();
int32_t InputQuery_ShownCount();
