// The lexer: cuts a code object's source text into tokens. The token kinds
// are shared by every later phase of the compiler (resolver, parser, folding,
// generator): several syntax-tree node kinds and operator codes are these
// same numbers.
#pragma once

#include <cstdint>

class CCode;

enum : int32_t {
    TOKEN_BAD = -1,
    TOKEN_END = -2,
    TOKEN_TOOLONG = -3,     // a word longer than CODE_MAX_WORD_LENGTH (reported, never listed)
    TOKEN_IDENTIFIER = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,
    TOKEN_BEGIN = 11,
    TOKEN_BLOCKEND = 12,
    TOKEN_IF = 13,
    TOKEN_THEN = 14,
    TOKEN_ELSE = 15,
    TOKEN_WHILE = 16,
    TOKEN_DO = 17,
    TOKEN_FOR = 18,
    TOKEN_UNTIL = 19,
    TOKEN_REPEAT = 20,
    TOKEN_EXIT = 21,
    TOKEN_BREAK = 22,
    TOKEN_CONTINUE = 23,
    TOKEN_WITH = 24,
    TOKEN_RETURN = 25,
    TOKEN_SWITCH = 26,
    TOKEN_CASE = 27,
    TOKEN_DEFAULT = 28,
    TOKEN_VAR = 29,
    TOKEN_GLOBALVAR = 30,
    TOKEN_ASSIGN = 101,
    TOKEN_ASSIGNPLUS = 102,
    TOKEN_ASSIGNMINUS = 103,
    TOKEN_ASSIGNTIMES = 104,
    TOKEN_ASSIGNDIVIDE = 105,
    TOKEN_OPEN = 106,
    TOKEN_CLOSE = 107,
    TOKEN_SEMICOLON = 108,
    TOKEN_COMMA = 109,
    TOKEN_OPENARRAY = 110,
    TOKEN_CLOSEARRAY = 111,
    TOKEN_DOT = 112,
    TOKEN_COLON = 113,
    TOKEN_ASSIGNOR = 114,
    TOKEN_ASSIGNAND = 115,
    TOKEN_ASSIGNXOR = 116,
    TOKEN_AND = 201,
    TOKEN_OR = 202,
    TOKEN_NOT = 203,
    TOKEN_LESS = 204,
    TOKEN_LESSEQUAL = 205,
    TOKEN_EQUAL = 206,
    TOKEN_NOTEQUAL = 207,
    TOKEN_GREATEREQUAL = 208,
    TOKEN_GREATER = 209,
    TOKEN_PLUS = 210,
    TOKEN_MINUS = 211,
    TOKEN_TIMES = 212,
    TOKEN_DIVIDE = 213,
    TOKEN_DIV = 214,
    TOKEN_MOD = 215,
    TOKEN_XOR = 216,
    TOKEN_BITOR = 217,
    TOKEN_BITAND = 218,
    TOKEN_BITXOR = 219,
    TOKEN_BITNEGATE = 220,
    TOKEN_SHIFTLEFT = 221,
    TOKEN_SHIFTRIGHT = 222,
};

// The longest word (identifier or keyword) the lexer accepts.
constexpr int32_t CODE_MAX_WORD_LENGTH = 511;

// The two numbers first, so that a token packs into 16 bytes (a long
// script has a token for every few characters).
struct SToken {
    int32_t kind;       // token kind above; -1 bad symbol, -2 end of text
    int32_t position;   // byte offset of the first character (strings: after the quote)
    char* text;         // terminated copy of the token's characters (in the list's text blocks), or null
};
static_assert(sizeof(SToken) == 16, "a token packs into 16 bytes");

// A block of token texts, packed one after another.
struct STokenTexts;

struct STokenList {
    int32_t count;
    SToken* tokens;
    int32_t capacity;   // room in the token array
    // The blocks the token texts live in (one block per 64 KB of texts
    // instead of one per token), freed with the list.
    STokenTexts* texts;
};

// Tokenizes the code object's text into the list, which must be zeroed or
// hold an earlier list (that one is freed first). True when the end token was reached; false after the first error,
// which has been reported through the compile-error record.
bool Code_Phase1_Tokenize(CCode* code, STokenList* list);
// The same on a text given directly; errors are reported for the code object.
bool Code_Phase1_TokenizeText(CCode* code, const char* text, STokenList* list);
// Reads the next token at the scan position.
void Code_Phase1_NextToken(SToken* token);
// Frees every token text and the array; leaves the list empty.
void Code_Phase1_FreeTokens(STokenList* list);

// Readers, each starting on the token's first character and leaving the scan
// just past the token.
void Code_Phase1_ReadHex(SToken* token);
void Code_Phase1_ReadNumber(SToken* token);
void Code_Phase1_ReadString(SToken* token);
void Code_Phase1_ReadWord(SToken* token);
bool Code_Phase1_ReadOperator2(SToken* token);
bool Code_Phase1_ReadOperator1(SToken* token);
// Fills a token with a kind, a copy of `length` bytes of text (null text for
// none; the copy goes to the text blocks of the list being tokenized) and a
// position.
void Code_Phase1_SetToken(int32_t kind, const char* text, int32_t length, int32_t position, SToken* token);

// Releases the scan buffer (shutdown).
void Code_Phase1_Free();
