#include "script/compiler/Code_Phase1.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_CompileHost.h"

#include <cstddef>
#include <cstring>

namespace {

// The scan buffer: a copy of the source text followed by three blanks, so
// that the readers can look one or two bytes ahead without a bounds check.
// It is kept between compilations and only replaced by a larger one.
char* s_ScanText = nullptr;
int32_t s_ScanCapacity = 0;
int32_t s_ScanLength = 0;   // text length + 3
int32_t s_ScanPos = 0;
// The list being filled: where token texts are copied to.
STokenList* s_Filling = nullptr;

// Texts longer than this cannot be addressed by the 32-bit token positions.
constexpr size_t MAX_TEXT_LENGTH = 0x7FFFFF00u;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c); }

struct SKeyword {
    const char* word;
    int32_t kind;
};

constexpr SKeyword KEYWORDS[] = {
    {"begin", TOKEN_BEGIN},     {"end", TOKEN_BLOCKEND},   {"if", TOKEN_IF},
    {"then", TOKEN_THEN},       {"else", TOKEN_ELSE},      {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},           {"for", TOKEN_FOR},        {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},   {"exit", TOKEN_EXIT},      {"return", TOKEN_RETURN},
    {"break", TOKEN_BREAK},     {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},      {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},         {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},           {"not", TOKEN_NOT},        {"div", TOKEN_DIV},
    {"mod", TOKEN_MOD},         {"xor", TOKEN_XOR},
};

struct SOperator {
    char a, b;
    int32_t kind;
};

constexpr SOperator OPERATORS2[] = {
    {':', '=', TOKEN_ASSIGN},     {'+', '=', TOKEN_ASSIGNPLUS},   {'-', '=', TOKEN_ASSIGNMINUS},
    {'*', '=', TOKEN_ASSIGNTIMES}, {'/', '=', TOKEN_ASSIGNDIVIDE}, {'&', '&', TOKEN_AND},
    {'&', '=', TOKEN_ASSIGNAND},  {'|', '|', TOKEN_OR},           {'|', '=', TOKEN_ASSIGNOR},
    {'<', '=', TOKEN_LESSEQUAL},  {'<', '>', TOKEN_NOTEQUAL},     {'<', '<', TOKEN_SHIFTLEFT},
    {'=', '=', TOKEN_EQUAL},      {'!', '=', TOKEN_NOTEQUAL},     {'>', '=', TOKEN_GREATEREQUAL},
    {'>', '>', TOKEN_SHIFTRIGHT}, {'^', '=', TOKEN_ASSIGNXOR},    {'^', '^', TOKEN_XOR},
};

constexpr SOperator OPERATORS1[] = {
    {'!', 0, TOKEN_NOT},     {'%', 0, TOKEN_MOD},        {'&', 0, TOKEN_BITAND},
    {'(', 0, TOKEN_OPEN},    {')', 0, TOKEN_CLOSE},      {'*', 0, TOKEN_TIMES},
    {'+', 0, TOKEN_PLUS},    {',', 0, TOKEN_COMMA},      {'-', 0, TOKEN_MINUS},
    {'.', 0, TOKEN_DOT},     {'/', 0, TOKEN_DIVIDE},     {':', 0, TOKEN_COLON},
    {';', 0, TOKEN_SEMICOLON}, {'<', 0, TOKEN_LESS},     {'=', 0, TOKEN_ASSIGN},
    {'>', 0, TOKEN_GREATER}, {'[', 0, TOKEN_OPENARRAY},  {']', 0, TOKEN_CLOSEARRAY},
    {'^', 0, TOKEN_BITXOR},  {'{', 0, TOKEN_BEGIN},      {'|', 0, TOKEN_BITOR},
    {'}', 0, TOKEN_BLOCKEND}, {'~', 0, TOKEN_BITNEGATE},
};

// Lookup tables made from the lists above when the program is compiled, so
// that a word or an operator is matched by its first character instead of a
// walk over every entry (a long script has hundreds of thousands of words).
constexpr int32_t TextLength(const char* s)
{
    int32_t n = 0;
    while (s[n]) n++;
    return n;
}

constexpr int32_t KEYWORD_COUNT = (int32_t)(sizeof KEYWORDS / sizeof KEYWORDS[0]);
constexpr int32_t PER_LETTER = 4;   // the most keywords that share a first letter, and an end mark
constexpr int32_t PER_CHARACTER = 4; // the same for two-character operators

struct SLexTables {
    int8_t keywords[26][PER_LETTER];      // indices into KEYWORDS by first letter a-z, -1 ends
    int8_t keywordLength[KEYWORD_COUNT];
    int8_t operators2[256][PER_CHARACTER]; // indices into OPERATORS2 by first character, -1 ends
    int32_t operator1[256];               // the kind of a one-character operator, 0 for none
};

constexpr SLexTables MakeLexTables()
{
    SLexTables t{};
    for (auto& row : t.keywords)
        for (int8_t& at : row) at = -1;
    for (auto& row : t.operators2)
        for (int8_t& at : row) at = -1;
    for (int32_t i = 0; i < KEYWORD_COUNT; i++) {
        t.keywordLength[i] = (int8_t)TextLength(KEYWORDS[i].word);
        int8_t* row = t.keywords[KEYWORDS[i].word[0] - 'a'];
        int32_t n = 0;
        while (row[n] >= 0) n++;
        if (n + 1 >= PER_LETTER) throw "more keywords share a first letter than the table holds";
        row[n] = (int8_t)i;
    }
    for (int32_t i = 0; i < (int32_t)(sizeof OPERATORS2 / sizeof OPERATORS2[0]); i++) {
        int8_t* row = t.operators2[(unsigned char)OPERATORS2[i].a];
        int32_t n = 0;
        while (row[n] >= 0) n++;
        if (n + 1 >= PER_CHARACTER) throw "more operators share a first character than the table holds";
        row[n] = (int8_t)i;
    }
    for (const SOperator& op : OPERATORS1)
        if (t.operator1[(unsigned char)op.a] == 0) t.operator1[(unsigned char)op.a] = op.kind;
    return t;
}

constexpr SLexTables LEX = MakeLexTables();

// Makes room for one more token. The array starts at a size guessed from
// the text's length and doubles when full, so that long scripts tokenize in
// linear time with few copies.
// False when the array would outgrow the largest block the memory manager
// hands out.
bool GrowTokens(STokenList* list, int32_t textLength)
{
    if (list->count < list->capacity) return true;
    const int64_t most = 0x7FFFFFFF / (int64_t)sizeof(SToken);
    // Half as much again: the guess is near (a token per 3-4 bytes of
    // text), and doubling would leave up to half of a large array unused.
    int64_t room = list->capacity > 0 ? (int64_t)list->capacity * 3 / 2 : (int64_t)textLength / 4 + 8;
    if (room < (int64_t)list->count + 3) room = (int64_t)list->count + 3;
    if (room > most) room = most;
    if (room <= list->count) return false;
    // Grown without clearing (every token is written before it is read): a
    // large array lives in memory of its own and grows without a copy, its
    // pages faulted in large pages as the tokens are written.
    list->tokens = (SToken*)MemoryManager_ReallocNoClear(list->tokens, (size_t)room * sizeof(SToken));
    list->capacity = (int32_t)room;
    return true;
}

} // namespace

struct STokenTexts {
    STokenTexts* next;
    int32_t used;
    int32_t size;
    char bytes[8]; // `size` bytes in fact
};

namespace {

constexpr int32_t TOKEN_TEXT_BLOCK = 64 * 1024;

// Room for `length` + 1 bytes in the list's current text block, or a new one.
// A new block has room for the texts of every token still to come (they are
// at most the bytes left to scan, each with a terminator), so a long script
// takes one block, which memory of its own then holds; only the pages its
// texts are written to are ever faulted in.
char* TokenTextRoom(STokenList* list, int32_t length)
{
    STokenTexts* block = list->texts;
    if (!block || block->size - block->used < length + 1) {
        int64_t rest = 2 * (int64_t)(s_ScanLength - s_ScanPos) + length + 2;
        int64_t size = length + 1 > TOKEN_TEXT_BLOCK ? length + 1 : TOKEN_TEXT_BLOCK;
        if (rest > size) size = rest;
        if (size > (int64_t)MAX_TEXT_LENGTH) size = MAX_TEXT_LENGTH;
        block = (STokenTexts*)MemoryManager_ReallocNoClear(nullptr, offsetof(STokenTexts, bytes) + (size_t)size);
        block->used = 0;
        block->size = size;
        block->next = list->texts;
        list->texts = block;
    }
    char* at = block->bytes + block->used;
    block->used += length + 1;
    return at;
}

} // namespace

void Code_Phase1_SetToken(int32_t kind, const char* text, int32_t length, int32_t position, SToken* token)
{
    token->kind = kind;
    token->position = position;
    token->text = nullptr;
    if (text) {
        char* copy = s_Filling ? TokenTextRoom(s_Filling, length) : (char*)MemoryManager_AllocNoClear(length + 1);
        if (length > 0) std::memcpy(copy, text, (size_t)length);
        copy[length] = 0;
        token->text = copy;
    }
}

void Code_Phase1_ReadHex(SToken* token)
{
    int32_t start = s_ScanPos;
    s_ScanPos++;
    while (s_ScanPos < s_ScanLength && IsHexDigit(s_ScanText[s_ScanPos])) s_ScanPos++;
    Code_Phase1_SetToken(TOKEN_NUMBER, s_ScanText + start, s_ScanPos - start, start, token);
}

void Code_Phase1_ReadNumber(SToken* token)
{
    int32_t start = s_ScanPos;
    bool point = false;
    while (s_ScanPos < s_ScanLength) {
        char c = s_ScanText[s_ScanPos];
        if (c == '.' && !point) point = true;
        else if (!IsDigit(c)) break;
        s_ScanPos++;
    }
    Code_Phase1_SetToken(TOKEN_NUMBER, s_ScanText + start, s_ScanPos - start, start, token);
}

void Code_Phase1_ReadString(SToken* token)
{
    char quote = s_ScanText[s_ScanPos];
    int32_t start = s_ScanPos + 1;
    const char* close = (const char*)std::memchr(s_ScanText + start, quote, (size_t)(s_ScanLength - start));
    if (close) {
        int32_t end = (int32_t)(close - s_ScanText);
        Code_Phase1_SetToken(TOKEN_STRING, s_ScanText + start, end - start, start, token);
        s_ScanPos = end + 1;
    } else {
        // An unclosed string takes the rest of the buffer less its last byte.
        Code_Phase1_SetToken(TOKEN_STRING, s_ScanText + start, s_ScanLength - 1 - start, start, token);
        s_ScanPos = s_ScanLength;
    }
}

void Code_Phase1_ReadWord(SToken* token)
{
    int32_t start = s_ScanPos;
    while (s_ScanPos < s_ScanLength && IsWordChar(s_ScanText[s_ScanPos])) s_ScanPos++;
    int32_t length = s_ScanPos - start;
    if (length > CODE_MAX_WORD_LENGTH) {
        Code_Phase1_SetToken(TOKEN_TOOLONG, nullptr, 0, start, token);
        return;
    }
    int32_t kind = TOKEN_IDENTIFIER;
    const char first = s_ScanText[start];
    if (length >= 2 && length <= 9 && first >= 'a' && first <= 'z') {
        for (int8_t i : LEX.keywords[first - 'a']) {
            if (i < 0) break;
            if (LEX.keywordLength[i] == length && std::memcmp(KEYWORDS[i].word, s_ScanText + start, (size_t)length) == 0) {
                kind = KEYWORDS[i].kind;
                break;
            }
        }
    }
    Code_Phase1_SetToken(kind, s_ScanText + start, length, start, token);
}

bool Code_Phase1_ReadOperator2(SToken* token)
{
    char a = s_ScanText[s_ScanPos];
    char b = s_ScanText[s_ScanPos + 1];
    for (int8_t i : LEX.operators2[(unsigned char)a]) {
        if (i < 0) break;
        if (OPERATORS2[i].b == b) {
            Code_Phase1_SetToken(OPERATORS2[i].kind, s_ScanText + s_ScanPos, 2, s_ScanPos, token);
            s_ScanPos += 2;
            return true;
        }
    }
    return false;
}

bool Code_Phase1_ReadOperator1(SToken* token)
{
    int32_t kind = LEX.operator1[(unsigned char)s_ScanText[s_ScanPos]];
    if (kind == 0) return false;
    Code_Phase1_SetToken(kind, s_ScanText + s_ScanPos, 1, s_ScanPos, token);
    s_ScanPos += 1;
    return true;
}

void Code_Phase1_NextToken(SToken* token)
{
    for (;;) {
        // Blanks: every byte at most 32 read as a signed byte, which includes
        // the bytes of multi-byte UTF-8 characters outside strings.
        while (s_ScanPos < s_ScanLength && (signed char)s_ScanText[s_ScanPos] <= 32) s_ScanPos++;
        if (s_ScanPos >= s_ScanLength) break;

        char c = s_ScanText[s_ScanPos];
        char next = s_ScanText[s_ScanPos + 1];
        if (c == '/' && next == '/') {
            while (s_ScanPos < s_ScanLength && s_ScanText[s_ScanPos] != '\r' && s_ScanText[s_ScanPos] != '\n') s_ScanPos++;
            if (s_ScanPos < s_ScanLength) s_ScanPos++;
            continue;
        }
        if (c == '/' && next == '*') {
            // The search for the closing pair starts at the opening slash, so
            // "/*/" is a complete comment.
            int32_t p = s_ScanPos;
            while (p + 1 < s_ScanLength && !(s_ScanText[p] == '*' && s_ScanText[p + 1] == '/')) p++;
            s_ScanPos = (p + 1 < s_ScanLength) ? p + 2 : s_ScanLength;
            continue;
        }

        if (c == '$') {
            Code_Phase1_ReadHex(token);
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            Code_Phase1_ReadNumber(token);
        } else if (IsLetter(c)) {
            Code_Phase1_ReadWord(token);
        } else if (c == '"' || c == '\'') {
            Code_Phase1_ReadString(token);
        } else if (!Code_Phase1_ReadOperator2(token) && !Code_Phase1_ReadOperator1(token)) {
            Code_Phase1_SetToken(TOKEN_BAD, nullptr, 0, s_ScanPos, token);
            s_ScanPos++;
        }
        return;
    }
    Code_Phase1_SetToken(TOKEN_END, nullptr, 0, s_ScanPos, token);
}

bool Code_Phase1_TokenizeText(CCode* code, const char* text, STokenList* list)
{
    Code_Compile_ClearError();
    Code_Phase1_FreeTokens(list);
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length > MAX_TEXT_LENGTH) {
        Code_Compile_Error(code, 0, "Code too long.");
        return false;
    }

    int32_t need = (int32_t)length + 4;
    if (need > s_ScanCapacity) {
        if (s_ScanText) MemoryManager_Free(s_ScanText);
        s_ScanText = (char*)MemoryManager_AllocNoClear(need);
        s_ScanCapacity = need;
    }
    std::memcpy(s_ScanText, text, length);
    std::memcpy(s_ScanText + length, "   ", 4);
    s_ScanLength = (int32_t)length + 3;
    s_ScanPos = 0;

    for (;;) {
        if (!GrowTokens(list, (int32_t)length)) {
            Code_Compile_Error(code, s_ScanPos, "Code too long.");
            return false;
        }
        SToken* token = &list->tokens[list->count];
        s_Filling = list;
        Code_Phase1_NextToken(token);
        s_Filling = nullptr;
        list->count++;
        if (token->kind == TOKEN_BAD || token->kind == TOKEN_TOOLONG) {
            Code_Compile_Error(code, token->position,
                               token->kind == TOKEN_BAD ? "Unexpected symbol." : "Identifier too long.");
            return false;
        }
        if (token->kind == TOKEN_END) return true;
    }
}

bool Code_Phase1_Tokenize(CCode* code, STokenList* list)
{
    return Code_Phase1_TokenizeText(code, Code_Compile_GetHost()->GetText(code), list);
}

void Code_Phase1_FreeTokens(STokenList* list)
{
    // Texts of tokens read outside a list's tokenizing are blocks of their
    // own; the list's are in its text blocks.
    for (int32_t i = 0; i < list->count && !list->texts; i++) {
        if (list->tokens[i].text) MemoryManager_Free(list->tokens[i].text);
    }
    while (STokenTexts* block = list->texts) {
        list->texts = block->next;
        MemoryManager_Free(block);
    }
    if (list->tokens) MemoryManager_Free(list->tokens);
    list->tokens = nullptr;
    list->count = 0;
    list->capacity = 0;
}

void Code_Phase1_Free()
{
    if (s_ScanText) MemoryManager_Free(s_ScanText);
    s_ScanText = nullptr;
    s_ScanCapacity = 0;
    s_ScanLength = 0;
    s_ScanPos = 0;
}
