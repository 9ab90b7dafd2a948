// The runner's dialogs and the queue of asynchronous dialogs (see
// InputQuery.h). On Linux the dialogs are the platform's message boxes and
// zenity's entry, question, message and password forms, started with an
// argument vector. The asynchronous ones run beside the game and are polled once a
// step; the modal ones are waited for.
#include "runner/input/InputQuery.h"

#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "graphics/display/Graphics_Display.h"
#include "runner/control/Run_Control.h"
#include "script/Event_Types.h"


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

DIALOG_REQ_CONTEXT* g_DialogQueue = nullptr;

namespace {

constexpr int32_t SHOWING_ASYNC = 3;
// Largest answer taken from a dialog program: 4096 UTF-16 units are at most
// 12288 bytes of UTF-8; a little more is read so that the cut is ours.
constexpr size_t kAnswerLimit = 16384;

struct SScriptedAnswer {
    int button;
    std::string text;
    std::string text2;
};

std::deque<SScriptedAnswer>& Answers()
{
    static std::deque<SScriptedAnswer> answers;
    return answers;
}

std::string& LastShown()
{
    static std::string text;
    return text;
}
int32_t s_ShownCount = 0;

// The showing state (3 once an asynchronous dialog was shown) and the id of
// the asynchronous dialog on screen.
int32_t s_ShowingState = 0;
int32_t s_ShowingId = -1;

char* Dup(const char* text) { return text ? MemStrDup(text) : nullptr; }

// Length of the longest prefix of text of at most limit bytes that does not
// cut a UTF-8 sequence.
size_t CutAtCharacter(const char* text, size_t length, size_t limit)
{
    if (length <= limit) return length;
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
        size_t step = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        size_t add = step == 4 ? 2 : 1;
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
    if (Answers().empty()) return {defaultButton, "", ""};
    SScriptedAnswer a = Answers().front();
    Answers().pop_front();
    return a;
}

void NoteShown(const char* a, const char* b, const char* c)
{
    LastShown() = std::string(a ? a : "") + "|" + (b ? b : "") + "|" + (c ? c : "");
    s_ShownCount++;
}

std::string StripNewline(std::string s)
{
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

void Wipe(std::string& text)
{
    std::memset(text.data(), 0, text.capacity());
    text.clear();
}

// A text as a dialog program shows it: line breaks (CR, or CR LF) as LF.
std::string ProgramText(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r') {
            out += '\n';
            if (p[1] == '\n') ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The entry form reads its prompt with C escapes ("\n") and mnemonics ("_"):
// both are doubled so that the prompt shows as it was given.
std::string EntryPrompt(const char* text)
{
    std::string out;
    for (char c : ProgramText(text)) {
        if (c == '\\' || c == '_') out += c;
        out += c;
    }
    return out;
}

// The platform's forms. Each returns the button (1 confirm, 0 cancel) and
// fills the texts.
int AskString(const char* caption, const char* prompt, const char* defaultText, std::string& out)
{
    NoteShown(caption, prompt, defaultText);
    if (!CanShow()) {
        SScriptedAnswer a = PopAnswer(0);
        out = a.button ? CutEntry(a.text) : std::string();
        return a.button ? 1 : 0;
    }
    std::string output;
    bool ok = Platform_RunDialogProgram({"zenity", "--entry", "--title=" + ProgramText(caption),
                                         "--text=" + EntryPrompt(prompt), "--entry-text=" + ProgramText(defaultText)},
                                        output, kAnswerLimit);
    out = ok ? CutEntry(StripNewline(output)) : std::string();
    return ok ? 1 : 0;
}

int AskQuestion(const char* caption, const char* question)
{
    NoteShown(caption, question, nullptr);
    if (!CanShow()) return PopAnswer(0).button ? 1 : 0;
    const int boxed = Platform_AskYesNo(caption, question);
    if (boxed >= 0) return boxed;
    std::string output;
    return Platform_RunDialogProgram({"zenity", "--question", "--no-markup", "--title=" + ProgramText(caption),
                                      "--text=" + ProgramText(question)},
                                     output, kAnswerLimit)
               ? 1
               : 0;
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext)
        if (p->m_Id == id) return p;
    return nullptr;
}

char* NewText(const std::string& s) { return MemStrDup(s.c_str()); }

// A dialog procedure completes the recorded asynchronous request only while
// an asynchronous dialog is showing.
void CompleteShowing(int32_t status, char* text)
{
    if (s_ShowingState == SHOWING_ASYNC) InputQuery_CompleteRequest(s_ShowingId, status, text);
    else if (text) MemoryManager_Free(text);
}

AsyncProcessCallback ProcessFor(int32_t type)
{
    switch (type) {
    case DIALOG_GET_STRING: return InputQuery_OnStringDone;
    case DIALOG_QUESTION: return InputQuery_OnQuestionDone;
    case DIALOG_MESSAGE: return InputQuery_OnMessageDone;
    default: return InputQuery_OnLoginDone;
    }
}

int32_t Queue(int32_t type, const char* t1, const char* t2, const char* t3)
{
    auto* request = new DIALOG_REQ_CONTEXT(type, t1, t2, t3);
    bool wasEmpty = g_DialogQueue == nullptr;
    request->m_pNextDialog = g_DialogQueue;
    g_DialogQueue = request;
    int32_t id = request->m_Id;
    if (wasEmpty) InputQuery_ShowNext();
    return id;
}

double NumberOf(const char* text)
{
    if (!text) return 0;
    double d = std::strtod(text, nullptr);
    return std::isfinite(d) ? d : 0;
}

int32_t StringResultMap(HTTP_REQ_CONTEXT* request, int32_t* map)
{
    const char* text = request->m_pData && request->m_Received.load() > 0 ? (const char*)request->m_pData : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"result", 0, text},
        {"value", NumberOf(text), nullptr},
        {"status", (double)request->m_Status, nullptr},
    };
    *map = DS_MapCreateFromPairs(4, pairs);
    InputQuery_DialogDone(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return ev_dialog;
}

void PollShowing(HTTP_REQ_CONTEXT* base);

// Starts the dialog program of the request's type; false when there is
// none to start. The password is never put on the program's command line.
bool StartProgram(DIALOG_REQ_CONTEXT* request, const char* shownDefault)
{
    std::vector<std::string> args;
    const std::string title = std::string("--title=") + ProgramText(request->m_pText1);
    switch (request->m_Type) {
    case DIALOG_GET_STRING:
        args = {"zenity", "--entry", title, "--text=" + EntryPrompt(request->m_pText2),
                "--entry-text=" + ProgramText(shownDefault)};
        break;
    case DIALOG_QUESTION:
        args = {"zenity", "--question", "--no-markup", title, "--text=" + ProgramText(request->m_pText2)};
        break;
    case DIALOG_MESSAGE:
        args = {"zenity", "--info", "--no-markup", title, "--text=" + ProgramText(request->m_pText2)};
        break;
    default:
        args = {"zenity", "--password", "--username", "--title=Login"};
        break;
    }
    // The form belongs to the game's window: the window manager keeps it
    // over the game and with it, as the player expects of the game's dialog.
    if (const uint64_t owner = Window_GetX11Id()) args.push_back("--attach=" + std::to_string(owner));
    if (!Platform_StartDialogProgram(args, kAnswerLimit, &request->m_Program)) return false;
    request->m_pPoll = PollShowing;
    return true;
}

// The answer of the dialog on screen: button 1 confirms, 0 cancels; text is
// the entry (get string) or the user name (login), text2 the password.
void FinishShowing(DIALOG_REQ_CONTEXT* request, int button, const std::string& text, const std::string& text2)
{
    switch (request->m_Type) {
    case DIALOG_GET_STRING:
        CompleteShowing(button ? 1 : 0, NewText(button ? CutEntry(text) : std::string()));
        break;
    case DIALOG_QUESTION:
        g_DebugConsole->Output(button ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        CompleteShowing(button ? 1 : 0, NewText(button ? "1" : ""));
        break;
    case DIALOG_MESSAGE:
        CompleteShowing(1, NewText("OK"));
        break;
    default: {
        if (s_ShowingState != SHOWING_ASYNC) break;
        if (!button) {
            InputQuery_CompleteLogin(s_ShowingId, 0, NewText(""));
            break;
        }
        std::string user = CutEntry(text);
        std::string pass = CutEntry(text2);
        // One buffer, reserved whole: the password is not left behind in a
        // buffer that grew.
        std::string joined;
        joined.reserve(user.size() + pass.size() + 2);
        joined += user;
        joined += '\x01';
        joined += pass;
        InputQuery_CompleteLogin(s_ShowingId, (int32_t)user.size(), NewText(joined));
        Wipe(joined);
        Wipe(pass);
        break;
    }
    }
}

// The poll of the request on screen, once a step: once the player closed
// its dialog program, the answer completes the request, and this step's
// asynchronous stage performs its event.
void PollShowing(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(base);
    int state = Platform_PollDialogProgram(&request->m_Program);
    if (state == DIALOG_PROGRAM_RUNNING) return;
    request->m_pPoll = nullptr;
    const bool confirmed = state == DIALOG_PROGRAM_CONFIRMED;
    std::string& output = request->m_Program.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (request->m_Type == DIALOG_LOGIN) {
        // "user|password": the user name ends at the first bar.
        size_t bar = output.find('|');
        std::string user = output.substr(0, bar);
        std::string pass;
        pass.reserve(kAnswerLimit);
        if (bar != std::string::npos) pass.append(output, bar + 1, std::string::npos);
        FinishShowing(request, confirmed ? 1 : 0, user, pass);
        Wipe(pass);
    } else {
        FinishShowing(request, confirmed ? 1 : 0, output, std::string());
    }
    Platform_EndDialogProgram(&request->m_Program);
}

} // namespace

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
    // Still on screen (a game ending with a dialog open): close it.
    Platform_EndDialogProgram(&m_Program);
    if (m_pText1) MemoryManager_Free(m_pText1);
    if (m_pText2) {
        // The login's text 2 is a password.
        std::memset(m_pText2, 0, std::strlen(m_pText2));
        MemoryManager_Free(m_pText2);
    }
    if (m_pText3) MemoryManager_Free(m_pText3);
    if (m_Type == DIALOG_LOGIN && m_pData && m_BufferSize > 0) std::memset(m_pData, 0, (size_t)m_BufferSize);
    // Still queued (a game ending with dialogs open): unlink it.
    for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link; link = &(*link)->m_pNextDialog) {
        if (*link == this) {
            *link = m_pNextDialog;
            break;
        }
    }
}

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
    DIALOG_REQ_CONTEXT* tail = g_DialogQueue;
    if (!tail) return;
    while (tail->m_pNextDialog) tail = tail->m_pNextDialog;
    s_ShowingId = tail->m_Id;
    s_ShowingState = SHOWING_ASYNC;
    switch (tail->m_Type) {
    case DIALOG_GET_STRING: {
        char* shown = InputQuery_FitToBuffer(tail->m_pText3);
        NoteShown(tail->m_pText1, tail->m_pText2, shown);
        bool started = CanShow() && StartProgram(tail, shown);
        MemoryManager_Free(shown);
        if (started) return;
        if (!CanShow()) {
            SScriptedAnswer a = PopAnswer(0);
            FinishShowing(tail, a.button, a.text, a.text2);
        } else {
            // No dialog program to ask with: the dialog reports cancel.
            std::string none;
            FinishShowing(tail, 0, none, none);
        }
        return;
    }
    case DIALOG_QUESTION: {
        Main_PumpMessages();
        NoteShown(tail->m_pText1, tail->m_pText2, nullptr);
        if (CanShow() && StartProgram(tail, nullptr)) return;
        std::string none;
        if (!CanShow()) FinishShowing(tail, PopAnswer(0).button, none, none);
        else FinishShowing(tail, Platform_AskYesNo(tail->m_pText1, tail->m_pText2) == 1 ? 1 : 0, none, none);
        return;
    }
    case DIALOG_MESSAGE: {
        NoteShown(tail->m_pText1, tail->m_pText2, nullptr);
        if (CanShow() && StartProgram(tail, nullptr)) return;
        // No dialog program: the window library's box shows it (and waits).
        if (!CanShow()) (void)PopAnswer(1);
        else (void)Platform_ShowMessageBox(tail->m_pText2);
        std::string none;
        FinishShowing(tail, 1, none, none);
        return;
    }
    default: {
        NoteShown("Login", tail->m_pText1, nullptr);
        if (CanShow() && StartProgram(tail, nullptr)) return;
        if (!CanShow()) {
            SScriptedAnswer a = PopAnswer(0);
            FinishShowing(tail, a.button, a.text, a.text2);
            Wipe(a.text2);
        } else {
            std::string none;
            FinishShowing(tail, 0, none, none);
        }
        return;
    }
    }
}

void InputQuery_DialogDone(DIALOG_REQ_CONTEXT* finished)
{
    for (DIALOG_REQ_CONTEXT** link = &g_DialogQueue; *link; link = &(*link)->m_pNextDialog) {
        if (*link == finished) {
            *link = finished->m_pNextDialog;
            finished->m_pNextDialog = nullptr;
            break;
        }
    }
    InputQuery_ShowNext();
}

void InputQuery_CompleteRequest(int32_t id, int32_t status, char* text)
{
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    if (!request || request->m_State.load() == ASYNC_STATE_DONE) {
        if (text) MemoryManager_Free(text);
        return;
    }
    request->m_Status = status;
    if (request->m_pData) MemoryManager_Free(request->m_pData);
    request->m_pData = (uint8_t*)text;
    int32_t length = text ? (int32_t)std::strlen(text) + 1 : 0;
    request->m_BufferSize = length;
    request->m_Received = length;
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
    if (userNameLength > 0 && text && (size_t)userNameLength < std::strlen(text) + 1) {
        text[userNameLength] = 0;
        status = userNameLength + 1;
    }
    int32_t total = 0;
    if (text) {
        // The user name, its terminator, the password and its terminator.
        total = (int32_t)std::strlen(text) + 1;
        if (userNameLength > 0) total += (int32_t)std::strlen(text + total) + 1;
    }
    if (request->m_pData) MemoryManager_Free(request->m_pData);
    request->m_pData = (uint8_t*)text;
    request->m_BufferSize = total;
    request->m_Status = status;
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
    return ev_dialog;
}

int32_t InputQuery_OnLoginDone(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const char* user = "";
    const char* pass = "";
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
    // The password leaves no text behind once the map or its entry goes.
    if (CDS_Map* m = DS_MapFromIndex(*map)) m->m_WipeTexts = true;
    InputQuery_DialogDone(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return ev_dialog;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, char** out)
{
    if (out) *out = nullptr;
    Display_PrepareForDialog();
    char* shown = InputQuery_FitToBuffer(defaultText);
    std::string entry;
    // A modal dialog answers its caller only; it never completes the
    // asynchronous request that may be showing at the same time.
    int button = AskString(caption, prompt, shown, entry);
    MemoryManager_Free(shown);
    if (!button) return false;
    if (out) *out = NewText(entry);
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* question)
{
    Display_PrepareForDialog();
    return AskQuestion(caption, question) == 1;
}

char* InputQuery_FitToBuffer(const char* text)
{
    if (!text) text = "";
    size_t n = CutAtCharacter(text, std::strlen(text), DIALOG_TEXT_BUFFER - 1);
    char* copy = (char*)MemoryManager_Alloc(n + 1);
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void InputQuery_PushAnswer(int button, const char* text, const char* text2)
{
    Answers().push_back({button, text ? text : "", text2 ? text2 : ""});
}

void InputQuery_ClearAnswers()
{
    Answers().clear();
    LastShown().clear();
    s_ShownCount = 0;
}

const char* InputQuery_LastShown() { return LastShown().c_str(); }
int32_t InputQuery_ShownCount() { return s_ShownCount; }
