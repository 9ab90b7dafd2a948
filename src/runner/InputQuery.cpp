// The runner's dialogs and the queue of asynchronous dialogs (see
// InputQuery.h). On Linux the dialogs are SDL message boxes and zenity's
// entry, question and password forms, started with an argument vector.
#include "runner/InputQuery.h"

#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "graphics/Graphics_Display.h"
#include "runner/Run_Control.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// Head of the queue of pending asynchronous dialogs, linked through m_pNextDialog with the newest
// first; the dialog on screen is the tail.
DIALOG_REQ_CONTEXT* g_DialogQueue = nullptr;

namespace {

constexpr int32_t DIALOG_EVENT = 63;
constexpr int32_t SHOWING_ASYNC = 3;
// Largest answer taken from a dialog program: 4096 UTF-16 units are at most
// 12288 bytes of UTF-8; a little more is read so that the cut is ours.
constexpr size_t kAnswerLimit = 16384;

// An answer given in place of a user when no dialog can be shown: button 1 confirms and 0 cancels,
// text is the entry or user name, and text2 is the login's password.
struct SScriptedAnswer {
    int button;
    std::string text;
    std::string text2;
};

// Function-local static, so the queue is built on first use whatever the order of static
// initialisation.
std::deque<SScriptedAnswer>& Answers()
{
    static std::deque<SScriptedAnswer> answers;
    return answers;
}

// The caption, prompt and default of the latest dialog asked for, joined with '|'; NoteShown sets
// it.
std::string& LastShown()
{
    static std::string text;
    return text;
}
// Counts every dialog asked for, whether shown or answered from the scripted queue;
// InputQuery_ClearAnswers resets it.
int32_t g_ShownCount = 0;

// The showing state (3 once an asynchronous dialog was shown) and the id of
// the asynchronous dialog on screen.
int32_t g_ShowingState = 0;
int32_t g_ShowingId = -1;

// Null stays null, so the destructor's null checks skip texts that were never given.
char* Dup(const char* text) { return text ? MemStrDup(text) : nullptr; }

// Length of the longest prefix of text of at most limit bytes that does not
// cut a UTF-8 sequence.
size_t CutAtCharacter(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
    // If the byte at the limit is a continuation byte, cutting there would split a sequence, so
    // the cut steps back to that sequence's lead byte and keeps what comes before it. For "abcd"
    // followed by a two-byte character at bytes 4 and 5, with limit 5, text[5] is a continuation
    // byte and 4 bytes are kept.
    size_t n = limit;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

// At most 4096 characters of an entered text (each at most two UTF-16 units,
// so this keeps within what the field could hold), cut at a boundary.
std::string CutEntry(std::string text)
{
    size_t units = 0, i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        // The lead byte gives the sequence length. A four-byte sequence is a surrogate pair in
        // UTF-16 and counts as two units; any other sequence counts as one. "a" followed by a
        // four-byte emoji counts 3.
        size_t step = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        size_t add = step == 4 ? 2 : 1;
        // Stops before a character that would pass DIALOG_MAX_UNITS or whose sequence runs past
        // the end, so a truncated sequence is dropped whole.
        if (units + add > (size_t)DIALOG_MAX_UNITS || i + step > text.size()) break;
        units += add;
        i += step;
    }
    text.resize(i);
    return text;
}

// Nobody can answer a dialog: -headless, or no display to show it on.
bool CanShow() { return !g_Headless && (Platform_CanShowDialogs() || Platform_HasDisplay()); }

SScriptedAnswer PopAnswer(int defaultButton)
{
    // With no scripted answer, the default button is used with empty texts; AskString, AskQuestion
    // and AskLogin pass 0, so they cancel.
    if (Answers().empty()) return {defaultButton, "", ""};
    SScriptedAnswer a = Answers().front();
    Answers().pop_front();
    return a;
}

void NoteShown(const char* a, const char* b, const char* c)
{
    // Null parts become empty: ("Title", "Name?", null) gives "Title|Name?|".
    LastShown() = std::string(a ? a : "") + "|" + (b ? b : "") + "|" + (c ? c : "");
    g_ShownCount++;
}

std::string StripNewline(std::string s)
{
    // Removes one trailing newline from the program's output so that it does not become part of
    // the entry.
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// The platform's forms. Each returns the button (1 confirm, 0 cancel) and
// fills the texts.
int AskString(const char* caption, const char* prompt, const char* defaultText, std::string& out)
{
    NoteShown(caption, prompt, defaultText);
    // Headless or without a display, the next scripted answer is taken. Its text is cut like a
    // typed one, and a cancel gives an empty entry.
    if (!CanShow()) {
        SScriptedAnswer a = PopAnswer(0);
        out = a.button ? CutEntry(a.text) : std::string();
        return a.button ? 1 : 0;
    }
    std::string output;
    bool ok = Platform_RunDialogProgram({"zenity", "--entry", std::string("--title=") + (caption ? caption : ""),
                                         std::string("--text=") + (prompt ? prompt : ""),
                                         std::string("--entry-text=") + (defaultText ? defaultText : "")},
                                        output, kAnswerLimit);
    // A failed run of the program, which includes a cancel, gives button 0 and an empty entry.
    // Otherwise the output, at most kAnswerLimit bytes, is cut to what the field could hold.
    out = ok ? CutEntry(StripNewline(output)) : std::string();
    return ok ? 1 : 0;
}

int AskQuestion(const char* caption, const char* question)
{
    NoteShown(caption, question, nullptr);
    if (!CanShow()) return PopAnswer(0).button ? 1 : 0;
    // The SDL message box comes first; zenity's question form runs only if SDL cannot show dialogs
    // or SDL_ShowMessageBox fails.
    if (Platform_CanShowDialogs()) {
        SDL_MessageBoxButtonData buttons[2] = {};
        buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        buttons[0].buttonid = 1;
        buttons[0].text = "Yes";
        buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[1].buttonid = 0;
        buttons[1].text = "No";
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.title = caption ? caption : "";
        data.message = question ? question : "";
        data.numbuttons = 2;
        data.buttons = buttons;
        int pressed = 0;
        // Only the Yes button's id 1 counts as yes; No and any other result give 0.
        if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed == 1 ? 1 : 0;
    }
    std::string output;
    // The program's success means yes; a refusal or a failure to run it gives 0.
    return Platform_RunDialogProgram({"zenity", "--question", std::string("--title=") + (caption ? caption : ""),
                                      std::string("--text=") + (question ? question : "")},
                                     output, kAnswerLimit)
               ? 1
               : 0;
}

int AskLogin(const char* userName, const char* password, std::string& user, std::string& pass)
{
    NoteShown("Login", userName, nullptr);
    if (!CanShow()) {
        SScriptedAnswer a = PopAnswer(0);
        user = a.button ? CutEntry(a.text) : std::string();
        pass = a.button ? CutEntry(a.text2) : std::string();
        return a.button ? 1 : 0;
    }
    (void)password; // zenity's form has no way to preset the password field
    std::string output;
    bool ok = Platform_RunDialogProgram({"zenity", "--password", "--username", "--title=Login"}, output, kAnswerLimit);
    if (!ok) return 0;
    output = StripNewline(output);
    // The form prints the user name and password separated by '|'. The split is at the first bar;
    // without one, the whole output is the user name and the password is empty.
    size_t bar = output.find('|');
    user = CutEntry(bar == std::string::npos ? output : output.substr(0, bar));
    pass = CutEntry(bar == std::string::npos ? std::string() : output.substr(bar + 1));
    // Wipe the copy that held the password.
    for (char& c : output) c = 0;
    return 1;
}

void ShowMessage(const char* caption, const char* message)
{
    NoteShown(caption, message, nullptr);
    if (!CanShow()) {
        (void)PopAnswer(1);
        return;
    }
    (void)Platform_ShowMessageBox(message);
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id)
{
    // Linear search of g_AsyncRequests by id; returns null when none matches.
    for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext)
        if (p->m_Id == id) return p;
    return nullptr;
}

char* NewText(const std::string& s) { return MemStrDup(s.c_str()); }

// A dialog procedure completes the recorded asynchronous request only while
// an asynchronous dialog is showing.
void CompleteShowing(int32_t status, char* text)
{
    // Takes ownership of text: it is handed to the request while an asynchronous dialog is
    // showing, and freed otherwise.
    if (g_ShowingState == SHOWING_ASYNC) InputQuery_CompleteRequest(g_ShowingId, status, text);
    else if (text) MemoryManager_Free(text);
}

AsyncProcessCallback ProcessFor(int32_t type)
{
    switch (type) {
    case DIALOG_GET_STRING: return InputQuery_OnStringDone;
    case DIALOG_QUESTION: return InputQuery_OnQuestionDone;
    case DIALOG_MESSAGE: return InputQuery_OnMessageDone;
    // Any other type, DIALOG_LOGIN among them, gets the login callback.
    default: return InputQuery_OnLoginDone;
    }
}

int32_t Queue(int32_t type, const char* t1, const char* t2, const char* t3)
{
    auto* request = new DIALOG_REQ_CONTEXT(type, t1, t2, t3);
    bool wasEmpty = g_DialogQueue == nullptr;
    // New requests go to the head and InputQuery_ShowNext shows the tail, so dialogs appear in the
    // order they were queued.
    request->m_pNextDialog = g_DialogQueue;
    g_DialogQueue = request;
    // The id is read before InputQuery_ShowNext runs, because the forms are modal and the dialog
    // is answered during that call.
    int32_t id = request->m_Id;
    // Only the first dialog into an empty queue is shown here; later ones wait until
    // InputQuery_DialogDone finishes the one before.
    if (wasEmpty) InputQuery_ShowNext();
    return id;
}

double NumberOf(const char* text)
{
    if (!text) return 0;
    // strtod reads a leading number: "12abc" gives 12, and "" or "abc" gives 0. An infinite or NaN
    // result is turned into 0.
    double d = std::strtod(text, nullptr);
    return std::isfinite(d) ? d : 0;
}

int32_t StringResultMap(HTTP_REQ_CONTEXT* request, int32_t* map)
{
    // The result text is the request's data only when bytes were received. A question's "1" gives
    // value 1 and its "" gives 0.
    const char* text = request->m_pData && request->m_Received.load() > 0 ? (const char*)request->m_pData : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"result", 0, text},
        {"value", NumberOf(text), nullptr},
        {"status", (double)request->m_Status, nullptr},
    };
    *map = DS_MapCreateFromPairs(4, pairs);
    // Unlinks this dialog and shows the next, so the following queued dialog appears once this
    // event's map is made.
    InputQuery_DialogDone(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return DIALOG_EVENT;
}

} // namespace

// The base request gets no data, and its completion callback is the one ProcessFor picks for the
// type. The texts are copied, so the caller's strings need not outlive the request.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t type, const char* text1, const char* text2, const char* text3)
    : HTTP_REQ_CONTEXT(nullptr, 0, ProcessFor(type), nullptr, nullptr)
{
    m_pText1 = Dup(text1);
    m_pText2 = Dup(text2);
    m_pText3 = Dup(text3);
    m_Type = type;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    if (m_pText1) MemoryManager_Free(m_pText1);
    if (m_pText2) {
        // The login's text 2 is a password.
        std::memset(m_pText2, 0, std::strlen(m_pText2));
        MemoryManager_Free(m_pText2);
    }
    if (m_pText3) MemoryManager_Free(m_pText3);
    // A login's data holds the user name and password with their terminators, m_BufferSize bytes
    // as InputQuery_CompleteLogin set it, so all of it is wiped before release.
    if (m_Type == DIALOG_LOGIN && m_pData && m_BufferSize > 0) std::memset(m_pData, 0, (size_t)m_BufferSize);
    // Still queued (a game ending with dialogs open): unlink it.
    for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link; link = &(*link)->m_pNextDialog) {
        if (*link == this) {
            *link = m_pNextDialog;
            break;
        }
    }
}

// The Queue functions add a dialog without calling Display_PrepareForDialog; the Async ones below
// call it first.
int32_t InputQuery_QueueString(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_GET_STRING, caption, prompt, defaultText);
}
int32_t InputQuery_QueueQuestion(const char* caption, const char* question)
{
    return Queue(DIALOG_QUESTION, caption, question, nullptr);
}
int32_t InputQuery_QueueMessage(const char* caption, const char* message)
{
    return Queue(DIALOG_MESSAGE, caption, message, nullptr);
}
int32_t InputQuery_QueueLogin(const char* userName, const char* password)
{
    return Queue(DIALOG_LOGIN, userName, password, nullptr);
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText)
{
    Display_PrepareForDialog();
    return InputQuery_QueueString(caption, prompt, defaultText);
}
int32_t InputQuery_QuestionAsync(const char* caption, const char* question)
{
    Display_PrepareForDialog();
    return InputQuery_QueueQuestion(caption, question);
}
int32_t InputQuery_MessageAsync(const char* caption, const char* message)
{
    Display_PrepareForDialog();
    return InputQuery_QueueMessage(caption, message);
}
int32_t InputQuery_LoginAsync(const char* userName, const char* password)
{
    Display_PrepareForDialog();
    return InputQuery_QueueLogin(userName, password);
}

void InputQuery_ShowNext()
{
    // The tail is the oldest queued dialog.
    DIALOG_REQ_CONTEXT* tail = g_DialogQueue;
    if (!tail) return;
    while (tail->m_pNextDialog) tail = tail->m_pNextDialog;
    // Recorded before the form runs so that CompleteShowing completes this request's id.
    g_ShowingId = tail->m_Id;
    g_ShowingState = SHOWING_ASYNC;
    // The platform's forms are modal: the dialog is answered here, and its
    // event comes at the next asynchronous stage as for a modeless one.
    switch (tail->m_Type) {
    case DIALOG_GET_STRING: {
        // The default text is cut to the dialog's buffer and freed once the form returns.
        char* shown = InputQuery_FitToBuffer(tail->m_pText3);
        std::string entry;
        int button = AskString(tail->m_pText1, tail->m_pText2, shown, entry);
        MemoryManager_Free(shown);
        CompleteShowing(button, NewText(entry));
        break;
    }
    case DIALOG_QUESTION: {
        // Pumps the window's messages before the question form blocks.
        Main_PumpMessages();
        int yes = AskQuestion(tail->m_pText1, tail->m_pText2);
        g_DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        CompleteShowing(yes, NewText(yes ? "1" : ""));
        break;
    }
    case DIALOG_MESSAGE:
        ShowMessage(tail->m_pText1, tail->m_pText2);
        // A message completes with status 1 and the text "OK".
        CompleteShowing(1, NewText("OK"));
        break;
    default: {
        char* user0 = InputQuery_FitToBuffer(tail->m_pText1);
        char* pass0 = InputQuery_FitToBuffer(tail->m_pText2);
        std::string user, pass;
        int ok = AskLogin(user0, pass0, user, pass);
        // The password copy is wiped before it is freed.
        std::memset(pass0, 0, std::strlen(pass0));
        MemoryManager_Free(user0);
        MemoryManager_Free(pass0);
        if (g_ShowingState != SHOWING_ASYNC) break;
        if (!ok) {
            // A cancelled login completes with an empty text and length 0, so the event reports
            // empty fields.
            InputQuery_CompleteLogin(g_ShowingId, 0, NewText(""));
            break;
        }
        // The user name and password are joined with '\x01', which InputQuery_CompleteLogin
        // replaces with a terminator at the user name's length. "ann" and "pw" give "ann\x01pw",
        // stored as "ann\0pw\0" with status 4.
        std::string joined = user + '\x01' + pass;
        InputQuery_CompleteLogin(g_ShowingId, (int32_t)user.size(), NewText(joined));
        for (char& c : joined) c = 0;
        for (char& c : pass) c = 0;
        break;
    }
    }
}

void InputQuery_DialogDone(DIALOG_REQ_CONTEXT* finished)
{
    // The walk goes through a pointer to each link, so the head and inner nodes unlink alike; a
    // dialog not in the queue leaves it unchanged.
    for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link; link = &(*link)->m_pNextDialog) {
        if (*link == finished) {
            *link = finished->m_pNextDialog;
            finished->m_pNextDialog = nullptr;
            break;
        }
    }
    // Shows the new oldest dialog, if any remain.
    InputQuery_ShowNext();
}

void InputQuery_CompleteRequest(int32_t id, int32_t status, char* text)
{
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    // A request that is gone or already done keeps its result, and the text passed in is freed
    // here.
    if (!request || request->m_State.load() == ASYNC_STATE_DONE) {
        if (text) MemoryManager_Free(text);
        return;
    }
    request->m_Status = status;
    if (request->m_pData) MemoryManager_Free(request->m_pData);
    request->m_pData = (uint8_t*)text;
    // The length counts the terminator: "OK" gives 3 and a null text gives 0.
    int32_t length = text ? (int32_t)std::strlen(text) + 1 : 0;
    request->m_BufferSize = length;
    request->m_Received = length;
    // The state is stored last, so whoever sees ASYNC_STATE_DONE finds the status and data already
    // set.
    request->m_State = ASYNC_STATE_DONE;
}

void InputQuery_CompleteLogin(int32_t id, int32_t userNameLength, char* text)
{
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    if (!request || request->m_State.load() == ASYNC_STATE_DONE) {
        if (text) MemoryManager_Free(text);
        return;
    }
    int32_t status = userNameLength;
    // When the length falls inside the text, the separator at userNameLength becomes a terminator
    // and is counted in the status; a length of 0 leaves status 0.
    if (userNameLength > 0 && text && (size_t)userNameLength < std::strlen(text) + 1) {
        text[userNameLength] = 0;
        status = userNameLength + 1;
    }
    int32_t total = 0;
    if (text) {
        // The user name, its terminator, the password and its terminator.
        total = (int32_t)std::strlen(text) + 1;
        // Worked through for "ann\0pw": 3 + 1 gives 4, then "pw" adds 3, for a total of 7. With a
        // zero user length, only the first string counts.
        if (userNameLength > 0) total += (int32_t)std::strlen(text + total) + 1;
    }
    if (request->m_pData) MemoryManager_Free(request->m_pData);
    request->m_pData = (uint8_t*)text;
    request->m_BufferSize = total;
    request->m_Status = status;
    // Received holds the bare user name length, not the byte total.
    request->m_Received = userNameLength;
    request->m_State = ASYNC_STATE_DONE;
}

int32_t InputQuery_OnStringDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map) { return StringResultMap(request, map); }

int32_t InputQuery_OnQuestionDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    return StringResultMap(request, map);
}

int32_t InputQuery_OnMessageDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"status", (double)request->m_Status, nullptr},
    };
    *map = DS_MapCreateFromPairs(2, pairs);
    InputQuery_DialogDone(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return DIALOG_EVENT;
}

int32_t InputQuery_OnLoginDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const char* user = "";
    const char* pass = "";
    // A status above 0 means a user name was stored; the password starts after the user name's
    // terminator.
    if (request->m_pData && request->m_Status > 0) {
        user = (const char*)request->m_pData;
        pass = user + std::strlen(user) + 1;
    }
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"username", 0, user},
        {"password", 0, pass},
        {"status", (double)request->m_Status, nullptr},
    };
    *map = DS_MapCreateFromPairs(4, pairs);
    InputQuery_DialogDone(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return DIALOG_EVENT;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, char** out)
{
    // out is cleared first, so it is null whenever false is returned.
    if (out) *out = nullptr;
    Display_PrepareForDialog();
    char* shown = InputQuery_FitToBuffer(defaultText);
    std::string entry;
    // A modal dialog answers its caller only; it never completes the
    // asynchronous request that may be showing at the same time.
    int button = AskString(caption, prompt, shown, entry);
    MemoryManager_Free(shown);
    if (!button) return false;
    // The caller receives a copy from MemStrDup and must free it.
    if (out) *out = NewText(entry);
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* question)
{
    Display_PrepareForDialog();
    // Answered at once; it never touches the asynchronous queue or the showing state.
    return AskQuestion(caption, question) == 1;
}

char* InputQuery_FitToBuffer(const char* text)
{
    // Returns a fresh copy, an empty string for null, which the caller frees with
    // MemoryManager_Free.
    if (!text) text = "";
    // At most DIALOG_TEXT_BUFFER - 1 bytes are kept, leaving room for the terminator, and no
    // character is split.
    size_t n = CutAtCharacter(text, std::strlen(text), DIALOG_TEXT_BUFFER - 1);
    char* copy = (char*)MemoryManager_Alloc(n + 1);
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void InputQuery_PushAnswer(int button, const char* text, const char* text2)
{
    // Answers are appended at the back and taken from the front by PopAnswer, so they are used in
    // the order pushed.
    Answers().push_back({button, text ? text : "", text2 ? text2 : ""});
}

void InputQuery_ClearAnswers()
{
    // Also resets the record of the last dialog shown and the count of dialogs asked for.
    Answers().clear();
    LastShown().clear();
    g_ShownCount = 0;
}

const char* InputQuery_LastShown() { return LastShown().c_str(); }
int32_t InputQuery_ShownCount() { return g_ShownCount; }
